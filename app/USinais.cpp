/*
 * Turns SIGINT and SIGTERM into a stop request. On POSIX, the handler only writes one byte to a
 * pipe, and a QSocketNotifier on the read end calls TEstado::CancelamentoPedir in the event loop.
 * On Windows, a console control handler queues the same call. The constructor installs the
 * handlers and the destructor removes them.
 */
#include "USinais.h"

#include "UEstado.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The console's control events arrive on a thread of their own: the stop is queued to the main
// thread's event loop, and the event counts as handled so the process is not ended at once.
BOOL WINAPI Controle(DWORD)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { TEstado::CancelamentoPedir(); }, Qt::QueuedConnection);
    return TRUE;
}

void Instalar(bool Ligar)
{
    SetConsoleCtrlHandler(Controle, Ligar ? TRUE : FALSE);
}
#else
int Tubo[2] = {-1, -1};
// These hold the previous actions so the destructor can restore them.
struct sigaction Anteriores[2];

void Sinal(int)
{
    const char Byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(Tubo[1], &Byte, 1);
}

void Instalar(bool Ligar)
{
    const int Sinais[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i) {
        if (Ligar) {
            struct sigaction Acao = {};
            Acao.sa_handler = Sinal;
            sigemptyset(&Acao.sa_mask);
            // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
            Acao.sa_flags = SA_RESTART;
            sigaction(Sinais[i], &Acao, &Anteriores[i]);
        } else {
            sigaction(Sinais[i], &Anteriores[i], nullptr);
        }
    }
}
#endif

} // namespace

TSinais::TSinais()
{
#ifndef Q_OS_WIN
    if (::pipe(Tubo) == 0) {
        for (const int Ponta : Tubo)
            ::fcntl(Ponta, F_SETFD, FD_CLOEXEC);
        ::fcntl(Tubo[1], F_SETFL, O_NONBLOCK);
        auto *Aviso = new QSocketNotifier(Tubo[0], QSocketNotifier::Read, this);
        connect(Aviso, &QSocketNotifier::activated, this, [] {
            char Bytes[16];
            // This drains up to 16 bytes, so several signals that pile up cause a single wake-up.
            [[maybe_unused]] const ssize_t n = ::read(Tubo[0], Bytes, sizeof Bytes);
            TEstado::CancelamentoPedir();
        });
    }
#endif
    Instalar(true);
}

TSinais::~TSinais()
{
    // The handlers are restored before the pipe is closed, so a later signal never writes to a
    // closed descriptor.
    Instalar(false);
#ifndef Q_OS_WIN
    qDeleteAll(findChildren<QSocketNotifier *>());
    for (int &Ponta : Tubo) {
        if (Ponta >= 0)
            ::close(Ponta);
        Ponta = -1;
    }
#endif
}
