#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Database login typed on the login page; the texts are kept as given.
class TBDUsuario
{
public:
    TBDUsuario(const QString &Empresa, const QString &BD, const QString &Host, const QString &Porta,
               const QString &Usuario, const QString &Senha);

    const QString &Empresa() const { return fEmpresa; }
    const QString &BD() const { return fBD; }
    const QString &Host() const { return fHost; }
    const QString &Porta() const { return fPorta; }
    const QString &Usuario() const { return fUsuario; }
    const QString &Senha() const { return fSenha; }

private:
    QString fEmpresa;
    QString fBD;
    QString fHost;
    QString fPorta;
    QString fUsuario;
    QString fSenha;
};

// Drives the MySQL/MariaDB command-line clients TBDProgramas finds.
class TBDUtils
{
public:
    // Bytes of the dump written so far; may throw EOrvaCancelado to stop the dump.
    using TDumpAndamento = std::function<void(qint64 Bytes)>;

    explicit TBDUtils(const TBDUsuario &Usuario);

    // Dumps BD into DumpNome() (set before the dump runs); raises on any failure.
    void DumpCriar(const TDumpAndamento &Andamento = {});
    const QString &DumpNome() const { return fDumpNome; }

    // Feeds the script to the client; raises with the client's text if it printed anything.
    // Runs to its end even when a stop is asked for meanwhile (the other runs are killed).
    void ExecutarArquivo(const QString &Arquivo);
    // Feeds a dump to the client into BD (which must exist), Andamento receiving the bytes fed
    // so far; raises with the client's text if it printed anything. A stop kills the client,
    // unless not Interrompivel (putting a safety copy back runs to its end).
    void Restaurar(const QString &Dump, const TDumpAndamento &Andamento = {},
                   bool Interrompivel = true);
    // Runs one statement and returns what the client printed: a header line, then one per row.
    // With an empty BD no database is chosen. Not Interrompivel: it runs even after a stop was
    // asked for (cleaning up what a stopped run half-made).
    QString ExecutarConsulta(const QString &Consulta, bool Interrompivel = true);
    // Bytes of the database's table data as the server counts them; 0 when it cannot say.
    qint64 TamanhoDados();
    // Logs in and runs a trivial query: raises with the client's text (and its cause) when the
    // login, the server or the database is not right.
    void LoginConferir();

    // The statements below raise with the client's text when it fails; names are taken as
    // they are, whatever they hold. Whether the server has a database named exactly Banco.
    bool BancoExiste(const QString &Banco);
    // Every database the login sees, as the server names them.
    QStringList Bancos();
    // Banco's default {character set, collation}; empty when the server does not say.
    QStringList BancoConjunto(const QString &Banco);
    // CREATE DATABASE without IF NOT EXISTS: a database of that name already there raises.
    void BancoCriar(const QString &Banco);
    // Drops Banco (when SeExistir, only if it exists) and creates it again with Conjunto (a
    // result of BancoConjunto), in one run of the client that no stop interrupts.
    void BancoRecriar(const QString &Banco, const QStringList &Conjunto, bool SeExistir);
    // DROP DATABASE IF EXISTS, run even after a stop was asked for.
    void BancoRemover(const QString &Banco);
    // The account the server took this login for and what it may do.
    struct TConta
    {
        QString Nome;             // "user@host"; empty when the server did not say
        bool OutrosDonos = false; // may create objects in another account's name (SET USER...)
    };
    TConta Conta();
    // Tables, views, routines, triggers and events of Banco as {kind, name}: kind "T", "V",
    // "R" (name "PROCEDURE x" or "FUNCTION x"), "G" or "E".
    QList<std::pair<QString, QString>> Objetos(const QString &Banco);
    // The rows of each of Tabelas (tables of BD), in order; a short list when the server
    // answered fewer rows than asked.
    QList<qint64> LinhasContar(const QStringList &Tabelas);

    // "backup_" + company (spaces and characters no file name may hold to "_", lower case) +
    // "_" + yyyy-MM-dd_HH-mm-ss + ".sql".
    static QString DumpNomeMontar(const QString &Empresa, const QDateTime &Momento);
    // The user's private folder (mode 0700) that holds dumps and archives; made when missing.
    static QString DumpPasta();
    // Nome as a quoted SQL name (`name`), whatever it holds.
    static QString Identificador(const QString &Nome);
    // Texto as a quoted SQL string ('text'), whatever it holds.
    static QString Literal(const QString &Texto);
    // What ExecutarConsulta printed as rows (its header line left out), each split at its tabs,
    // the client's escapes of "\" undone.
    static QList<QStringList> Linhas(const QString &Saida);

private:
    TBDUsuario fUsuario;
    QString fDumpNome;
};
