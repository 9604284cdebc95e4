#pragma once

#include "U7Zip.h"
#include "ULibSSH2.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "fProgresso.h"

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

// Asks the user whether to trust a server not seen before (key type and SHA-256 fingerprint).
bool ChaveHostPerguntar(const TChaveHost &Chave);

// Shows a copy's progress in a window of its own: bar, bytes done of total, speed, time left.
// Each report checks whether the user asked to stop, which ends the copy.
class TBackupLibSSH2Progress : public TLibSSH2Progress
{
public:
    TBackupLibSSH2Progress();
    ~TBackupLibSSH2Progress() override;
    TBackupLibSSH2Progress(const TBackupLibSSH2Progress &) = delete;
    TBackupLibSSH2Progress &operator=(const TBackupLibSSH2Progress &) = delete;

    void Progress(qint64 Value, qint64 MaxValue) override;

    TfrmProgresso *Janela() const { return frmProgresso.data(); }

    // "312 MB de 1,0 GB — 41 MB/s — 18 s restantes"
    static QString SituacaoTexto(qint64 Value, qint64 MaxValue, qint64 Milissegundos);
    static QString TamanhoTexto(qint64 Bytes);
    // Minimum time between two window updates; the last report is always shown.
    static constexpr qint64 IntervaloMs = 250;

protected:
    explicit TBackupLibSSH2Progress(const QString &SituacaoGeral);

private:
    void SituacaoIniciar(const QString &SituacaoGeral);

    QPointer<TfrmProgresso> frmProgresso;
    QElapsedTimer fInicio;
    QElapsedTimer fAtualizacao;
};

class TDownloadLibSSH2Progress final : public TBackupLibSSH2Progress
{
public:
    TDownloadLibSSH2Progress();
};

// The one service through which the pages reach the backup server: pack, log in, send with a
// SHA-512 proof, fetch. Owns its SSH client; destroying it closes the session.
class TBackup
{
public:
    TBackup();
    ~TBackup();
    TBackup(const TBackup &) = delete;
    TBackup &operator=(const TBackup &) = delete;

    void Compactar(const QString &Nome, const QStringList &Arquivos,
                   T7ZipProgress *Progresso = nullptr);
    // Connects to the record's host and port; an unknown host key is put to the user.
    void Login(const TBackupUsuario &Usuario);
    // Sends the last archive made by Compactar to "./backup/" + its file name.
    void Realizar();
    // Sends ArquivoLocal to ArquivoNuvem and proves the copy with the server's sha512sum.
    void Realizar(const QString &ArquivoLocal, const QString &ArquivoNuvem);
    void Download(const QString &OrigemNuvem, const QString &DestinoLocal);

    const QString &ArquivoCompactado() const { return fArquivoCompactado; }
    // "./backup/" + the file name part of a local path.
    static QString NuvemCaminho(const QString &ArquivoLocal);

private:
    TLibSSH2 &SSH();

    std::unique_ptr<TLibSSH2> fSSH;
    QString fArquivoCompactado;
};
