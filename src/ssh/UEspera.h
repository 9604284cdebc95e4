#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>

#include <libssh2.h>

// The waits of one SSH connection. Each turn blocks on the socket for at most a few milliseconds
// in the directions libssh2 reports, serves the GUI's events, honours a stop (EOrvaCancelado) and
// raises EOrvaErro once nothing came from the server for the limit. Keepalives that ask for an
// answer keep a silent but live server (a long sha512sum) talking.
class TEspera final
{
public:
    explicit TEspera(const QByteArray &Host);
    TEspera(const TEspera &) = delete;
    TEspera &operator=(const TEspera &) = delete;

    void LimiteDefinir(int Segundos);
    int Limite() const { return int(fLimiteMs / 1000); }

    // What the client is doing, for the dead-link message ("durante o envio de ...").
    void EtapaDefinir(const QString &Etapa) { fEtapa = Etapa; }
    // A fresh start: the silence is counted from now.
    void Iniciar(const QString &Etapa);
    // Something came from the server outside libssh2 (a connect accepted).
    void Chegou() { fSilencio.restart(); }

    void SocketDefinir(qintptr Sock) { fSock = Sock; }
    // A non-blocking session whose socket calls go through this object; null when out of memory.
    LIBSSH2_SESSION *SessaoCriar();
    void SessaoEsquecer()
    {
        fSessao = nullptr;
        fKeepalive = false;
    }
    // Once authenticated: keepalives may go out.
    void KeepaliveAtivar();

    // One turn on the given socket events (before there is a session); true when ready.
    bool Aguardar(int Eventos);
    // One turn in the directions libssh2 is blocked in.
    void Aguardar();
    // Between blocks of a transfer that did not have to wait: the GUI and "Cancelar" still served.
    void EventosServir();

    // Repeats a libssh2 call while it would block, waiting in between; returns its last result.
    template <typename F> auto Repetir(F &&Chamada)
    {
        for (;;) {
            const auto r = Chamada();
            if (!Bloqueou(r))
                return r;
            Aguardar();
        }
    }

    // For cleanup paths: the same loop, never throwing, serving no events and bounded: cut at
    // once after a stop or a dead link, otherwise after the limit.
    template <typename F> void Limpar(F &&Chamada) noexcept
    {
        QElapsedTimer Relogio;
        Relogio.start();
        for (int Vezes = 0; Chamada() == LIBSSH2_ERROR_EAGAIN;)
            if (!LimpezaAguardar(Relogio, Vezes))
                return;
    }

    // From now on every socket call of the session fails at once: it can only be freed.
    void Cortar() { fCortado = true; }
    // A flag another thread may raise, in place of the run's stop (TEstado): the session's next
    // turn then ends as after a stop.
    void SinalDefinir(const std::atomic<bool> *Sinal) { fSinal = Sinal; }
    bool Cortado() const { return fCortado; }
    // The server closed the link, or the socket failed: libssh2 may report it as something
    // else (a channel that did not start).
    bool Fechado() const { return fFechado; }

private:
    static bool Bloqueou(qint64 r) { return r == LIBSSH2_ERROR_EAGAIN; }
    template <typename T> bool Bloqueou(T *p) const
    {
        return !p && libssh2_session_last_errno(fSessao) == LIBSSH2_ERROR_EAGAIN;
    }
    int Direcoes() const;
    void VoltaIniciar();
    int VoltaConcluir(int Eventos);
    bool Parada() const;
    void CancelamentoConferir();
    void ChegadaConferir();
    void KeepaliveEnviar();
    bool LimpezaAguardar(const QElapsedTimer &Relogio, int &Vezes) noexcept;
    QString Mensagem() const;

    static ssize_t Receber(libssh2_socket_t Sock, void *Dados, size_t Tamanho, int Flags,
                           void **Abstrato);
    static ssize_t Enviar(libssh2_socket_t Sock, const void *Dados, size_t Tamanho, int Flags,
                          void **Abstrato);

    QByteArray fHost;
    QString fEtapa;
    qint64 fLimiteMs;
    qintptr fSock = -1;
    LIBSSH2_SESSION *fSessao = nullptr;
    bool fKeepalive = false;
    bool fCortado = false;
    bool fFechado = false;
    const std::atomic<bool> *fSinal = nullptr;
    qint64 fRecebidos = 0;   // bytes libssh2 took from the socket
    qint64 fVistos = 0;      // fRecebidos at the last look
    QElapsedTimer fSilencio; // since something last came from the server
    QElapsedTimer fFora;     // since the last turn ended
    QElapsedTimer fEventos;  // since the GUI's events were last served
};

// Frees the channel on every path: on the normal path with the usual waits, when leaving on an
// error or a stop without throwing and without waiting long.
class TCanal final
{
public:
    TCanal(LIBSSH2_CHANNEL *Canal, TEspera &Espera) : p(Canal), fEspera(Espera) {}
    ~TCanal()
    {
        if (p)
            fEspera.Limpar([this] { return libssh2_channel_free(p); });
    }
    TCanal(const TCanal &) = delete;
    TCanal &operator=(const TCanal &) = delete;

    void Liberar()
    {
        fEspera.Repetir([this] { return libssh2_channel_free(p); });
        p = nullptr;
    }
    LIBSSH2_CHANNEL *p;

private:
    TEspera &fEspera;
};
