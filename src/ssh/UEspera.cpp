#include "UEspera.h"

#include "UErro.h"
#include "UEstado.h"
#include "USocket.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Short enough that the GUI never stalls noticeably and "Cancelar" is felt at once, long enough
// not to spin.
constexpr int EsperaMs = 20;
constexpr int EventosMs = 20;
// Time spent away from the socket (a dialog, the user on a page) is no silence of the server.
constexpr qint64 ForaMs = 1000;

} // namespace

TEspera::TEspera(const QByteArray &Host) : fHost(Host), fLimiteMs(30000)
{
    fSilencio.start();
}

void TEspera::LimiteDefinir(int Segundos)
{
    fLimiteMs = qint64(Segundos) * 1000;
}

void TEspera::Iniciar(const QString &Etapa)
{
    fEtapa = Etapa;
    fSilencio.restart();
    fFora.invalidate();
}

LIBSSH2_SESSION *TEspera::SessaoCriar()
{
    fSessao = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (!fSessao)
        return nullptr;
    libssh2_session_callback_set(fSessao, LIBSSH2_CALLBACK_RECV,
                                 reinterpret_cast<void *>(&TEspera::Receber));
    libssh2_session_callback_set(fSessao, LIBSSH2_CALLBACK_SEND,
                                 reinterpret_cast<void *>(&TEspera::Enviar));
    libssh2_session_set_blocking(fSessao, 0);
    return fSessao;
}

void TEspera::KeepaliveAtivar()
{
    // libssh2 sends one at most every two seconds; when is decided in KeepaliveEnviar.
    libssh2_keepalive_config(fSessao, 1, 2);
    fKeepalive = true;
}

bool TEspera::Aguardar(int Eventos)
{
    VoltaIniciar();
    return VoltaConcluir(Eventos) > 0;
}

void TEspera::Aguardar()
{
    VoltaIniciar();
    KeepaliveEnviar();
    VoltaConcluir(Direcoes());
}

void TEspera::EventosServir()
{
    if (QCoreApplication::instance() && (!fEventos.isValid() || fEventos.elapsed() >= EventosMs)) {
        fEventos.start();
        QCoreApplication::processEvents();
        if (fEventos.elapsed() > ForaMs) // a dialog was open: the server was not listened to
            fSilencio.restart();
        fEventos.start();
    }
    CancelamentoConferir();
}

int TEspera::Direcoes() const
{
    const int d = fSessao ? libssh2_session_block_directions(fSessao) : 0;
    return ((d & LIBSSH2_SESSION_BLOCK_INBOUND) ? TSocket::Leitura : 0) |
           ((d & LIBSSH2_SESSION_BLOCK_OUTBOUND) ? TSocket::Escrita : 0);
}

void TEspera::VoltaIniciar()
{
    CancelamentoConferir();
    if (fFora.isValid() && fFora.elapsed() > ForaMs)
        fSilencio.restart();
    ChegadaConferir();
}

int TEspera::VoltaConcluir(int Eventos)
{
    int Pronto = 0;
    if (Eventos)
        Pronto = TSocket::Esperar(fSock, Eventos, EsperaMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ChegadaConferir();
    EventosServir();
    if (Pronto <= 0 && fSilencio.elapsed() >= fLimiteMs) {
        Cortar();
        throw EOrvaErro(Mensagem(), TCausa::ConexaoPerdida);
    }
    fFora.start();
    return Pronto;
}

// A stop ends the program: the session is not used again, so nothing is waited for on the way out.
bool TEspera::Parada() const
{
    return fSinal ? fSinal->load() : TEstado::CancelamentoPedido();
}

void TEspera::CancelamentoConferir()
{
    if (Parada()) {
        Cortar();
        throw EOrvaCancelado();
    }
}

void TEspera::ChegadaConferir()
{
    if (fRecebidos != fVistos) {
        fVistos = fRecebidos;
        fSilencio.restart();
    }
}

// Only after a third of the limit in silence: a transfer keeps the server talking by itself.
void TEspera::KeepaliveEnviar()
{
    if (!fKeepalive || fCortado || fSilencio.elapsed() < qMax<qint64>(1000, fLimiteMs / 3))
        return;
    // A packet half sent must be finished before any other may go, and the probe must go out whole.
    if ((libssh2_session_block_directions(fSessao) & LIBSSH2_SESSION_BLOCK_OUTBOUND) ||
        TSocket::Esperar(fSock, TSocket::Escrita, 0) <= 0)
        return;
    int Proxima = 0;
    libssh2_keepalive_send(fSessao, &Proxima);
}

bool TEspera::LimpezaAguardar(const QElapsedTimer &Relogio, int &Vezes) noexcept
{
    if (!fCortado && (Parada() || Relogio.elapsed() >= fLimiteMs))
        Cortar();
    if (fCortado)
        return ++Vezes < 3; // with the socket calls failing libssh2 finishes in a call or two
    const int Eventos = Direcoes();
    if (Eventos)
        TSocket::Esperar(fSock, Eventos, EsperaMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

QString TEspera::Mensagem() const
{
    return QStringLiteral("O servidor \"%1\" não respondeu por %2 segundos %3. Verifique a conexão "
                          "com a internet e tente de novo; se a conexão for lenta (via satélite, "
                          "por exemplo), o suporte pode aumentar o TempoLimiteConexao.")
        .arg(QString::fromLocal8Bit(fHost))
        .arg(fLimiteMs / 1000)
        .arg(fEtapa);
}

ssize_t TEspera::Receber(libssh2_socket_t Sock, void *Dados, size_t Tamanho, int Flags,
                         void **Abstrato)
{
    auto *e = static_cast<TEspera *>(*Abstrato);
    if (e->fCortado)
        return -EIO;
    const qint64 n = TSocket::Receber(qintptr(Sock), Dados, Tamanho, Flags);
    if (n > 0)
        e->fRecebidos += n;
    else if (Tamanho > 0 && n != -EAGAIN)
        e->fFechado = true;
    return ssize_t(n);
}

ssize_t TEspera::Enviar(libssh2_socket_t Sock, const void *Dados, size_t Tamanho, int Flags,
                        void **Abstrato)
{
    if (static_cast<TEspera *>(*Abstrato)->fCortado)
        return -EIO;
    return ssize_t(TSocket::Enviar(qintptr(Sock), Dados, Tamanho, Flags));
}
