#pragma once

#include <QByteArray>
#include <QProcess>
#include <QtGlobal>

// A loopback TCP proxy between a test and a server: forwards every connection to a port, and
// stalls it (nothing goes either way, both sides stay open) or cuts it (both sides closed), on
// demand or once a number of bytes went through; it can also play a slow or distant link (rate,
// one-way delay). The proxy program ends with the object.
class TProxyTeste final
{
public:
    enum class TModo
    {
        Encaminhar,
        Parar,
        Cortar
    };
    // Which bytes count toward TOpcoes::Bytes: client to server, server to client, or both.
    enum class TSentido
    {
        Ida,
        Volta,
        Ambos
    };

    struct TOpcoes
    {
        TModo Modo = TModo::Encaminhar;
        qint64 Bytes = 0; // Parar / Cortar once this many bytes went through (0: at once)
        TSentido Sentido = TSentido::Ambos;
        qint64 Taxa = 0;  // bytes a second in each direction; 0: no limit
        int AtrasoMs = 0; // one-way delay, each direction
    };

    explicit TProxyTeste(int PortaDestino);
    TProxyTeste(int PortaDestino, const TOpcoes &Opcoes);
    ~TProxyTeste();
    TProxyTeste(const TProxyTeste &) = delete;
    TProxyTeste &operator=(const TProxyTeste &) = delete;

    int Porta() const { return fPorta; } // on 127.0.0.1

    // Take effect before they return, on every connection, open or later.
    void Parar();
    void Seguir();
    void Cortar(); // open connections only
    // Bytes forwarded client to server by every connection so far.
    qint64 BytesIda();
    // Closes the proxy's input, which ends it and its connections; true when it ended so, by
    // itself and cleanly (it is killed otherwise). The destructor does it too.
    bool Encerrar();

private:
    QByteArray LinhaLer();
    void Comando(const QByteArray &Texto);

    QProcess fProcesso;
    int fPorta = 0;
};
