/*
 * Wraps one backup job in a lock file per database and turns every outcome into a line of history.
 * Executar resets the record, counts the servers of the list, then runs Trabalhar, which takes the
 * lock and runs the job. Whatever happens, it calls Registrar once, as proven, failed or
 * interrupted, before the exception goes on. Each server of a list passed over during the job
 * reaches ServidorRegistrar through the callback set in the constructor, and gets a failed line of
 * its own. A history that cannot be written only fills fHistoricoErro; the run's outcome stands.
 */
#include "UExecucaoBackup.h"

#include "UErro.h"
#include "UEstado.h"
#include "UNomeArquivo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

TExecucaoBackup::TExecucaoBackup(TPerguntas &Perguntas, TRelato &Relato)
    : fTrabalho(Perguntas, Relato)
{
    fTrabalho.ServidorFalhouDefinir([this](const TServidorFalha &Falha, const QDateTime &Inicio) {
        ServidorRegistrar(Falha, Inicio);
    });
}

QString TExecucaoBackup::TravaArquivo(const TBDUsuario &BD)
{
    // Host is trimmed and lowercased, so "DB1 " and "db1" share one lock, while the database name
    // is kept as typed. For example, host "DB1 ", port "3306" and name "erp" hash the text
    // "db1:3306/erp".
    const QByteArray Origem = (BD.Host().trimmed().toLower() + QLatin1Char(':') +
                               BD.Porta().trimmed() + QLatin1Char('/') + BD.BD())
                                  .toUtf8();
    // Only the first 12 hex digits of the SHA-256 are kept. This is what tells apart two hosts or
    // ports whose databases have the same name, since the readable part comes from the name alone.
    const QString Marca = QString::fromLatin1(
        QCryptographicHash::hash(Origem, QCryptographicHash::Sha256).toHex().left(12));
    return THistorico::Pasta() +
           QStringLiteral("/backup_%1_%2.lock").arg(TNomeArquivo::Seguro(BD.BD()), Marca);
}

void TExecucaoBackup::Executar(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                               const QStringList &Extras)
{
    // A fresh record keeps nothing of an earlier Executar on the same object, such as its server,
    // sizes or cleanup figures.
    fRegistro = TRegistroBackup();
    fHistoricoErro.clear();
    fRegistro.Inicio = QDateTime::currentDateTime();
    fRegistro.Banco = BD.BD();
    fRegistro.Tentativa = fTentativa;
    try {
        // The servers are counted up front so that Registrar can decide whether the line names a
        // server.
        fServidores = int(TBackup::Servidores(Servidor).size());
    } catch (const EOrvaErro &) {
        fServidores = 0; // the job refuses the list with its reason
    }
    try {
        Trabalhar(BD, Servidor, Extras);
    } catch (const EOrvaCancelado &) {
        Registrar(TRegistroBackup::Interrompido,
                  QStringLiteral("Interrompido antes de a cópia ser comprovada"));
        throw;
    } catch (const EOrvaErro &Erro) {
        // Ctrl+C and a stopped service signal the programs we run too: a tool that died of the
        // same signal failed because of the stop, which its pipe may not have told yet.
        QCoreApplication::processEvents();
        if (TEstado::CancelamentoPedido()) {
            Registrar(TRegistroBackup::Interrompido,
                      QStringLiteral("Interrompido antes de a cópia ser comprovada"));
            // The failure is raised again as a cancellation, so callers treat it as a stop and not
            // as an error.
            throw EOrvaCancelado();
        }
        Registrar(TRegistroBackup::Falhou, Erro.Mensagem());
        throw;
    }
    // Reached only when the job returned without raising, that is, when the copy was proven.
    Registrar(TRegistroBackup::Comprovado, QString());
}

void TExecucaoBackup::Trabalhar(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                                const QStringList &Extras)
{
    const QString Trava = TravaArquivo(BD);
    QDir().mkpath(QFileInfo(Trava).absolutePath());
    // The lock lives only for this scope. It is released when Trabalhar returns or raises, after
    // the whole job.
    QLockFile Arquivo(Trava);
    // A backup may run for hours: only a lock whose process is gone counts as stale.
    Arquivo.setStaleLockTime(0);
    // With a zero timeout, a second run for the same database fails at once instead of waiting for
    // the first.
    if (!Arquivo.tryLock(0)) {
        qint64 Processo = 0;
        QString Maquina, Programa;
        // The message naming the other process is used only when the lock is held and its owner
        // can be read. Any other failure, such as a folder that cannot be written, gets the
        // message with the lock's path.
        if (Arquivo.error() == QLockFile::LockFailedError &&
            Arquivo.getLockInfo(&Processo, &Maquina, &Programa))
            throw EOrvaErro(QStringLiteral("Outro backup do banco %1 já está em andamento "
                                           "(processo %2); este não foi feito, para que os dois "
                                           "não se sobreponham.")
                                .arg(BD.BD())
                                .arg(Processo));
        throw EOrvaErro(QStringLiteral("Não foi possível reservar o backup do banco %1 (trava %2)")
                            .arg(BD.BD(), QDir::toNativeSeparators(Trava)));
    }
    fTrabalho.Executar(BD, Servidor, Extras);
}

void TExecucaoBackup::Registrar(const char *Resultado, const QString &Mensagem)
{
    fRegistro.Fim = QDateTime::currentDateTime();
    fRegistro.Resultado = QString::fromLatin1(Resultado);
    fRegistro.Mensagem = Mensagem;
    const QString Arquivo = fTrabalho.ArquivoNome();
    fRegistro.Arquivo = QFileInfo(Arquivo).fileName();
    // An empty name means no archive was packed yet (for example, the dump failed), and the size
    // is then 0.
    fRegistro.Tamanho = Arquivo.isEmpty() ? 0 : QFileInfo(Arquivo).size();
    fRegistro.Sha512 = QString::fromLatin1(fTrabalho.Sha512());
    // Named only where a list could have sent it elsewhere: one server's lines stay as they were.
    if (fServidores > 1)
        fRegistro.Servidor = fTrabalho.Servidor();
    // Cleanup figures go into the line only for a valid record whose cleanup was not refused.
    // Otherwise they keep the values of the fresh record.
    if (fRegistro.Valido() && fTrabalho.Limpeza().Recusa.isEmpty()) {
        fRegistro.Removidos = fTrabalho.Limpeza().Removidos;
        fRegistro.Liberado = fTrabalho.Limpeza().Liberado;
    }
    try {
        THistorico::Registrar(fRegistro);
    } catch (const EOrvaErro &Erro) {
        fHistoricoErro = Erro.Mensagem();
    }
}

void TExecucaoBackup::ServidorRegistrar(const TServidorFalha &Falha, const QDateTime &Inicio)
{
    // Copied from the record in progress so the database and attempt number carry over. The run's
    // own line is left untouched.
    TRegistroBackup Linha = fRegistro;
    Linha.Inicio = Inicio;
    Linha.Fim = QDateTime::currentDateTime();
    Linha.Resultado = QString::fromLatin1(TRegistroBackup::Falhou);
    // A key refused by a server is flagged in capitals, so it stands out from an ordinary failure
    // in the history.
    Linha.Mensagem = Falha.Recusado()
                         ? QStringLiteral("RECUSADO POR SEGURANÇA: %1").arg(Falha.Mensagem)
                         : Falha.Mensagem;
    Linha.Servidor = Falha.Servidor;
    const QString Arquivo = fTrabalho.ArquivoNome();
    Linha.Arquivo = QFileInfo(Arquivo).fileName();
    Linha.Tamanho = Arquivo.isEmpty() ? 0 : QFileInfo(Arquivo).size();
    try {
        THistorico::Registrar(Linha);
    } catch (const EOrvaErro &Erro) {
        fHistoricoErro = Erro.Mensagem();
    }
}
