#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One backup run as the history keeps it: one JSON line of historico.jsonl.
struct TRegistroBackup
{
    static constexpr const char *Comprovado = "comprovado";     // proven on the server
    static constexpr const char *Falhou = "falhou";             // ended by an error
    static constexpr const char *Interrompido = "interrompido"; // stopped
    static constexpr const char *Limpeza = "limpeza";           // old archives deleted by "limpar"

    QDateTime Inicio;
    QDateTime Fim;
    QString Banco;   // the database
    QString Arquivo; // the archive's file name, once packed
    qint64 Tamanho = 0;
    QString Sha512; // the proven digest, lower-case hex
    QString Resultado;
    QString Mensagem; // why it failed; empty when proven
    // The server's cleanup after the proof: old archives deleted (-1: none ran) and bytes freed.
    int Removidos = -1;
    qint64 Liberado = 0;
    // Which try of a scheduled run this was (1 the first); 0: not a scheduled run.
    int Tentativa = 0;
    // With a list of several backup servers: the one that holds the copy, or the one this line
    // says was passed over; empty with a single server.
    QString Servidor;

    // Only a copy proven on the server counts as a backup.
    bool Valido() const { return Resultado == QLatin1String(Comprovado); }
    QByteArray Json() const;
    static std::optional<TRegistroBackup> Ler(const QByteArray &Linha);
};

// The history of backups of this user, with the log of the runs without a display beside it,
// in the user's data folder (QStandardPaths::AppLocalDataLocation).
namespace THistorico {
QString Pasta();
QString Arquivo(); // historico.jsonl
// Appends one line, on a line of its own whatever the file ends with (a line half-written by a
// run that died); the file is readable by the user alone. Raises EOrvaErro when it cannot be
// written.
void Registrar(const TRegistroBackup &Registro);
// Every readable line, oldest first; lines that are not a record are skipped, as is a record
// whose size is not a whole number from 0 to INT64_MAX. A record an older version appended to
// a half-written line is read from where it starts.
QList<TRegistroBackup> Ler();
std::optional<TRegistroBackup> UltimoComprovado();
// The records as a table for a terminal.
QString Tabela(const QList<TRegistroBackup> &Registros);
// The welcome page's line; Aviso is set when there is no proven backup or the latest is older
// than two days at Agora.
QString UltimoTexto(const QDateTime &Agora, bool &Aviso);

// The log of the runs without a display: backup.log, kept below LogLimite bytes by moving it
// to backup.log.1 (and .1 to .2, up to LogAntigos files) when a run starts. The log and its
// copies are readable by the user alone (mode 0600), also when an older version made them wider.
constexpr qint64 LogLimite = 1024 * 1024;
constexpr int LogAntigos = 3;
QString LogArquivo();
void LogRodar();
// Appends a line with the date and time before it; a log that cannot be written is skipped.
void LogEscrever(const QString &Linha);
} // namespace THistorico
