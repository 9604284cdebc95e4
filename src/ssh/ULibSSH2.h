#pragma once

#include "UErro.h"
#include "UPerguntas.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <functional>

struct _LIBSSH2_SESSION;

// Observer of a copy: bytes done of bytes expected. May throw (EOrvaCancelado) to stop the copy.
class TLibSSH2Progress
{
public:
    virtual ~TLibSSH2Progress() = default;
    virtual void Progress(qint64 Value, qint64 MaxValue) = 0;
};

// Asked for an unknown host only; true records the key and goes on.
using TChaveHostDecisao = std::function<bool(const TChaveHost &)>;

// One SSH connection to the backup server. Every wait blocks on the socket and keeps the
// GUI's events served; every failure raises EOrvaErro.
class TLibSSH2 final
{
public:
    // No decision: an unknown host is refused.
    TLibSSH2(const QString &Host, int Porta, const QString &User, const QString &Password,
             const QString &PrivateKey, TChaveHostDecisao Decisao = {});
    ~TLibSSH2();
    TLibSSH2(const TLibSSH2 &) = delete;
    TLibSSH2 &operator=(const TLibSSH2 &) = delete;

    void Conectar();
    void Desconectar();
    bool Conectado() const { return fConectado; }
    void ArquivoPermissao(int PermissaoDec) { fArquivoPermissao = PermissaoDec; }

    // Standard output exactly as received; ExitCode is 127 when the channel could not be closed.
    QByteArray Executar(const QByteArray &Comando, int &ExitCode, qint64 &ByteCount);

    // Streams the file; when asked, its SHA-512 (128 upper-case hex digits) from the same read.
    void SCPSend(const QString &ArquivoNome, const QString &CaminhoDestino,
                 QByteArray *Sha512Hex = nullptr);
    // A remote file that ends early is an error; the partial local file is removed.
    void SCPGet(const QString &ArquivoNome, const QString &DestinoNome);

    void RegisterProgress(TLibSSH2Progress *Progress);
    void RemoveProgress(TLibSSH2Progress *Progress);

    static QString ConhecidosArquivo();
    static void ConhecidosArquivoDefinir(const QString &Arquivo);  // tests point it elsewhere
    static QString ShellAspas(const QString &Nome);                // one POSIX shell argument
    static QByteArray Sha512Comando(const QString &CaminhoRemoto); // "sha512sum '<path>'", 8-bit

private:
    void ChaveHostVerificar();
    void Autenticar();
    void SessaoEncerrar();
    void SocketAguardar();
    void EventosServir(bool Agora = false);
    void ProgressoNotificar(qint64 Value, qint64 MaxValue, bool Forcar);
    QString ErroUltimo() const;

    int fArquivoPermissao = 0750;
    QVector<TLibSSH2Progress *> fProgressList;
    QByteArray fHost;
    int fPorta;
    QByteArray fUser;
    QByteArray fPassword;
    QByteArray fPrivateKey;
    TChaveHostDecisao fDecisao;
    qintptr fSock = -1; // SOCKET on Windows

    bool fConectado = false;
    _LIBSSH2_SESSION *fSession = nullptr;
    QElapsedTimer fEventos;   // last time the GUI's events were served
    QElapsedTimer fProgresso; // last observer report
};
