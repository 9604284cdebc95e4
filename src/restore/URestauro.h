#pragma once

#include "UBDUtils.h"
#include "UBackup.h"
#include "UPerguntas.h"
#include "URelato.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A backup archive on the server, as its name tells: only names the backup job makes count.
struct TBackupNuvem
{
    QString Nome;       // "backup_<empresa>_<yyyy-MM-dd_HH-mm-ss>.7z"
    QString Empresa;    // as it is in the name
    QDateTime Momento;  // local time of the backup
    qint64 Tamanho = 0; // bytes
    // With a list of several backup servers, the first of the list that holds it; else empty.
    QString Servidor;
};

// One table of the restored database and the rows it holds.
struct TTabelaContagem
{
    QString Tabela;
    qint64 Linhas = 0;
};

// The restore job: fetch a backup from "./backup/" under a temporary name, prove it by the
// server's sha512sum, unpack it into a private folder, find its one dump, create the target
// database, feed the dump to the MySQL client and check that every table, view, routine,
// trigger and event the dump declares exists, counting each table's rows. Nothing existing is
// touched until all of that can start; a failure removes the target only when this run made it.
// Replacing a database (Substituir) first dumps it as a safety copy, named in every failure.
class TRestauro final
{
public:
    // Steps reported through TRelato::Etapa, in order.
    static constexpr int EtapasQuantidade = 6;

    TRestauro(TPerguntas &Perguntas, TRelato &Relato);
    TRestauro(const TRestauro &) = delete;
    TRestauro &operator=(const TRestauro &) = delete;

    // Arquivo: a name of Listar. BD: host, port, user and password (its database is not used).
    // Destino: the database restored into; it must not exist, unless Substituir, when it must
    // be the database the backup was made of. Raises on the first failure, EOrvaCancelado when
    // stopped.
    void Executar(const TBackupUsuario &Servidor, const QString &Arquivo, const TBDUsuario &BD,
                  const QString &Destino, bool Substituir = false);

    // The recovery code to try first on an encrypted backup (the command line's
    // --codigo-stdin); then the one in this computer's credential store, then
    // TPerguntas::CodigoPedir.
    void CodigoDefinir(const QString &Codigo) { fCodigo = Codigo; }
    // The server of the list to fetch the archive from (TBackupNuvem::Servidor); empty: the
    // first of the list that holds it.
    void OrigemDefinir(const QString &Servidor) { fOrigem = Servidor; }

    const QString &Destino() const { return fDestino; }
    // The dump of the replaced database; empty unless one was made.
    const QString &CopiaSeguranca() const { return fCopiaSeguranca; }
    const QList<TTabelaContagem> &Tabelas() const { return fTabelas; }
    // Views, routines, triggers and events found as declared.
    int ObjetosConferidos() const { return fObjetos; }
    qint64 DumpTamanho() const { return fDumpTamanho; }
    // What was restored and checked, in lines for the final page and the console.
    QString Relatorio() const;

    // The backups of "./backup/", newest first; other names are left out.
    static QList<TBackupNuvem> Listar(TBackup &Backup);
    // Listar on every server of the record's list, merged: each name once, on the first server
    // of the list that has it. A server that cannot be read is passed over and said in Avisos;
    // when none can, it raises (with one server, that server's own error).
    static QList<TBackupNuvem> ListarServidores(TBackup &Backup, const TBackupUsuario &Servidor,
                                                QStringList &Avisos);
    // Whether this computer's history holds Arquivo as a backup it sent and proved. Any other
    // archive is restored only when the person names it: its date is only its name.
    static bool Comprovado(const QString &Arquivo);
    // The first of Lista (newest first) this computer proved, of the company part Empresa when
    // given; none when there is none.
    static std::optional<TBackupNuvem> ComprovadoMaisRecente(const QList<TBackupNuvem> &Lista,
                                                             const QString &Empresa = QString());
    // The parts of a name the backup job makes; nothing for any other name.
    static std::optional<TBackupNuvem> NomeLer(const QString &Nome);
    // "restaurado_<empresa>_<data>" as a safe MySQL name (ASCII letters, digits, "_", at most
    // 64 characters).
    static QString DestinoPadrao(const TBackupNuvem &Backup);
    // Why Nome cannot be the name of the restored database; empty when it can.
    static QString DestinoMotivo(const QString &Nome);
    // Whether the server of BD (its database not used) has a database named Banco.
    static bool BancoExiste(const TBDUsuario &BD, const QString &Banco);
    // The company part of the backups of Empresa, as the backup job writes it.
    static QString EmpresaNome(const QString &Empresa);

private:
    void Trabalhar(const TBackupUsuario &Servidor, const QString &Arquivo, const TBDUsuario &BD,
                   const QString &Pasta, bool Substituir);
    // The steps of Trabalhar, in order. Buscar: logins checked, the archive downloaded and
    // proved; returns its local name.
    QString Buscar(TBDUtils &ServidorBD, TBackup &Backup, const TBackupUsuario &Servidor,
                   const QString &Arquivo, const QString &Pasta, bool Substituir);
    // The archive unpacked into Pasta and removed; returns its one dump.
    QString Desempacotar(const QString &Local, const QString &Pasta);
    // URestauroCifra.cpp: the archive's sealed password fetched beside it when the server has
    // one, and opened; empty for a plain archive.
    QString SenhaBuscar(TBackup &Backup, const QString &Arquivo, const QString &Local);
    // The dump read, judged and made to restore into the target; nothing is touched yet.
    struct TDumpConteudo DumpAprovar(TBDUtils &Servidor, const QString &Arquivo,
                                     const QString &Dump, bool Substituir) const;
    // The target made (or, replacing, its safety copy first, then dropped and made again).
    void Criar(TBDUtils &Servidor, const TBDUsuario &BD, const QString &Arquivo, bool Substituir);
    // The dump fed to the client, with its progress.
    void Alimentar(TBDUtils &Banco, const QString &Dump);
    // Called inside a handler: removes what this run made, puts a replaced database back from
    // its safety copy, and raises the failure being handled, saying how that went.
    [[noreturn]] void Desfazer(TBDUtils &Servidor, TBDUtils &Banco);
    // Logs in to the server the archive is fetched from (URestauroLista.cpp).
    void ServidorEntrar(TBackup &Backup, const TBackupUsuario &Servidor, const QString &Arquivo);
    void HistoricoConferir(const QString &Arquivo, const QString &Local) const;
    void DestinoConferir(TBDUtils &Servidor, bool Substituir) const;
    QString DumpEncontrar(const QString &Pasta) const;
    struct TDumpConteudo DumpLer(TBDUtils &Servidor, const QString &Arquivo,
                                 const QString &Dump) const;
    void DonosConferir(TBDUtils &Servidor, const QSet<QString> &Donos) const;
    void SegurancaCriar(const TBDUsuario &BD, const QString &Empresa);
    void Conferir(TBDUtils &Banco, const struct TDumpConteudo &Conteudo);

    TPerguntas &fPerguntas;
    TRelato &fRelato;
    QString fDestino;
    QString fCopiaSeguranca;
    QList<TTabelaContagem> fTabelas;
    int fObjetos = 0;
    QMap<QString, int> fConferidos; // by kind: "V", "R", "G", "E"
    qint64 fDumpTamanho = 0;
    bool fCriado = false;   // the target exists because this run made it
    bool fRemovido = false; // the replaced database is gone: only the safety copy holds it
    QStringList fConjunto;  // the replaced database's character set and collation
    QString fCodigo;        // recovery code given before the run
    QString fOrigem;        // the server of the list to fetch from; empty: the first holding it
    QString fSenha;         // the archive's password; empty for a plain archive
};
