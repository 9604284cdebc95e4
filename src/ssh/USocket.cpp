/*
 * Opens TCP connections with non-blocking sockets and wraps waiting, recv and send so that Winsock
 * and POSIX look the same. Conectar starts the platform, resolves the host to a list of addresses
 * and tries each one in turn. Tentar starts the connect and calls the caller's Aguardar until the
 * socket is writable, then reads SO_ERROR to see whether the connect worked. Receber and Enviar
 * turn results into byte counts or negative errno values. Fechar takes the handle by reference and
 * sets it to -1, so closing it twice does no harm.
 */
#include "USocket.h"

#include "UErro.h"

#include <QString>

#include <cerrno>
#include <memory>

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

// The calls that differ between Winsock and POSIX, all in this one block.
#ifdef Q_OS_WIN
void Iniciar()
{
    // The static lambda runs WSAStartup once per process and keeps its return code, so a failed
    // start throws on every later call.
    static const int Rc = [] {
        WSADATA Dados;
        return WSAStartup(MAKEWORD(2, 2), &Dados);
    }();
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Winsock initialization failed"));
}

qintptr Abrir(const addrinfo *a)
{
    const SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET)
        return -1;
    // FIONBIO set to 1 makes connect return WSAEWOULDBLOCK instead of waiting.
    u_long Sim = 1;
    ::ioctlsocket(s, FIONBIO, &Sim);
    return qintptr(s);
}

// 0 connected, 1 under way, -1 refused.
int ConexaoIniciar(qintptr Sock, const addrinfo *a)
{
    if (::connect(SOCKET(Sock), a->ai_addr, int(a->ai_addrlen)) == 0)
        return 0;
    // Any other error means this address refused; Tentar closes the socket and Conectar moves to
    // the next address.
    return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

bool ConexaoConcluida(qintptr Sock)
{
    int Erro = 0;
    int Tamanho = sizeof Erro;
    return ::getsockopt(SOCKET(Sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&Erro),
                        &Tamanho) == 0 &&
           Erro == 0;
}

// select, not WSAPoll: older WSAPoll never reports a refused connect.
int Esperar(qintptr Sock, int Eventos, int Ms)
{
    fd_set Ler, Escrever, Falhas;
    FD_ZERO(&Ler);
    FD_ZERO(&Escrever);
    FD_ZERO(&Falhas);
    // The socket is always in the exception set because Winsock reports a failed non-blocking
    // connect there, not as writable; select then returns more than 0 and Tentar reads SO_ERROR.
    FD_SET(SOCKET(Sock), &Falhas);
    if (Eventos & TSocket::Leitura)
        FD_SET(SOCKET(Sock), &Ler);
    if (Eventos & TSocket::Escrita)
        FD_SET(SOCKET(Sock), &Escrever);
    // For example, Ms 1500 gives 1 s and 500000 µs.
    timeval Prazo{Ms / 1000, (Ms % 1000) * 1000};
    return ::select(0, &Ler, &Escrever, &Falhas, &Prazo);
}

qint64 Resultado(int n)
{
    if (n >= 0)
        return n;
    const int Erro = WSAGetLastError();
    // Winsock codes are not errno values, so every error other than would-block or interrupted
    // becomes -EIO.
    return (Erro == WSAEWOULDBLOCK || Erro == WSAEINTR) ? -EAGAIN : -EIO;
}

qint64 Receber(qintptr Sock, void *Dados, size_t Tamanho, int Flags)
{
    return Resultado(::recv(SOCKET(Sock), static_cast<char *>(Dados), int(Tamanho), Flags));
}

qint64 Enviar(qintptr Sock, const void *Dados, size_t Tamanho, int Flags)
{
    return Resultado(::send(SOCKET(Sock), static_cast<const char *>(Dados), int(Tamanho), Flags));
}

void Fechar(qintptr Sock)
{
    ::closesocket(SOCKET(Sock));
}

QString ResolucaoErro(int Rc)
{
    return QString::fromLocal8Bit(gai_strerrorA(Rc));
}
#else
void Iniciar() {}

qintptr Abrir(const addrinfo *a)
{
    const int s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0)
        return -1;
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    return s;
}

int ConexaoIniciar(qintptr Sock, const addrinfo *a)
{
    if (::connect(int(Sock), a->ai_addr, a->ai_addrlen) == 0)
        return 0;
    return errno == EINPROGRESS ? 1 : -1;
}

bool ConexaoConcluida(qintptr Sock)
{
    int Erro = 0;
    socklen_t Tamanho = sizeof Erro;
    return ::getsockopt(int(Sock), SOL_SOCKET, SO_ERROR, &Erro, &Tamanho) == 0 && Erro == 0;
}

int Esperar(qintptr Sock, int Eventos, int Ms)
{
    pollfd p{};
    p.fd = int(Sock);
    p.events = short(((Eventos & TSocket::Leitura) ? POLLIN : 0) |
                     ((Eventos & TSocket::Escrita) ? POLLOUT : 0));
    const int Rc = ::poll(&p, 1, Ms);
    // An interrupted poll counts as "nothing yet", so the caller just waits again.
    return (Rc < 0 && errno == EINTR) ? 0 : Rc;
}

qint64 Resultado(ssize_t n)
{
    if (n >= 0)
        return n;
    // EINTR also maps to -EAGAIN, so the caller retries instead of failing.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -EAGAIN : -errno;
}

qint64 Receber(qintptr Sock, void *Dados, size_t Tamanho, int Flags)
{
    return Resultado(::recv(int(Sock), Dados, Tamanho, Flags));
}

qint64 Enviar(qintptr Sock, const void *Dados, size_t Tamanho, int Flags)
{
#ifdef MSG_NOSIGNAL
    Flags |= MSG_NOSIGNAL; // a peer gone must be an error, not a signal that ends the program
#endif
    return Resultado(::send(int(Sock), Dados, Tamanho, Flags));
}

void Fechar(qintptr Sock)
{
    ::close(int(Sock));
}

QString ResolucaoErro(int Rc)
{
    return QString::fromLocal8Bit(gai_strerror(Rc));
}
#endif

using TEnderecos = std::unique_ptr<addrinfo, void (*)(addrinfo *)>;

TEnderecos Resolver(const QByteArray &Host, int Porta)
{
    addrinfo Dica{};
    Dica.ai_family = AF_UNSPEC;
    Dica.ai_socktype = SOCK_STREAM;
    addrinfo *Enderecos = nullptr;
    const int Rc =
        ::getaddrinfo(Host.constData(), QByteArray::number(Porta).constData(), &Dica, &Enderecos);
    if (Rc != 0 || !Enderecos)
        throw EOrvaErro(
            QStringLiteral("Não foi possível encontrar o servidor \"%1\" (%2). Verifique o nome "
                           "do servidor e a conexão com a internet.")
                .arg(QString::fromLocal8Bit(Host), ResolucaoErro(Rc)),
            TCausa::ServidorInacessivel);
    // The deleter frees the whole address list when Enderecos leaves Conectar, whether it returns
    // or throws.
    return TEnderecos(Enderecos, [](addrinfo *a) { ::freeaddrinfo(a); });
}

// One address: the connected socket, or -1 when it refused.
qintptr Tentar(const addrinfo *a, qintptr s, const TSocket::TConexaoAguardar &Aguardar)
{
    int Rc = ConexaoIniciar(s, a);
    try {
        // While the connect is under way, a false from Aguardar means the socket is not writable
        // yet and the loop waits again; once it is writable, SO_ERROR decides between 0 and -1.
        while (Rc == 1)
            if (Aguardar(s))
                Rc = ConexaoConcluida(s) ? 0 : -1;
    } catch (...) {
        // If Aguardar throws, for example on a stop, this socket is closed before the exception
        // moves on, so the handle does not leak.
        Fechar(s);
        throw;
    }
    if (Rc == 0)
        return s;
    Fechar(s);
    return -1;
}

} // namespace

namespace TSocket {

qintptr Conectar(const QByteArray &Host, int Porta, const TConexaoAguardar &Aguardar)
{
    Iniciar();
    const TEnderecos Enderecos = Resolver(Host, Porta);
    // Criado picks the message: no socket could be made for any address, or sockets were made but
    // every address refused.
    bool Criado = false;
    for (const addrinfo *a = Enderecos.get(); a; a = a->ai_next) {
        const qintptr s = Abrir(a);
        if (s < 0)
            continue;
        Criado = true;
        if (Tentar(a, s, Aguardar) >= 0)
            return s;
    }
    throw EOrvaErro(Criado ? QStringLiteral("Could not connect")
                           : QStringLiteral("Could not create the socket"),
                    TCausa::ServidorInacessivel);
}

int Esperar(qintptr Sock, int Eventos, int Ms)
{
    return ::Esperar(Sock, Eventos, Ms);
}

qint64 Receber(qintptr Sock, void *Dados, size_t Tamanho, int Flags)
{
    return ::Receber(Sock, Dados, Tamanho, Flags);
}

qint64 Enviar(qintptr Sock, const void *Dados, size_t Tamanho, int Flags)
{
    return ::Enviar(Sock, Dados, Tamanho, Flags);
}

void Fechar(qintptr &Sock)
{
    // A negative handle means there is no socket, so only a real one is closed.
    if (Sock >= 0)
        ::Fechar(Sock);
    Sock = -1;
}

} // namespace TSocket
