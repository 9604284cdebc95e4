#include "ULibSSH2.h"

#include "UEstado.h"
#include "USha512.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <libssh2.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Short enough that the GUI never stalls noticeably, long enough not to spin.
constexpr int EsperaMs = 20;
constexpr int EventosMs = 20;
constexpr int ProgressoMs = 50;
constexpr int ConexaoLimiteMs = 20000;
// Large file blocks: libssh2 takes one 32 KiB packet per write call, the rest is our overhead.
constexpr qint64 BlocoArquivo = 1 << 20;

void BibliotecaIniciar()
{
    static const int Rc = libssh2_init(0);
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("libssh2 initialization failed"));
}

// The few socket calls that differ between Winsock and POSIX.
#ifdef Q_OS_WIN
using TSocket = SOCKET;

void SocketsIniciar()
{
    static const int Rc = [] {
        WSADATA Dados;
        return WSAStartup(MAKEWORD(2, 2), &Dados);
    }();
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Winsock initialization failed"));
}
qintptr SocketAbrir(const addrinfo *a)
{
    const SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    u_long Sim = 1;
    if (s != INVALID_SOCKET)
        ::ioctlsocket(s, FIONBIO, &Sim);
    return s == INVALID_SOCKET ? -1 : qintptr(s);
}
bool ConexaoEmAndamento()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
int SocketEsperar(qintptr Sock, short Eventos, int Ms)
{
    WSAPOLLFD p{};
    p.fd = SOCKET(Sock);
    p.events = Eventos;
    return ::WSAPoll(&p, 1, Ms);
}
void SocketFechar(qintptr &Sock)
{
    if (Sock >= 0)
        ::closesocket(SOCKET(Sock));
    Sock = -1;
}
#else
using TSocket = int;

void SocketsIniciar() {}
qintptr SocketAbrir(const addrinfo *a)
{
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s >= 0)
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    return s;
}
bool ConexaoEmAndamento()
{
    return errno == EINPROGRESS;
}
int SocketEsperar(qintptr Sock, short Eventos, int Ms)
{
    pollfd p{};
    p.fd = int(Sock);
    p.events = Eventos;
    return ::poll(&p, 1, Ms);
}
void SocketFechar(qintptr &Sock)
{
    if (Sock >= 0)
        ::close(int(Sock));
    Sock = -1;
}
#endif

QString ChaveTipoNome(int Tipo)
{
    switch (Tipo) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return QStringLiteral("ssh-rsa");
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return QStringLiteral("ssh-dss");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return QStringLiteral("ecdsa-sha2-nistp256");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return QStringLiteral("ecdsa-sha2-nistp384");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return QStringLiteral("ecdsa-sha2-nistp521");
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return QStringLiteral("ssh-ed25519");
    default:
        return QStringLiteral("desconhecido");
    }
}

int ChaveTipoConhecidos(int Tipo)
{
    switch (Tipo) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

struct TConhecidosLista
{
    LIBSSH2_KNOWNHOSTS *p;
    ~TConhecidosLista() { libssh2_knownhost_free(p); }
};

} // namespace

TLibSSH2::TLibSSH2(const QString &Host, int Porta, const QString &User, const QString &Password,
                   const QString &PrivateKey, TChaveHostDecisao Decisao)
    : fHost(Host.toLocal8Bit()), fPorta(Porta), fUser(User.toLocal8Bit()),
      fPassword(Password.toLocal8Bit()), fPrivateKey(PrivateKey.toLocal8Bit()),
      fDecisao(std::move(Decisao))
{
}

TLibSSH2::~TLibSSH2()
{
    Desconectar();
    SocketFechar(fSock);
}

QString TLibSSH2::ConhecidosArquivo()
{
    const QString Definido = TEstado::ConhecidosArquivo();
    if (!Definido.isEmpty())
        return Definido;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/OrvaSuporte/known_hosts");
}

void TLibSSH2::ConhecidosArquivoDefinir(const QString &Arquivo)
{
    TEstado::ConhecidosArquivoDefinir(Arquivo);
}

QString TLibSSH2::ShellAspas(const QString &Nome)
{
    QString Resultado = Nome;
    Resultado.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + Resultado + QLatin1Char('\'');
}

QByteArray TLibSSH2::Sha512Comando(const QString &CaminhoRemoto)
{
    return (QStringLiteral("sha512sum ") + ShellAspas(CaminhoRemoto)).toLocal8Bit();
}

QString TLibSSH2::ErroUltimo() const
{
    char *Mensagem = nullptr;
    int Tamanho = 0;
    libssh2_session_last_error(fSession, &Mensagem, &Tamanho, 0);
    return QString::fromLocal8Bit(Mensagem, Tamanho);
}

void TLibSSH2::EventosServir(bool Agora)
{
    if (!QCoreApplication::instance())
        return;
    if (Agora || !fEventos.isValid() || fEventos.elapsed() >= EventosMs) {
        QCoreApplication::processEvents();
        fEventos.start();
    }
}

void TLibSSH2::SocketAguardar()
{
    const int Direcoes = libssh2_session_block_directions(fSession);
    short Eventos = 0;
    if (Direcoes & LIBSSH2_SESSION_BLOCK_INBOUND)
        Eventos |= POLLIN;
    if (Direcoes & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        Eventos |= POLLOUT;
    if (Eventos)
        SocketEsperar(fSock, Eventos, EsperaMs);
    EventosServir();
}

void TLibSSH2::ProgressoNotificar(qint64 Value, qint64 MaxValue, bool Forcar)
{
    if (!Forcar && fProgresso.isValid() && fProgresso.elapsed() < ProgressoMs)
        return;
    fProgresso.start();
    // Observers must not change the list from inside Progress; copy anyway to stay safe.
    const QVector<TLibSSH2Progress *> Lista = fProgressList;
    for (TLibSSH2Progress *p : Lista)
        p->Progress(Value, MaxValue);
}

void TLibSSH2::RegisterProgress(TLibSSH2Progress *Progress)
{
    fProgressList.append(Progress);
}

void TLibSSH2::RemoveProgress(TLibSSH2Progress *Progress)
{
    fProgressList.removeOne(Progress);
}

void TLibSSH2::Conectar()
{
    if (fPorta < 1 || fPorta > 65535)
        throw EOrvaErro(
            QStringLiteral(
                "A porta %1 do servidor \"%2\" não é válida: informe um número de 1 a 65535.")
                .arg(fPorta)
                .arg(QString::fromLocal8Bit(fHost)));
    SocketsIniciar();
    BibliotecaIniciar();

    addrinfo Dica{};
    Dica.ai_family = AF_UNSPEC;
    Dica.ai_socktype = SOCK_STREAM;
    addrinfo *Enderecos = nullptr;
    const QByteArray Porta = QByteArray::number(fPorta);
    const int Gai = ::getaddrinfo(fHost.constData(), Porta.constData(), &Dica, &Enderecos);
    if (Gai != 0 || !Enderecos)
        throw EOrvaErro(
            QStringLiteral("Não foi possível encontrar o servidor \"%1\" (%2). Verifique o nome "
                           "do servidor e a conexão com a internet.")
                .arg(QString::fromLocal8Bit(fHost), QString::fromLocal8Bit(gai_strerror(Gai))));
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> EnderecosGuarda(Enderecos, ::freeaddrinfo);

    // Non-blocking connect to each address in turn, waiting on the socket with the GUI served.
    bool SocketCriado = false;
    for (addrinfo *a = Enderecos; a && fSock < 0; a = a->ai_next) {
        qintptr s = SocketAbrir(a);
        if (s < 0)
            continue;
        SocketCriado = true;
        int Rc = ::connect(TSocket(s), a->ai_addr, int(a->ai_addrlen));
        if (Rc != 0 && ConexaoEmAndamento()) {
            QElapsedTimer Relogio;
            Relogio.start();
            while ((Rc = SocketEsperar(s, POLLOUT, EsperaMs)) == 0 &&
                   Relogio.elapsed() < ConexaoLimiteMs)
                EventosServir();
            int Erro = 0;
            socklen_t Tamanho = sizeof Erro;
            Rc = (Rc > 0 &&
                  ::getsockopt(TSocket(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&Erro),
                               &Tamanho) == 0 &&
                  Erro == 0)
                     ? 0
                     : -1;
        }
        if (Rc == 0)
            fSock = s;
        else
            SocketFechar(s);
    }
    if (fSock < 0)
        throw EOrvaErro(SocketCriado ? QStringLiteral("Could not connect")
                                     : QStringLiteral("Could not create the socket"));

    try {
        fSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
        if (!fSession)
            throw EOrvaErro(QStringLiteral("Could not initialize the session"));
        libssh2_session_set_blocking(fSession, 0);

        int Rc;
        while ((Rc = libssh2_session_handshake(fSession, libssh2_socket_t(fSock))) ==
               LIBSSH2_ERROR_EAGAIN)
            SocketAguardar();
        if (Rc != 0)
            throw EOrvaErro(QStringLiteral("Failure establishing SSH session: %1").arg(Rc));

        ChaveHostVerificar();
        Autenticar();
    } catch (...) {
        if (fSession) {
            libssh2_session_free(fSession);
            fSession = nullptr;
        }
        SocketFechar(fSock);
        throw;
    }
    fConectado = true;
}

void TLibSSH2::ChaveHostVerificar()
{
    const QString Arquivo = ConhecidosArquivo();
    const QString Host = QString::fromLocal8Bit(fHost);
    TConhecidosLista Lista{libssh2_knownhost_init(fSession)};
    if (!Lista.p)
        throw EOrvaErro(QStringLiteral("Cannot initialize known host list"));
    if (QFileInfo::exists(Arquivo) &&
        libssh2_knownhost_readfile(Lista.p, QFile::encodeName(Arquivo).constData(),
                                   LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
        throw EOrvaErro(
            QStringLiteral("O arquivo de servidores conhecidos \"%1\" não pôde ser lido: %2")
                .arg(Arquivo, ErroUltimo()));

    size_t Tamanho = 0;
    int Tipo = 0;
    const char *Chave = libssh2_session_hostkey(fSession, &Tamanho, &Tipo);
    if (!Chave)
        throw EOrvaErro(QStringLiteral("Cannot checkup known host"));

    const char *Hash = libssh2_hostkey_hash(fSession, LIBSSH2_HOSTKEY_HASH_SHA256);
    TChaveHost Info{Host, fPorta, ChaveTipoNome(Tipo),
                    QStringLiteral("SHA256:") + QString::fromLatin1(QByteArray(Hash, 32).toBase64(
                                                    QByteArray::OmitTrailingEquals))};

    // No key type in the mask: any recorded key of this host that differs counts as a change.
    libssh2_knownhost *Entrada = nullptr;
    const int Resultado = libssh2_knownhost_checkp(
        Lista.p, fHost.constData(), fPorta, Chave, Tamanho,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW, &Entrada);
    switch (Resultado) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        return;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
        throw EOrvaErro(
            QStringLiteral(
                "A chave de identificação do servidor \"%1\" (porta %2) mudou: a chave %3 %4 "
                "não é a registrada em \"%5\". A conexão foi recusada, pois outro computador "
                "pode estar se passando pelo servidor. Se a troca foi feita pelo responsável "
                "pelo servidor, remova a linha antiga desse arquivo e conecte novamente.")
                .arg(Host)
                .arg(fPorta)
                .arg(Info.Tipo, Info.ImpressaoDigital, Arquivo));
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        break;
    default:
        throw EOrvaErro(QStringLiteral("Cannot checkup known host"));
    }

    if (!fDecisao || !fDecisao(Info))
        throw EOrvaErro(
            QStringLiteral("A conexão com o servidor \"%1\" foi recusada: a chave de identificação "
                           "dele (%2 %3) não foi aceita.")
                .arg(Host, Info.Tipo, Info.ImpressaoDigital));

    // Append only the new line: the rest of the file stays as the user has it.
    const QByteArray Nome = fPorta == 22 ? fHost : "[" + fHost + "]:" + QByteArray::number(fPorta);
    libssh2_knownhost *Nova = nullptr;
    char Linha[16384];
    size_t LinhaTamanho = 0;
    if (libssh2_knownhost_addc(Lista.p, Nome.constData(), nullptr, Chave, Tamanho, nullptr, 0,
                               LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW |
                                   ChaveTipoConhecidos(Tipo),
                               &Nova) != 0 ||
        libssh2_knownhost_writeline(Lista.p, Nova, Linha, sizeof Linha, &LinhaTamanho,
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
        throw EOrvaErro(QStringLiteral("Não foi possível registrar a chave do servidor \"%1\": %2")
                            .arg(Host, ErroUltimo()));
    QDir().mkpath(QFileInfo(Arquivo).absolutePath());
    QFile f(Arquivo);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append))
        throw EOrvaErro(QStringLiteral("Não foi possível gravar a chave do servidor em \"%1\": %2")
                            .arg(Arquivo, f.errorString()));
    QByteArray Texto(Linha, int(LinhaTamanho));
    if (f.size() > 0) {
        f.seek(f.size() - 1);
        if (f.read(1) != "\n")
            Texto.prepend('\n');
    }
    if (f.write(Texto) != Texto.size() || !f.flush())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar a chave do servidor em \"%1\": %2")
                            .arg(Arquivo, f.errorString()));
}

void TLibSSH2::Autenticar()
{
    int Rc;
    if (!fPassword.isEmpty()) {
        while ((Rc = libssh2_userauth_password_ex(
                    fSession, fUser.constData(), unsigned(fUser.size()), fPassword.constData(),
                    unsigned(fPassword.size()), nullptr)) == LIBSSH2_ERROR_EAGAIN)
            SocketAguardar();
        if (Rc != 0) {
            SessaoEncerrar();
            throw EOrvaErro(QStringLiteral("Authentication by password failed."));
        }
    } else {
        while ((Rc = libssh2_userauth_publickey_fromfile_ex(
                    fSession, fUser.constData(), unsigned(fUser.size()), nullptr,
                    fPrivateKey.constData(), fPassword.constData())) == LIBSSH2_ERROR_EAGAIN)
            SocketAguardar();
        if (Rc != 0) {
            SessaoEncerrar();
            throw EOrvaErro(QStringLiteral("Authentication by public key failed"));
        }
    }
}

void TLibSSH2::SessaoEncerrar()
{
    if (fSession) {
        // Bounded: a dead peer must not keep the program from ending.
        QElapsedTimer Relogio;
        Relogio.start();
        while (libssh2_session_disconnect_ex(fSession, SSH_DISCONNECT_BY_APPLICATION,
                                             "Normal shutdown", "") == LIBSSH2_ERROR_EAGAIN &&
               Relogio.elapsed() < 2000)
            SocketAguardar();
        while (libssh2_session_free(fSession) == LIBSSH2_ERROR_EAGAIN && Relogio.elapsed() < 2000)
            SocketAguardar();
        fSession = nullptr;
    }
    SocketFechar(fSock);
    fConectado = false;
}

void TLibSSH2::Desconectar()
{
    if (fConectado)
        SessaoEncerrar();
}

namespace {

// Frees the channel on every path; freeing may itself have to wait for the socket.
class TCanal
{
public:
    TCanal(LIBSSH2_CHANNEL *Canal, std::function<void()> Aguardar)
        : p(Canal), fAguardar(std::move(Aguardar))
    {
    }
    ~TCanal() { Liberar(); }
    void Liberar()
    {
        if (!p)
            return;
        QElapsedTimer Relogio;
        Relogio.start();
        while (libssh2_channel_free(p) == LIBSSH2_ERROR_EAGAIN && Relogio.elapsed() < 5000)
            fAguardar();
        p = nullptr;
    }
    LIBSSH2_CHANNEL *p;

private:
    std::function<void()> fAguardar;
};

// Blocks of a copy handed to a helper thread: the digest of an upload, the file writes of a
// download. The GUI thread meanwhile does libssh2's work, so a second core takes the rest.
// A few blocks in turn keep memory constant.
class TBlocosFila
{
public:
    static constexpr int Quantidade = 4;
    // Runs on the helper thread; false stops the queue (a failed write).
    using TConsumidor = std::function<bool(const char *, qint64)>;

    explicit TBlocosFila(TConsumidor Consumidor) : fConsumidor(std::move(Consumidor))
    {
        for (auto &b : fBlocos)
            b.reset(new char[BlocoArquivo]);
        if (fConsumidor)
            fThread = std::thread([this] { Consumir(); });
    }
    ~TBlocosFila() { Terminar(); }

    // The block to fill next; waits while the helper still needs it. Null once it failed.
    char *Proximo()
    {
        if (fConsumidor) {
            std::unique_lock<std::mutex> l(fTrava);
            fLivre.wait(l, [this] { return fFalhou || fFeitos + Quantidade > fPostos; });
            if (fFalhou)
                return nullptr;
        }
        return fBlocos[fPostos % Quantidade].get();
    }
    // The block given by Proximo() holds n bytes.
    void Postar(qint64 n)
    {
        if (!fConsumidor) {
            ++fPostos;
            return;
        }
        {
            std::lock_guard<std::mutex> l(fTrava);
            fTamanhos[fPostos % Quantidade] = n;
            ++fPostos;
        }
        fPronto.notify_one();
    }
    // Waits for every posted block; false when the helper failed.
    bool Terminar()
    {
        if (fThread.joinable()) {
            {
                std::lock_guard<std::mutex> l(fTrava);
                fFim = true;
            }
            fPronto.notify_one();
            fThread.join();
        }
        return !fFalhou;
    }

private:
    void Consumir()
    {
        for (;;) {
            qint64 i, n;
            {
                std::unique_lock<std::mutex> l(fTrava);
                fPronto.wait(l, [this] { return fFim || fFeitos < fPostos; });
                if (fFeitos == fPostos)
                    return;
                i = fFeitos;
                n = fTamanhos[i % Quantidade];
            }
            const bool Ok = fConsumidor(fBlocos[i % Quantidade].get(), n);
            {
                std::lock_guard<std::mutex> l(fTrava);
                ++fFeitos;
                fFalhou = fFalhou || !Ok;
            }
            fLivre.notify_one();
            if (!Ok)
                return;
        }
    }

    TConsumidor fConsumidor;
    std::unique_ptr<char[]> fBlocos[Quantidade];
    qint64 fTamanhos[Quantidade] = {};
    std::thread fThread;
    std::mutex fTrava;
    std::condition_variable fPronto, fLivre;
    qint64 fPostos = 0, fFeitos = 0;
    bool fFim = false, fFalhou = false;
};

} // namespace

QByteArray TLibSSH2::Executar(const QByteArray &Comando, int &ExitCode, qint64 &ByteCount)
{
    const auto Aguardar = [this] { SocketAguardar(); };
    LIBSSH2_CHANNEL *c;
    while (!(c = libssh2_channel_open_session(fSession)) &&
           libssh2_session_last_errno(fSession) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    if (!c)
        throw EOrvaErro(QStringLiteral("Error getting channel"));
    TCanal Canal(c, Aguardar);

    // Standard error is not wanted; discarding it keeps it from filling the channel window.
    libssh2_channel_handle_extended_data2(c, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);

    int Rc;
    while ((Rc = libssh2_channel_process_startup(c, "exec", 4, Comando.constData(),
                                                 unsigned(Comando.size()))) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Erro ao executar o comando"));

    QByteArray Resultado;
    ByteCount = 0;
    char Buffer[32768];
    for (;;) {
        const ssize_t n = libssh2_channel_read(c, Buffer, sizeof Buffer);
        if (n > 0) {
            Resultado.append(Buffer, int(n));
            ByteCount += n;
            EventosServir();
        } else if (n == LIBSSH2_ERROR_EAGAIN) {
            SocketAguardar();
        } else {
            break;
        }
    }

    ExitCode = 127;
    while ((Rc = libssh2_channel_close(c)) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    QByteArray Sinal;
    if (Rc == 0) {
        // The exit status and signal arrive with the close: wait for it so both are known.
        while (libssh2_channel_wait_closed(c) == LIBSSH2_ERROR_EAGAIN)
            SocketAguardar();
        ExitCode = libssh2_channel_get_exit_status(c);
        char *Nome = nullptr;
        size_t NomeTamanho = 0;
        libssh2_channel_get_exit_signal(c, &Nome, &NomeTamanho, nullptr, nullptr, nullptr, nullptr);
        if (Nome) {
            Sinal = QByteArray(Nome, int(NomeTamanho));
            libssh2_free(fSession, Nome);
        }
    }
    Canal.Liberar();
    if (!Sinal.isEmpty())
        throw EOrvaErro(QStringLiteral("Got signal: ") + QString::fromLocal8Bit(Sinal));
    return Resultado;
}

void TLibSSH2::SCPSend(const QString &ArquivoNome, const QString &CaminhoDestino,
                       QByteArray *Sha512Hex)
{
    QFile Arquivo(ArquivoNome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                            .arg(ArquivoNome, Arquivo.errorString()));
    const qint64 Total = Arquivo.size();

    const QByteArray Destino = CaminhoDestino.toLocal8Bit();
    LIBSSH2_CHANNEL *c;
    while (!(c = libssh2_scp_send64(fSession, Destino.constData(), fArquivoPermissao & 0777, Total,
                                    0, 0)) &&
           libssh2_session_last_errno(fSession) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    if (!c) {
        const QString Mensagem = ErroUltimo();
        SessaoEncerrar();
        throw EOrvaErro(Mensagem);
    }
    TCanal Canal(c, [this] { SocketAguardar(); });

    std::unique_ptr<TSha512> Resumo(Sha512Hex ? new TSha512 : nullptr);
    TBlocosFila Blocos(Resumo ? TBlocosFila::TConsumidor([&Resumo](const char *d, qint64 n) {
        Resumo->Atualizar(d, n);
        return true;
    })
                              : TBlocosFila::TConsumidor());
    qint64 Enviado = 0;
    fProgresso.start();
    while (Enviado < Total) {
        char *Buffer = Blocos.Proximo();
        const qint64 Lidos = Arquivo.read(Buffer, qMin(BlocoArquivo, Total - Enviado));
        if (Lidos <= 0)
            throw EOrvaErro(
                QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                    .arg(ArquivoNome, Lidos < 0
                                          ? Arquivo.errorString()
                                          : QStringLiteral("o arquivo diminuiu durante o envio")));
        Blocos.Postar(Lidos);
        const char *p = Buffer;
        qint64 Pendente = Lidos;
        while (Pendente > 0) {
            const ssize_t r = libssh2_channel_write(c, p, size_t(Pendente));
            if (r == LIBSSH2_ERROR_EAGAIN) {
                SocketAguardar();
                continue;
            }
            if (r < 0)
                throw EOrvaErro(QStringLiteral("ERROR %1 total %2/%3 prev 0")
                                    .arg(r)
                                    .arg(Enviado)
                                    .arg(Pendente));
            p += r;
            Pendente -= r;
            Enviado += r;
            EventosServir();
            ProgressoNotificar(Enviado, Total, false);
        }
    }

    int Rc;
    while ((Rc = libssh2_channel_send_eof(c)) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    while ((Rc = libssh2_channel_wait_eof(c)) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    while ((Rc = libssh2_channel_wait_closed(c)) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    Canal.Liberar();
    Blocos.Terminar();
    if (Resumo)
        *Sha512Hex = Resumo->Hex();
    ProgressoNotificar(Total, Total, true);
}

void TLibSSH2::SCPGet(const QString &ArquivoNome, const QString &DestinoNome)
{
    const QByteArray Origem = ArquivoNome.toLocal8Bit();
    libssh2_struct_stat Info{};
    LIBSSH2_CHANNEL *c;
    while (!(c = libssh2_scp_recv2(fSession, Origem.constData(), &Info)) &&
           libssh2_session_last_errno(fSession) == LIBSSH2_ERROR_EAGAIN)
        SocketAguardar();
    if (!c)
        throw EOrvaErro(ErroUltimo());
    TCanal Canal(c, [this] { SocketAguardar(); });

    QFile Arquivo(DestinoNome);
    if (!Arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EOrvaErro(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                            .arg(DestinoNome, Arquivo.errorString()));
    const auto GravacaoErro = [&] {
        return EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                             .arg(DestinoNome, Arquivo.errorString()));
    };
    try {
        const qint64 Total = Info.st_size;
        qint64 Recebido = 0;
        // Written here, not on a helper thread: with both cores busy with the ciphers a third
        // thread did not make the copy faster.
        std::unique_ptr<char[]> Buffer(new char[BlocoArquivo]);
        fProgresso.start();
        while (Recebido < Total) {
            const ssize_t n =
                libssh2_channel_read(c, Buffer.get(), size_t(qMin(BlocoArquivo, Total - Recebido)));
            if (n == LIBSSH2_ERROR_EAGAIN) {
                SocketAguardar();
                continue;
            }
            if (n <= 0)
                throw EOrvaErro(
                    QStringLiteral(
                        "O arquivo \"%1\" do servidor chegou incompleto: %2 de %3 bytes.")
                        .arg(ArquivoNome)
                        .arg(Recebido)
                        .arg(Total));
            if (Arquivo.write(Buffer.get(), n) != n)
                throw GravacaoErro();
            Recebido += n;
            EventosServir();
            ProgressoNotificar(Recebido, Total, false);
        }
        // scp follows the data with one status byte; a file that failed to read on the server
        // is padded with zeros and followed by an error instead.
        char Estado = 0;
        ssize_t n;
        while ((n = libssh2_channel_read(c, &Estado, 1)) == LIBSSH2_ERROR_EAGAIN)
            SocketAguardar();
        if (n == 1 && Estado != 0) {
            char Mensagem[1024];
            ssize_t m = 0, k;
            while (m < ssize_t(sizeof Mensagem) &&
                   ((k = libssh2_channel_read(c, Mensagem + m, 1)) == 1 ||
                    k == LIBSSH2_ERROR_EAGAIN)) {
                if (k == LIBSSH2_ERROR_EAGAIN)
                    SocketAguardar();
                else if (Mensagem[m++] == '\n')
                    break;
            }
            throw EOrvaErro(
                QStringLiteral("O arquivo \"%1\" do servidor não foi copiado por inteiro: %2")
                    .arg(ArquivoNome, QString::fromLocal8Bit(Mensagem, int(m)).trimmed()));
        }
        if (!Arquivo.flush())
            throw GravacaoErro();
        Arquivo.close();
        Canal.Liberar();
        ProgressoNotificar(Total, Total, true);
    } catch (...) {
        Arquivo.close();
        Arquivo.remove();
        throw;
    }
}
