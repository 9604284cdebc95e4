#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <functional>

// The TCP side of the SSH client. A socket is a qintptr (SOCKET on Windows), -1 when there is none.
namespace TSocket {

enum TEvento
{
    Leitura = 1,
    Escrita = 2
};

// Called while a connect is under way; waits one short turn for the socket to become writable
// and says whether it did. May throw to end the attempt (a stop, a dead link).
using TConexaoAguardar = std::function<bool(qintptr Sock)>;

// Resolves Host and connects, non-blocking, to the first of its addresses that accepts.
// Returns the connected, non-blocking socket; raises EOrvaErro when none accepts.
qintptr Conectar(const QByteArray &Host, int Porta, const TConexaoAguardar &Aguardar);

// Waits at most Ms for the events (TEvento bits): > 0 ready or failed, 0 nothing yet.
int Esperar(qintptr Sock, int Eventos, int Ms);

// recv and send in the form libssh2 expects: the byte count, or a negative errno value,
// -EAGAIN when the call would block.
qint64 Receber(qintptr Sock, void *Dados, size_t Tamanho, int Flags);
qint64 Enviar(qintptr Sock, const void *Dados, size_t Tamanho, int Flags);

void Fechar(qintptr &Sock);

} // namespace TSocket
