// How long a dead link takes to be reported, and how long "Cancelar" takes, at each network wait
// of the SSH client (a measurement, not a test). Needs the test sshd and the proxy fixture:
//   cmake -S . -B build -DORVA_BENCH=ON && cmake --build build --target bench_enlace
//   ctest --test-dir build -R sshd_iniciar
//   ORVA_SERVIDORES_DIR=$PWD/build/servidores-teste build/bench/ssh/bench_enlace [LIMITE] [VEZES]
//   ctest --test-dir build -R sshd_parar
// For each wait: the time from the moment the link went silent to the error (the limit plus
// the overshoot), the time from a "Cancelar" to the stop, and how long freeing the client took.
#include "UEstado.h"
#include "ULibSSH2.h"
#include "UProxyTeste.h"
#include "USSHDTeste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1 << 20;

struct TMedida
{
    double Segundos = -1; // from the silence (or the "Cancelar") to the exception
    double Liberar = -1;  // freeing the client afterwards
    QString Texto;
};

// A listener whose backlog is full: a connect to it never completes.
struct TEscutaCheia
{
    TEscutaCheia()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(Escuta, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(Escuta, 0);
        ::getsockname(Escuta, reinterpret_cast<sockaddr *>(&a), &n);
        ::connect(Fila, reinterpret_cast<sockaddr *>(&a), sizeof a);
        Porta = ntohs(a.sin_port);
    }
    ~TEscutaCheia()
    {
        ::close(Fila);
        ::close(Escuta);
    }
    int Escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    int Fila = ::socket(AF_INET, SOCK_STREAM, 0);
    int Porta = 0;
};

TMedida Medir(const QString &Etapa, bool Cancelar, int Limite, const QString &Pasta)
{
    TEstado::Redefinir();
    TProxyTeste::TOpcoes Opcoes;
    Opcoes.Taxa = 20 * MiB; // a transfer still runs when the link stops
    if (Etapa == QLatin1String("handshake"))
        Opcoes.Modo = TProxyTeste::TModo::Parar; // accepts, never speaks
    TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
    TEscutaCheia Cheia;
    const bool Conexao = Etapa == QLatin1String("tcp");
    QElapsedTimer Relogio;
    Relogio.start();
    double Silencio = 0; // when the link went silent, on Relogio
    auto Ssh = std::make_unique<TLibSSH2>(TSSHDTeste::Host(), Conexao ? Cheia.Porta : Proxy.Porta(),
                                          TSSHDTeste::Usuario(), TSSHDTeste::Senha(), QString(),
                                          [&](const TChaveHost &) {
                                              if (Etapa == QLatin1String("autenticacao")) {
                                                  Proxy.Parar();
                                                  Silencio = Relogio.nsecsElapsed() / 1e9;
                                              }
                                              return true;
                                          });
    Ssh->TempoLimiteDefinir(Limite);
    const bool Antes = Etapa == QLatin1String("envio") || Etapa == QLatin1String("recebimento") ||
                       Etapa == QLatin1String("comando");
    if (Antes)
        Ssh->Conectar();

    QTimer Parada, Cancelamento;
    QObject::connect(&Parada, &QTimer::timeout, [&] {
        Proxy.Parar();
        Silencio = Relogio.nsecsElapsed() / 1e9;
    });
    QObject::connect(&Cancelamento, &QTimer::timeout, [] { TEstado::CancelamentoPedir(); });
    for (QTimer *t : {&Parada, &Cancelamento}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    Relogio.start();
    if (Antes)
        Parada.start(500);
    if (Cancelar)
        Cancelamento.start(1000); // measured from when it was due, so serving events counts too

    TMedida m;
    int Saida;
    qint64 Bytes;
    try {
        if (Etapa == QLatin1String("envio"))
            Ssh->SCPSend(Pasta + QStringLiteral("/grande.bin"),
                         QStringLiteral("backup/enlace.bin"));
        else if (Etapa == QLatin1String("recebimento"))
            Ssh->SCPGet(QStringLiteral("backup/enlace.bin"), Pasta + QStringLiteral("/volta.bin"));
        else if (Etapa == QLatin1String("comando"))
            Ssh->Executar("sleep 120", Saida, Bytes);
        else
            Ssh->Conectar();
        m.Texto = QStringLiteral("terminou sem erro");
    } catch (const EOrvaCancelado &) {
        m.Texto = QStringLiteral("EOrvaCancelado");
    } catch (const EOrvaErro &e) {
        m.Texto = e.Mensagem();
    }
    m.Segundos = Relogio.nsecsElapsed() / 1e9 - (Cancelar ? 1.0 : Silencio);
    QElapsedTimer Liberacao;
    Liberacao.start();
    Ssh.reset();
    m.Liberar = Liberacao.nsecsElapsed() / 1e6;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const int Limite = argc > 1 ? std::atoi(argv[1]) : TLibSSH2::TempoLimiteMinimo;
    const int Vezes = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir Pasta;
    TLibSSH2::ConhecidosArquivoDefinir(Pasta.filePath(QStringLiteral("known_hosts")));
    {
        QFile f(Pasta.filePath(QStringLiteral("grande.bin")));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(256 * MiB, 'x'));
    }
    TSSHDTeste::Gravar(QStringLiteral("backup/enlace.bin"), QByteArray(256 * MiB, 'y'));

    std::printf("limite %d s, %d vezes; segundos do silêncio (ou do Cancelar) ao fim, mín–máx; "
                "liberação do cliente em ms, máx\n",
                Limite, Vezes);
    double PiorCancelar = 0;
    for (const char *Etapa :
         {"tcp", "handshake", "autenticacao", "envio", "recebimento", "comando"}) {
        for (const bool Cancelar : {false, true}) {
            double Min = 1e9, Max = 0, Liberar = 0;
            QString Texto;
            for (int i = 0; i < Vezes; ++i) {
                const TMedida m = Medir(QString::fromLatin1(Etapa), Cancelar, Limite, Pasta.path());
                Min = std::min(Min, m.Segundos);
                Max = std::max(Max, m.Segundos);
                Liberar = std::max(Liberar, m.Liberar);
                Texto = m.Texto;
            }
            if (Cancelar)
                PiorCancelar = std::max(PiorCancelar, Max);
            std::printf("%-12s %-9s %6.3f–%6.3f s  liberação %5.1f ms  %s\n", Etapa,
                        Cancelar ? "Cancelar" : "silêncio", Min, Max, Liberar,
                        qPrintable(Texto.left(110)));
            std::fflush(stdout);
        }
    }
    std::printf("pior Cancelar: %.0f ms\n", PiorCancelar * 1000);
    TEstado::Redefinir();
    return 0;
}
