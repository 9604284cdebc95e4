#pragma once

#include "UConhecidos.h"
#include "UErro.h"
#include "UPerguntas.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <QVector>
#include <atomic>

#include <memory>

struct _LIBSSH2_SESSION;
struct _LIBSSH2_CHANNEL;
struct _LIBSSH2_SFTP;
struct _LIBSSH2_SFTP_HANDLE;
class QFile;
class TBlocosFila;
class TEspera;
class TSha512;

// Observer of a copy: bytes done of bytes expected. May throw (EOrvaCancelado) to stop the copy.
class TLibSSH2Progress
{
public:
    virtual ~TLibSSH2Progress() = default;
    virtual void Progress(qint64 Value, qint64 MaxValue) = 0;
};

// A file another program is still writing, for a copy that follows it.
class TFonteCrescente
{
public:
    virtual ~TFonteCrescente() = default;
    // Up to Maximo bytes from Posicao into Destino; 0 when none are written there yet. May raise
    // (EOrvaCancelado) to end the copy.
    virtual qint64 Ler(qint64 Posicao, char *Destino, qint64 Maximo) = 0;
    // The final size once the writer is done, else -1. May raise, as Ler.
    virtual qint64 Total() = 0;
    // Once Total is known: the file's first bytes, which the writer rewrote last and so went
    // out stale.
    virtual QByteArray Inicio() = 0;
    // The first Bytes of the file are on the server (answered), from the copy's thread.
    virtual void Enviados(qint64 Bytes) = 0;
};

// One SSH connection to the backup server. Every wait blocks on the socket and keeps the GUI's
// events served; it ends with EOrvaCancelado soon after a stop was asked for (TEstado), and with
// EOrvaErro once nothing came from the server for TempoLimite() seconds. Every failure raises
// EOrvaErro. Freeing the object never throws and never waits long.
class TLibSSH2 final
{
public:
    // Seconds without anything from the server after which the link counts as dead. Keepalives
    // make a live server answer at least every two seconds, hence the minimum.
    static constexpr int TempoLimitePadrao = 30;
    static constexpr int TempoLimiteMinimo = 3;

    // No decision: an unknown host is refused.
    TLibSSH2(const QString &Host, int Porta, const QString &User, const QString &Password,
             const QString &PrivateKey, TChaveHostDecisao Decisao = {});
    ~TLibSSH2();
    TLibSSH2(const TLibSSH2 &) = delete;
    TLibSSH2 &operator=(const TLibSSH2 &) = delete;

    // The server's key fingerprint ("SHA256:...") that alone is accepted; empty: known hosts.
    void ChaveFixadaDefinir(const QString &ImpressaoDigital) { fChaveFixada = ImpressaoDigital; }

    // Below the minimum means the minimum.
    void TempoLimiteDefinir(int Segundos);
    int TempoLimite() const;

    void Conectar();
    void Desconectar();
    bool Conectado() const;
    void ArquivoPermissao(int PermissaoDec) { fArquivoPermissao = PermissaoDec; }

    // Standard output exactly as received; ExitCode is 127 when the channel could not be closed.
    // Commands, remote names and output are UTF-8, as on the server, whatever the local code page.
    QByteArray Executar(const QByteArray &Comando, int &ExitCode, qint64 &ByteCount);

    // Streams the file; when asked, its SHA-512 (128 upper-case hex digits) from the same read.
    // A failed copy leaves nothing on the server; with ManterParte it leaves what arrived under
    // CaminhoDestino, for SFTPSend to go on from.
    void SCPSend(const QString &ArquivoNome, const QString &CaminhoDestino,
                 QByteArray *Sha512Hex = nullptr, bool ManterParte = false);
    // A remote file that ends early is an error; the partial local file is removed. When asked,
    // the SHA-512 of what was received (128 upper-case hex digits), from the same pass.
    void SCPGet(const QString &ArquivoNome, const QString &DestinoNome,
                QByteArray *Sha512Hex = nullptr);

    // The size of the regular file Caminho (not followed through a link); -1 when nothing has
    // that name, -2 when something else has it (a folder, a link).
    qint64 SFTPTamanho(const QString &Caminho);
    // Writes the file's bytes from Inicio on into CaminhoDestino at the same offsets, over SFTP:
    // what reached the server stays there when the link drops. From 0 the remote file is made
    // anew; from Inicio it must be there and is cut to Inicio first. Resumo, when given, is fed
    // the bytes sent (from the same read).
    void SFTPSend(const QString &ArquivoNome, const QString &CaminhoDestino, qint64 Inicio,
                  TSha512 *Resumo = nullptr);

    // Copies Fonte into CaminhoDestino (made anew, as SFTPSend from 0) while it is written:
    // each byte as soon as it is there; once the writer is done its first bytes again, before
    // the rest, so that from then on what reached the server is a prefix of the final file.
    void SFTPSendCrescente(TFonteCrescente &Fonte, const QString &CaminhoDestino);
    // For a session on a thread of its own: a flag another thread may raise (it outlives the
    // object), in place of the run's stop; the session's waits then end with EOrvaCancelado.
    void SinalDefinir(const std::atomic<bool> *Sinal);

    void RegisterProgress(TLibSSH2Progress *Progress);
    void RemoveProgress(TLibSSH2Progress *Progress);

    // Transfer tuning (the defaults are what scripts/bench-rede found best): bytes asked of
    // libssh2 per read and handed to it per write, and the receive window kept open to the server
    // on a download (LIBSSH2_CHANNEL_WINDOW_DEFAULT or less: libssh2's own, 2 MiB).
    static const qint64 LeituraPadrao;
    static const qint64 EscritaPadrao;
    static const quint32 JanelaPadrao;
    void TamanhosDefinir(qint64 Leitura, qint64 Escrita, quint32 Janela);

    // The client's cipher preference from what the linked libssh2 offers: AES-GCM, then AES-CTR,
    // fastest first, then the rest it offers but the broken ones; empty when it offers none of
    // ours (its own order then stays).
    static QByteArray CifrasPreferidas(const QList<QByteArray> &Oferecidas);
    // Cipher and MAC of the open session, client to server ("aes128-ctr hmac-sha2-256").
    QString Algoritmos() const;

    static QString ConhecidosArquivo();
    static void ConhecidosArquivoDefinir(const QString &Arquivo);  // tests point it elsewhere
    static QString ShellAspas(const QString &Nome);                // one POSIX shell argument
    static QByteArray Sha512Comando(const QString &CaminhoRemoto); // "sha512sum '<path>'", 8-bit
    // The digest of the file's first Bytes bytes: "head -c N -- '<path>' | sha512sum".
    static QByteArray Sha512PrefixoComando(const QString &CaminhoRemoto, qint64 Bytes);

private:
    void PortaValidar() const;
    void SessaoAbrir();
    void Autenticar();
    void SessaoEncerrar() noexcept;
    void SessaoExigir(const QString &Etapa);
    _LIBSSH2_CHANNEL *CanalAbrir();
    QByteArray SaidaLer(_LIBSSH2_CHANNEL *Canal, qint64 &ByteCount);
    QByteArray CanalFechar(_LIBSSH2_CHANNEL *Canal, int &ExitCode);
    _LIBSSH2_CHANNEL *EnvioAbrir(const QString &CaminhoDestino, qint64 Total, bool ManterParte);
    QString EnvioRecusa(const QString &CaminhoDestino, const QString &Detalhe) const;
    void EnvioEscrever(_LIBSSH2_CHANNEL *Canal, const QByteArray &Dados,
                       const QString &CaminhoDestino);
    void EnvioResposta(_LIBSSH2_CHANNEL *Canal, const QString &CaminhoDestino);
    void ArquivoEnviar(_LIBSSH2_CHANNEL *Canal, QFile &Arquivo, const QString &CaminhoDestino,
                       TBlocosFila &Blocos);
    void BlocoEnviar(_LIBSSH2_CHANNEL *Canal, const char *Dados, qint64 Pendente, qint64 &Enviado,
                     qint64 Total, const QString &CaminhoDestino);
    void ArquivoReceber(_LIBSSH2_CHANNEL *Canal, QFile &Arquivo, const QString &ArquivoNome,
                        qint64 Total, TSha512 *Resumo);
    void RecebimentoConferir(_LIBSSH2_CHANNEL *Canal, const QString &ArquivoNome);
    static void LocalAbrir(QFile &Arquivo); // for a send; raises naming the file
    _LIBSSH2_SFTP *SftpAbrir(const QString &Etapa);
    _LIBSSH2_SFTP_HANDLE *SftpArquivoAbrir(_LIBSSH2_SFTP *Sftp, const QString &Caminho,
                                           qint64 Inicio);
    void SftpEscrever(_LIBSSH2_SFTP *Sftp, _LIBSSH2_SFTP_HANDLE *Destino, QFile &Arquivo,
                      const QString &CaminhoDestino, TBlocosFila &Blocos);
    [[noreturn]] void SftpFalha(_LIBSSH2_SFTP *Sftp, const QString &Caminho, qint64 Enviado,
                                qint64 Total);
    void ProgressoNotificar(qint64 Value, qint64 MaxValue, bool Forcar);
    QString ErroUltimo() const;
    QString QuedaMensagem(const QString &Etapa) const;
    // Raises for a channel the server did not open: a lost link says so, else Recusa (empty:
    // libssh2's text).
    [[noreturn]] void CanalRecusado(const QString &Etapa, const QString &Recusa = QString());

    void CifrasEscolher();
    void JanelaManter(_LIBSSH2_CHANNEL *Canal);

    qint64 fLeitura = LeituraPadrao;
    qint64 fEscrita = EscritaPadrao;
    quint32 fJanela = JanelaPadrao;
    int fArquivoPermissao = 0750;
    QVector<TLibSSH2Progress *> fProgressList;
    QByteArray fHost;
    int fPorta;
    QByteArray fUser;
    QByteArray fPassword;
    QByteArray fPrivateKey;
    TChaveHostDecisao fDecisao;
    QString fChaveFixada;
    qintptr fSock = -1; // SOCKET on Windows

    bool fConectado = false;
    _LIBSSH2_SESSION *fSession = nullptr;
    std::unique_ptr<TEspera> fEspera;
    QElapsedTimer fProgresso; // last observer report
};
