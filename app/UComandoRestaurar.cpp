/*
 * Implements "restaurar". RestaurarComando parses the options and rejects a bad destination, or an
 * --arquivo that is not a backup name, before reading any settings. It then picks the settings
 * file and runs Restaurar under TSinais. Restaurar checks the settings, reads the passwords and
 * optional recovery code and chooses the archive. Unless --arquivo names one, that is the newest
 * this computer proved across the servers. It then runs TRestauro into Destino and logs the
 * report.
 */
#include "UComandoRestaurar.h"

#include "UBDProgramas.h"
#include "UComandoBackup.h"
#include "UComandoLogins.h"
#include "UConfiguracao.h"
#include "UConsole.h"
#include "UErro.h"
#include "UPerguntasAutomaticas.h"
#include "URestauro.h"
#include "USinais.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char RestaurarUso[] = "Uso: orvasuporte restaurar [--ini ARQUIVO] [--senhas-stdin] "
                            "[--codigo-stdin] [--arquivo NOME] --destino BANCO\n";

// Arquivo is taken by value because it is filled in when not given.
int Restaurar(bool SenhasEntrada, bool CodigoEntrada, QString Arquivo, const QString &Destino)
{
    ComandoRegistrar(QStringLiteral("Restauração"));
    const TLoginsSalvos Logins = TLoginsSalvos::Ler();
    // The database is not needed (the backup names it); the company is, to find its newest.
    QStringList Faltando = Logins.Faltando();
    Faltando.removeAll(QStringLiteral("BancoDados"));
    // With --arquivo the company is not needed, since nothing has to be searched for.
    if (!Arquivo.isEmpty())
        Faltando.removeAll(QStringLiteral("Empresa"));
    // A bad saved port, time limit or MySQL folder is named now, not after the download.
    if (const int Codigo = LoginsConferir(Logins, Faltando, [] {
            TBackup::TempoLimiteConexao();
            TBDProgramas::PastaConfigurada();
        }))
        return Codigo;
    QString SenhaBD, SenhaServidor, CodigoRecuperacao;
    // The code pointer is passed only with --codigo-stdin, so SenhasObter reads the code as the
    // first line of stdin.
    if (const int Codigo = SenhasObter(Logins, SenhasEntrada, SenhaBD, SenhaServidor,
                                       CodigoEntrada ? &CodigoRecuperacao : nullptr))
        return Codigo;

    TPerguntasAutomaticas Perguntas;
    TRelatoConsole Relato(TRestauro::EtapasQuantidade);
    const TBackupUsuario Servidor = Logins.Servidor(SenhaServidor);
    QString Origem;
    if (Arquivo.isEmpty()) {
        // Only a backup this computer sent and proved is taken unasked: a name's date can lie.
        const QString Empresa = TRestauro::EmpresaNome(Logins.Empresa);
        // The listing uses a TBackup that reports to TRelatoNulo, so its own steps stay hidden;
        // only the warnings collected in Avisos are printed.
        TRelatoNulo Nulo;
        TBackup Backup(Perguntas, Nulo);
        QStringList Avisos;
        const std::optional<TBackupNuvem> Escolhido = TRestauro::ComprovadoMaisRecente(
            TRestauro::ListarServidores(Backup, Servidor, Avisos), Empresa);
        for (const QString &Aviso : std::as_const(Avisos))
            Relato.Escrever(QStringLiteral("Aviso: %1").arg(Aviso));
        // If no proven archive of the company is found, the error exits Falha.
        if (!Escolhido)
            throw EOrvaErro(QStringLiteral("Não há em ./backup/ no servidor %1 backup da empresa "
                                           "%2 que este computador tenha enviado e comprovado. "
                                           "Para restaurar outro backup, indique-o com --arquivo "
                                           "NOME.")
                                .arg(Logins.ServidorBackup, Logins.Empresa));
        Arquivo = Escolhido->Nome;
        // Origem names the server that holds the chosen archive. It stays empty with --arquivo,
        // and the message below then names the saved ServidorBackup.
        Origem = Escolhido->Servidor;
    } else if (!TRestauro::Comprovado(Arquivo)) {
        Relato.Escrever(QStringLiteral("Aviso: este computador não enviou o backup %1 (não está "
                                       "no histórico); ele será restaurado porque foi indicado "
                                       "com --arquivo, depois de conferido.")
                            .arg(Arquivo));
    }
    Relato.Escrever(QStringLiteral("Restauração de %1 de %2 no banco %3")
                        .arg(Arquivo, Origem.isEmpty() ? Logins.ServidorBackup : Origem, Destino));
    TRestauro Restauro(Perguntas, Relato);
    // Without --codigo-stdin the code given is empty.
    Restauro.CodigoDefinir(CodigoRecuperacao);
    Restauro.OrigemDefinir(Origem);
    Restauro.Executar(Servidor, Arquivo, Logins.BD(SenhaBD), Destino);
    const QString Final = Restauro.Relatorio();
    Relato.Escrever(Final);
    THistorico::LogEscrever(Final);
    return TComandos::Sucesso;
}

} // namespace

int RestaurarComando(const QStringList &Argumentos)
{
    QString Ini, Arquivo, Destino;
    bool SenhasEntrada = false, CodigoEntrada = false;
    bool Errado = false;
    // The loop stops at the first word that is wrong, repeated or missing its value.
    for (int I = 0; I < Argumentos.size() && !Errado; ++I) {
        const QString &Argumento = Argumentos.at(I);
        const bool Valor = I + 1 < Argumentos.size();
        if (Argumento == QLatin1String("--ini") && Valor && Ini.isEmpty())
            Ini = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--arquivo") && Valor && Arquivo.isEmpty())
            Arquivo = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--destino") && Valor && Destino.isEmpty())
            Destino = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--senhas-stdin"))
            SenhasEntrada = true;
        else if (Argumento == QLatin1String("--codigo-stdin"))
            CodigoEntrada = true;
        else
            Errado = true;
    }
    // --destino is required.
    if (Errado || Destino.isEmpty()) {
        QTextStream(stderr) << QString::fromUtf8(RestaurarUso);
        return TComandos::Uso;
    }
    // The destination is checked first and the --arquivo name only if the destination is fine, so
    // a single reason is printed.
    QString Motivo = TRestauro::DestinoMotivo(Destino);
    if (Motivo.isEmpty() && !Arquivo.isEmpty() && !TRestauro::NomeLer(Arquivo))
        Motivo = QStringLiteral("\"%1\" não é o nome de um backup feito por este programa "
                                "(backup_<empresa>_<aaaa-mm-dd_hh-mm-ss>.7z).")
                     .arg(Arquivo);
    if (!Motivo.isEmpty()) {
        QTextStream(stderr) << Motivo << Qt::endl;
        return TComandos::Uso;
    }
    // The settings file is chosen only after the arguments alone have been judged.
    if (const int Codigo = ConfiguracaoEscolher(Ini))
        return Codigo;

    const TSinais Sinais;
    try {
        return Restaurar(SenhasEntrada, CodigoEntrada, Arquivo, Destino);
    } catch (const EOrvaCancelado &) {
        ConsoleErro(QStringLiteral("A restauração foi interrompida: o banco %1 que ela criava foi "
                                   "removido e nenhum outro foi alterado.")
                        .arg(Destino));
        return TComandos::Interrompido;
    } catch (const EOrvaErro &Falha) {
        ConsoleErro(QStringLiteral("A restauração falhou: %1").arg(Falha.Mensagem()));
        return TComandos::Falha;
    }
}
