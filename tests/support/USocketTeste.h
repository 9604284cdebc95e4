#pragma once

// The socket calls that differ between POSIX and Winsock, for the tests and the test proxy
// (no Qt: the proxy is a plain program). Everything else is the same BSD call on both.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
using TSocket = SOCKET;
inline constexpr TSocket SocketNenhum = INVALID_SOCKET;
inline constexpr int SocketFimEnvio = SD_SEND;
inline constexpr int SocketFimAmbos = SD_BOTH;
inline constexpr int SocketBloquearia = WSAEWOULDBLOCK;
inline constexpr int SocketInterrompido = WSAEINTR;

// Winsock answers nothing before WSAStartup; once a process is enough, it ends with it.
inline bool SocketsIniciar()
{
    static const bool Iniciado = [] {
        WSADATA Dados;
        return WSAStartup(MAKEWORD(2, 2), &Dados) == 0;
    }();
    return Iniciado;
}

inline int SocketErro()
{
    return WSAGetLastError();
}

inline void SocketFechar(TSocket s)
{
    ::closesocket(s);
}

inline void SocketNaoBloquear(TSocket s)
{
    u_long Sim = 1;
    ::ioctlsocket(s, FIONBIO, &Sim);
}

inline long long SocketReceber(TSocket s, char *Dados, size_t Tamanho)
{
    return ::recv(s, Dados, static_cast<int>(Tamanho), 0);
}

// Winsock raises no signal for a closed peer.
inline long long SocketEnviar(TSocket s, const char *Dados, size_t Tamanho)
{
    return ::send(s, Dados, static_cast<int>(Tamanho), 0);
}

inline int SocketsEsperar(pollfd *Fds, size_t Quantos, int Ms)
{
    return ::WSAPoll(Fds, static_cast<ULONG>(Quantos), Ms);
}
#else
using TSocket = int;
inline constexpr TSocket SocketNenhum = -1;
inline constexpr int SocketFimEnvio = SHUT_WR;
inline constexpr int SocketFimAmbos = SHUT_RDWR;
inline constexpr int SocketBloquearia = EAGAIN;
inline constexpr int SocketInterrompido = EINTR;

inline bool SocketsIniciar()
{
    return true;
}

inline int SocketErro()
{
    return errno;
}

inline void SocketFechar(TSocket s)
{
    ::close(s);
}

inline void SocketNaoBloquear(TSocket s)
{
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
}

inline long long SocketReceber(TSocket s, char *Dados, size_t Tamanho)
{
    return ::recv(s, Dados, Tamanho, 0);
}

// A peer that closed must fail the call, not kill the process with SIGPIPE.
inline long long SocketEnviar(TSocket s, const char *Dados, size_t Tamanho)
{
    return ::send(s, Dados, Tamanho, MSG_NOSIGNAL);
}

inline int SocketsEsperar(pollfd *Fds, size_t Quantos, int Ms)
{
    return ::poll(Fds, Quantos, Ms);
}
#endif

inline sockaddr_in SocketLoopback(int Porta)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(Porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
