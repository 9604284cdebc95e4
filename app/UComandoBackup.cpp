/*
 * Implements the "backup" and "historico" commands and the choice of settings file shared by the
 * other commands. BackupComando parses options, picks the settings file, keeps TSinais alive and
 * runs Backup, mapping EOrvaCancelado to Interrompido and EOrvaErro to Falha. Backup logs the
 * command, checks the saved settings (reading the retry pauses when scheduled) and obtains the
 * passwords. It then runs one try or hands BackupExecutar to TentativasExecutar. One
 * TExecucaoBackup outlives all tries, so a retry continues the earlier work.
 */
#include "UComandoBackup.h"

#include "UAgenda.h"
#include "UCodigoRecuperacao.h"
#include "UComandoLogins.h"
#include "UComandoTentativas.h"
#include "UComandosSaida.h"
#include "UConfiguracao.h"
#include "UConsole.h"
#include "UErro.h"
#include "UEstado.h"
#include "UExecucaoBackup.h"
#include "UHistorico.h"
#include "ULoginsSalvos.h"
#include "UPerguntasAutomaticas.h"
#include "USinais.h"
#include "UTexto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

const char BackupUso[] = "Uso: orvasuporte backup [--ini ARQUIVO] [--senhas-stdin] [--agendado]\n";

// One try, with its own steps and history line. Tries of one run share Execucao: a retry reuses
// the dump and archive made, and its send goes on from what reached the server.
int BackupExecutar(TExecucaoBackup &Execucao, TRelatoConsole &Relato, const TLoginsSalvos &Logins,
                   const QString &SenhaBD, const QString &SenhaServidor, int Tentativa)
{
    // The report is reset at the start of every try, retries included.
    Relato.Reiniciar();
    Execucao.TentativaDefinir(Tentativa);
    Relato.Escrever(
        QStringLiteral("Backup do banco %1 para %2").arg(Logins.BancoDados, Logins.ServidorBackup));
    // If Executar throws, none of the reporting below runs for this try, and the exception goes to
    // TentativasExecutar or BackupComando.
    Execucao.Executar(Logins.BD(SenhaBD), Logins.Servidor(SenhaServidor), Logins.ArquivosExtras);
    const TRegistroBackup &r = Execucao.Registro();
    const QString Final = QStringLiteral("Backup comprovado: %1 (%2) em %3, SHA-512 %4")
                              .arg(Execucao.Trabalho().NuvemCaminho(), TTexto::Tamanho(r.Tamanho),
                                   Execucao.Trabalho().Servidor(), r.Sha512);
    Relato.Escrever(Final);
    THistorico::LogEscrever(Final);
    // The retention summary goes to both the console and the log, like the proof line above.
    const QString Limpeza = TRetencao::Resumo(Execucao.Trabalho().Limpeza());
    Relato.Escrever(Limpeza);
    THistorico::LogEscrever(Limpeza);
    // Into the log too: a server passed over, or refused, must be seen after an unattended night.
    for (const QString &Aviso : Execucao.Trabalho().Avisos()) {
        Relato.Escrever(QStringLiteral("Aviso: %1").arg(Aviso));
        THistorico::LogEscrever(QStringLiteral("Aviso: %1").arg(Aviso));
    }
    // Never into the log: the standard output of a run by hand is the one place it is shown.
    if (!Execucao.Trabalho().CodigoNovo().isEmpty()) {
        Relato.Escrever(QStringLiteral("Código de recuperação dos backups: %1\nAnote-o e "
                                       "guarde-o em lugar seguro: ele não será mostrado de novo. "
                                       "Sem ele e sem a Orva Sistemas, os backups não podem ser "
                                       "abertos.")
                            .arg(Execucao.Trabalho().CodigoNovo()));
        // Records that the code has been shown, next to writing it out.
        TCodigoRecuperacao::MostradoMarcar();
    }
    // A failure to write the history only warns on stderr; the try still returns Sucesso.
    if (!Execucao.HistoricoErro().isEmpty())
        ConsoleErro(QStringLiteral("Aviso: %1").arg(Execucao.HistoricoErro()));
    return TComandos::Sucesso;
}

int Backup(bool SenhasEntrada, bool Agendado)
{
    ComandoRegistrar(QStringLiteral("Backup"));
    const TLoginsSalvos Logins = TLoginsSalvos::Ler();
    // Settings a run would read only after its dump are judged now: exit 2, nothing made.
    QList<int> Pausas;
    // The lambda runs inside LoginsConferir's try, so an EOrvaErro from the job's configuration or
    // the pauses exits Uso before any password is asked. Pausas is filled only for scheduled runs.
    if (const int Codigo = LoginsConferir(Logins, Logins.Faltando(), [&] {
            TTrabalhoBackup::ConfiguracaoConferir();
            if (Agendado)
                Pausas = TAgenda::Pausas();
        }))
        return Codigo;
    QString SenhaBD, SenhaServidor;
    // Nonzero: the passwords could not be read, and the reason was already printed.
    if (const int Codigo = SenhasObter(Logins, SenhasEntrada, SenhaBD, SenhaServidor))
        return Codigo;
    TPerguntasAutomaticas Perguntas;
    TRelatoConsole Relato(TTrabalhoBackup::EtapasQuantidade);
    TExecucaoBackup Execucao(Perguntas, Relato);
    // A run by hand is a single try numbered 0, and its status is returned directly.
    if (!Agendado)
        return BackupExecutar(Execucao, Relato, Logins, SenhaBD, SenhaServidor, 0);
    // TentativasExecutar calls the lambda with each try's number, using Pausas. The capture is by
    // reference, so every try shares the same Execucao and Relato.
    return TentativasExecutar(Logins.BancoDados, Pausas, [&](int Tentativa) {
        return BackupExecutar(Execucao, Relato, Logins, SenhaBD, SenhaServidor, Tentativa);
    });
}

} // namespace

// Order of choice: an explicit Ini, else the user's file if it exists, else the current file is
// left as it is. Conferir then checks whichever file is current.
int ConfiguracaoEscolher(const QString &Ini)
{
    if (!Ini.isEmpty()) {
        if (!QFileInfo::exists(Ini)) {
            QTextStream(stderr) << QStringLiteral("O arquivo de configuração %1 não existe\n")
                                       .arg(QDir::toNativeSeparators(Ini));
            return TComandos::Uso;
        }
        // Stored as an absolute path, so it stays valid whatever the working directory.
        TConfiguracao::ArquivoDefinir(QFileInfo(Ini).absoluteFilePath());
    } else if (QFileInfo::exists(TConfiguracao::UsuarioArquivo())) {
        TConfiguracao::ArquivoDefinir(TConfiguracao::UsuarioArquivo());
    }
    // A file there but unreadable (a folder, no permission) is said so, never taken for one
    // without the keys.
    try {
        TConfiguracao::Conferir();
    } catch (const EOrvaErro &Erro) {
        QTextStream(stderr) << Erro.Mensagem() << Qt::endl;
        return TComandos::Uso;
    }
    return 0;
}

int BackupComando(const QStringList &Argumentos)
{
    QString Ini;
    bool SenhasEntrada = false;
    bool Agendado = false;
    // OpcoesLer returns false on any unknown word or on a second --ini.
    if (!OpcoesLer(Argumentos, Ini, SenhasEntrada, {{"--agendado", &Agendado}})) {
        QTextStream(stderr) << QString::fromUtf8(BackupUso);
        return TComandos::Uso;
    }
    if (const int Codigo = ConfiguracaoEscolher(Ini))
        return Codigo;

    // Sinais stays alive for the whole run; an interruption surfaces as the EOrvaCancelado caught
    // below.
    const TSinais Sinais;
    try {
        return Backup(SenhasEntrada, Agendado);
    } catch (const EOrvaCancelado &) {
        ConsoleErro(
            QStringLiteral("O backup foi interrompido: nada foi enviado como comprovado e o que "
                           "estava pela metade foi removido."));
        return TComandos::Interrompido;
    } catch (const EOrvaErro &Falha) {
        ConsoleErro(QStringLiteral("O backup falhou: %1").arg(Falha.Mensagem()));
        return TComandos::Falha;
    }
}

// "historico" takes no arguments; any argument gives usage and exit Uso.
int HistoricoComando(const QStringList &Argumentos)
{
    if (!Argumentos.isEmpty()) {
        QTextStream(stderr) << QStringLiteral("Uso: orvasuporte historico\n");
        return TComandos::Uso;
    }
    QTextStream(stdout) << THistorico::Tabela(THistorico::Ler());
    return TComandos::Sucesso;
}
