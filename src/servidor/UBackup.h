#pragma once

#include "U7Zip.h"
#include "ULibSSH2.h"
#include "UPerguntas.h"
#include "URelato.h"
#include "UServidores.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Login to the backup server as typed on the login page; the texts are kept as given.
class TBackupUsuario
{
public:
    TBackupUsuario(const QString &Host, const QString &Porta, const QString &Usuario,
                   const QString &Senha);

    const QString &Host() const { return fHost; }
    const QString &Porta() const { return fPorta; }
    const QString &Usuario() const { return fUsuario; }
    const QString &Senha() const { return fSenha; }
    // Raises EOrvaErro unless Porta is a number from 1 to 65535.
    int PortaNumero() const;

private:
    QString fHost;
    QString fPorta;
    QString fUsuario;
    QString fSenha;
};

// Turns the SSH client's reports on one copy into the job's transfer report; each report may
// stop the copy (EOrvaCancelado).
class TBackupLibSSH2Progress : public TLibSSH2Progress
{
public:
    // Reports reach the copy's own window and the job's report (a bar that moves with the copy).
    TBackupLibSSH2Progress(TTransferenciaRelato &Janela, TRelato &Relato)
        : fJanela(Janela), fRelato(Relato)
    {
    }
    void Progress(qint64 Value, qint64 MaxValue) override;

private:
    TTransferenciaRelato &fJanela;
    TRelato &fRelato;
};

// The one service through which the jobs reach the backup server: pack, log in, send with a
// SHA-512 proof, fetch. Owns its SSH client; destroying it closes the session. Questions go to
// Perguntas (an unknown server key), copies are reported to Relato.
class TBackup
{
public:
    TBackup(TPerguntas &Perguntas, TRelato &Relato);
    ~TBackup();
    TBackup(const TBackup &) = delete;
    TBackup &operator=(const TBackup &) = delete;

    // At the level NivelCompactacao() gives; with Senha, encrypted (AES-256) with its names
    // hidden.
    // Escrita, when given, follows 7-Zip's writing (T7Zip::EscritaAcompanhar).
    void Compactar(const QString &Nome, const QStringList &Arquivos,
                   T7ZipProgress *Progresso = nullptr, const QString &Senha = QString(),
                   T7ZipEscrita *Escrita = nullptr);
    // Connects to the first server of the record's list (Servidores) that logs in; why each one
    // before it could not is kept in Falhas(). A pinned key ("ServidorBackupChave") is the one
    // accepted; without it an unknown host key is put to Perguntas. When none logs in it raises:
    // with one server its own error, with several one naming each and why.
    void Login(const TBackupUsuario &Usuario);
    // Login(Usuario) that also runs Trabalho on each server it logs in to: a server whose work
    // fails is passed over as one that does not log in, and Falhou (when given) hears of each
    // server passed over, with when its attempt began.
    using TServidorFalhou = std::function<void(const TServidorFalha &, const QDateTime &)>;
    void Login(const TBackupUsuario &Usuario, const std::function<void()> &Trabalho,
               const TServidorFalhou &Falhou = {});
    // Takes over Outro's connection: the next Login to that same server of the list uses it
    // instead of connecting again.
    void ConexaoAdotar(TBackup &Outro);
    // Erro, the link to Servidor lost while sending ArquivoNuvem elsewhere: the next Login to
    // that server of the list raises it, as Realizar says a cut send, instead of connecting.
    void EnvioCortadoAdotar(const QString &Servidor, const EOrvaErro &Erro,
                            const QString &ArquivoNuvem);
    // For a TBackup used on a thread of its own: its connections answer to Sinal instead of the
    // run's stop (TLibSSH2::SinalDefinir).
    void SinalDefinir(const std::atomic<bool> *Sinal) { fSinal = Sinal; }
    // Connects to Alvo, one server of the record's list, and to it alone.
    void Login(const TBackupUsuario &Usuario, const TServidorAlvo &Alvo);
    // The servers of the record in the order they are tried, with their ports and pinned keys
    // (the setting "ServidorBackupChave"). Raises EOrvaErro for a bad port or list.
    static QList<TServidorAlvo> Servidores(const TBackupUsuario &Usuario);
    // The server logged in to (its name as the list writes it); empty before a login.
    const QString &Servidor() const { return fServidor; }
    // The servers the last Login(Usuario) passed over, in order.
    const QList<TServidorFalha> &Falhas() const { return fFalhas; }
    // Sends the last archive made by Compactar to "./backup/" + its file name.
    void Realizar();
    // Sends ArquivoLocal to ArquivoNuvem and proves the copy with the server's sha512sum. The
    // copy travels under ParcialCaminho(ArquivoNuvem) and takes the final name, with one rename
    // on the server, only once proven: a file already there stays intact until then. A send the
    // link cut (or a stop) leaves that partial copy, and the next send of the same file goes on
    // from it once the server's digest of its bytes equals ours of the file's first bytes;
    // another failure removes it while the link allows, and its message says whether it did.
    void Realizar(const QString &ArquivoLocal, const QString &ArquivoNuvem);
    // Where the last Realizar went on from: the bytes of its partial copy proven and kept.
    qint64 RetomadoDe() const { return fRetomadoDe; }
    // Fetches OrigemNuvem into DestinoLocal, proven by the server's sha512sum of the same file,
    // and returns the path written. The copy is made under a temporary name beside it and
    // renamed when proven; nothing already on disk is replaced or removed: when DestinoLocal is
    // taken the copy gets the first free numbered name ("nome (2).ext").
    QString Download(const QString &OrigemNuvem, const QString &DestinoLocal);
    // Whether ArquivoNuvem exists on the server as a file.
    bool Existe(const QString &ArquivoNuvem);
    // Best effort, never raising: removes ArquivoNuvem from the server; true when it is gone.
    bool Apagar(const QString &ArquivoNuvem) noexcept;

    // The connected client, for listings; raises when Login has not succeeded.
    TLibSSH2 &Cliente() { return SSH(); }

    const QString &ArquivoCompactado() const { return fArquivoCompactado; }
    // SHA-512 of the last copy proven by Realizar, 128 hexadecimal digits.
    const QByteArray &Sha512() const { return fSha512; }
    // Seconds without a sign of life before the link counts as dead: the setting
    // "TempoLimiteConexao", else the client's default. Raises EOrvaErro, naming the key, for a
    // value that is not a whole number in its range.
    static int TempoLimiteConexao();
    // 7-Zip's level for backups and uploads: the setting "NivelCompactacao" (0 to 9), else
    // NivelCompactacaoPadrao. A value that is not a whole number from 0 to 9 raises EOrvaErro
    // naming the setting and the file.
    static int NivelCompactacao();
    // Level 1, not 7-Zip's 5: packing is nearly all of a backup's time, and level 1 packs a dump
    // some 25 times faster for an archive about 1.3 times larger, so the copy is proven sooner
    // even on a 20 Mbit/s link (the measured table is in bench/README.md).
    static constexpr int NivelCompactacaoPadrao = 1;
    // "./backup/" + the file name part of a local path.
    static QString NuvemCaminho(const QString &ArquivoLocal);
    // The hidden name a copy to ArquivoNuvem travels under, in the same folder:
    // "./backup/.x.7z.orv-parcial" for "./backup/x.7z".
    static QString ParcialCaminho(const QString &ArquivoNuvem);
    static constexpr char ParcialSufixo[] = ".orv-parcial";

    // Titles of the copy's own window.
    static QString EnvioTitulo() { return QStringLiteral("Enviando o backup para a nuvem"); }
    static QString DownloadTitulo() { return QStringLiteral("Fazendo o download do arquivo..."); }

private:
    TLibSSH2 &SSH();
    qint64 RetomadaInicio(const QString &ArquivoLocal, const QString &Parcial,
                          std::unique_ptr<TSha512> &Resumo);

    TPerguntas &fPerguntas;
    TRelato &fRelato;
    std::unique_ptr<TLibSSH2> fSSH;
    std::unique_ptr<TLibSSH2> fAdotada;     // logged in to fAdotadaServidor, for the next Login
    std::optional<EOrvaErro> fAdotadaFalha; // or what the link to it did
    QString fAdotadaServidor;
    const std::atomic<bool> *fSinal = nullptr;
    QString fArquivoCompactado;
    QByteArray fSha512;
    qint64 fRetomadoDe = 0;
    QString fServidor;
    QList<TServidorFalha> fFalhas;
};
