/*
 * Implements "limpar", which applies the retention policy to the company's archives on the server.
 * The reference point is the newest archive of this company that the local history proved, and
 * without one it refuses. It logs into the server holding that archive, applies TRetencao and
 * lists each name kept or deleted. Unless simulating, it logs the summary and adds a cleanup line
 * to the history. LimparComando maps cancellation and errors to exit statuses.
 */
#include "UComandoLimpar.h"

#include "UComandoBackup.h"
#include "UComandoLogins.h"
#include "UConsole.h"
#include "UErro.h"
#include "UPerguntasAutomaticas.h"
#include "URestauro.h"
#include "URetencao.h"
#include "USinais.h"

namespace {

const char LimparUso[] = "Uso: orvasuporte limpar [--ini ARQUIVO] [--senhas-stdin] [--simular]\n";

// The newest archive of the company this computer proved, as the history has it, and the
// server of the list that holds it (empty: the only one, or a line from before the lists).
std::optional<TRegistroBackup> UltimoComprovado(const QString &Empresa)
{
    // An entry counts only if it is valid, its file name parses and its company matches. With >= a
    // later entry of equal Fim replaces an earlier one.
    std::optional<TRegistroBackup> Ultimo;
    for (const TRegistroBackup &r : THistorico::Ler()) {
        const std::optional<TNomeBackup> Nome = TNomeBackup::Ler(r.Arquivo);
        if (r.Valido() && Nome && Nome->Empresa == Empresa && (!Ultimo || r.Fim >= Ultimo->Fim))
            Ultimo = r;
    }
    return Ultimo;
}

// The cleanup acts where the copy is: a server of the list that lacks it would refuse anyway.
void Entrar(TBackup &Backup, const TBackupUsuario &Usuario, const QString &Servidor)
{
    // Servers are matched by name without regard to case. An empty Servidor, or a name not in the
    // list, falls back to Login without a target.
    const QList<TServidorAlvo> Alvos = TBackup::Servidores(Usuario);
    for (const TServidorAlvo &Alvo : Alvos)
        if (!Servidor.isEmpty() && Alvo.Nome.compare(Servidor, Qt::CaseInsensitive) == 0)
            return Backup.Login(Usuario, Alvo);
    Backup.Login(Usuario);
}

void Mostrar(TRelatoConsole &Relato, const TRetencaoPlano &Plano)
{
    for (const QString &Nome : Plano.Manter)
        Relato.Escrever(QStringLiteral("  mantido  %1").arg(Nome));
    for (const QString &Nome : Plano.Apagar)
        Relato.Escrever(QStringLiteral("  apagado  %1").arg(Nome));
}

int Limpar(bool SenhasEntrada, bool Simular)
{
    ComandoRegistrar(QStringLiteral("Limpeza"));
    const TLoginsSalvos Logins = TLoginsSalvos::Ler();
    QStringList Faltando = Logins.Faltando();
    // Cleanup never touches the database, so a missing BancoDados is not an error here.
    Faltando.removeAll(QStringLiteral("BancoDados"));
    // The time limit and retention policy are read now; a bad value exits Uso before any password
    // is asked.
    if (const int Codigo = LoginsConferir(Logins, Faltando, [] {
            TBackup::TempoLimiteConexao();
            TRetencaoPolitica::Ler();
        }))
        return Codigo;
    const QString Empresa = TRestauro::EmpresaNome(Logins.Empresa);
    const std::optional<TRegistroBackup> Ultimo = UltimoComprovado(Empresa);
    const QString Enviado = Ultimo ? Ultimo->Arquivo : QString();
    // With no proven archive nothing is deleted; the error reaches LimparComando and exits Falha.
    if (Enviado.isEmpty())
        throw EOrvaErro(QStringLiteral("Este computador não tem backup comprovado da empresa %1 "
                                       "no histórico: faça um backup antes de limpar os antigos.")
                            .arg(Logins.Empresa));
    QString SenhaBD, SenhaServidor;
    if (const int Codigo = SenhasObter(Logins, SenhasEntrada, SenhaBD, SenhaServidor))
        return Codigo;

    TPerguntasAutomaticas Perguntas;
    // A single step: the login.
    TRelatoConsole Relato(1);
    TBackup Backup(Perguntas, Relato);
    Relato.Etapa(QStringLiteral("Fazendo login na nuvem"));
    // Ultimo is set here, because an empty Enviado has already thrown.
    Entrar(Backup, Logins.Servidor(SenhaServidor), Ultimo->Servidor);
    const TRetencaoPlano Plano = TRetencao::Aplicar(Backup.Cliente(), Enviado, Simular);
    Mostrar(Relato, Plano);
    // Any refusal in the plan exits Falha, after the kept and deleted names have been listed.
    if (!Plano.Recusa.isEmpty()) {
        ConsoleErro(TRetencao::Resumo(Plano));
        return TComandos::Falha;
    }
    // A simulation stops before the log and the history, so nothing is recorded.
    if (Simular) {
        Relato.Escrever(QStringLiteral("Simulação: %1 backups seriam removidos, %2 liberados; "
                                       "nada foi apagado.")
                            .arg(Plano.Removidos)
                            .arg(TTexto::Tamanho(Plano.Liberado)));
        return TComandos::Sucesso;
    }
    const QString Resumo = TRetencao::Resumo(Plano);
    Relato.Escrever(Resumo);
    THistorico::LogEscrever(Resumo);
    TRegistroBackup Registro;
    Registro.Inicio = Registro.Fim = QDateTime::currentDateTime();
    Registro.Banco = Logins.BancoDados;
    Registro.Arquivo = Enviado;
    // The server is recorded only when the reference archive named one; otherwise it stays empty,
    // like that line.
    Registro.Servidor = Ultimo->Servidor.isEmpty() ? QString() : Backup.Servidor();
    Registro.Resultado = QString::fromLatin1(TRegistroBackup::Limpeza);
    Registro.Removidos = Plano.Removidos;
    Registro.Liberado = Plano.Liberado;
    // The deletions already happened, so a history write failure is only a warning and the exit
    // stays Sucesso.
    try {
        THistorico::Registrar(Registro);
    } catch (const EOrvaErro &Erro) {
        ConsoleErro(QStringLiteral("Aviso: %1").arg(Erro.Mensagem()));
    }
    return TComandos::Sucesso;
}

} // namespace

int LimparComando(const QStringList &Argumentos)
{
    QString Ini;
    bool SenhasEntrada = false;
    bool Simular = false;
    if (!OpcoesLer(Argumentos, Ini, SenhasEntrada, {{"--simular", &Simular}})) {
        QTextStream(stderr) << QString::fromUtf8(LimparUso);
        return TComandos::Uso;
    }
    if (const int Codigo = ConfiguracaoEscolher(Ini))
        return Codigo;

    const TSinais Sinais;
    try {
        return Limpar(SenhasEntrada, Simular);
    } catch (const EOrvaCancelado &) {
        ConsoleErro(QStringLiteral("A limpeza foi interrompida: parte dos backups antigos pode "
                                   "ter sido apagada; os mantidos estão intactos."));
        return TComandos::Interrompido;
    } catch (const EOrvaErro &Falha) {
        ConsoleErro(QStringLiteral("A limpeza falhou: %1").arg(Falha.Mensagem()));
        return TComandos::Falha;
    }
}
