// One measured operation per run, so scripts/bench-transfer can alternate it with OpenSSH's scp:
//   bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS enviar LOCAL REMOTO
//   bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS receber REMOTO LOCAL
//   bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS enviar-sftp LOCAL REMOTO   (from byte 0)
//   bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS enviar-parte LOCAL REMOTO   (SCP, what
//   arrived kept)
//   bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS retomar LOCAL REMOTO   (SFTP from what
//   REMOTO holds, once the server's digest of it equals ours of the file's first bytes; else 0)
//   bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS prova LOCAL REMOTO   (send + digest +
//   sha512sum) bench_transfer - - - - - resumo LOCAL
// Prints "segundos=S cpu=C rss_kb=K algoritmos=CIFRA,MAC [pausa_ms=P] [sha512=H]".
// BENCH_LEITURA, BENCH_ESCRITA (bytes) and BENCH_JANELA (receive window, bytes) replace the
// client's transfer sizes, for the sweep of scripts/bench-rede.
#include "ULibSSH2.h"
#include "USha512.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

double Cpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long RssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// As TBackup proves a partial copy before going on from it.
qint64 RetomadaInicio(TLibSSH2 &Ssh, const QString &Local, const QString &Remoto)
{
    const qint64 Tamanho = Ssh.SFTPTamanho(Remoto);
    QFile Arquivo(Local);
    if (Tamanho <= 0 || !Arquivo.open(QIODevice::ReadOnly) || Tamanho > Arquivo.size())
        return 0;
    TSha512 Prefixo;
    Prefixo.Atualizar(Arquivo.read(Tamanho).constData(), Tamanho);
    int Saida;
    qint64 Bytes;
    const QByteArray Servidor =
        Ssh.Executar(TLibSSH2::Sha512PrefixoComando(Remoto, Tamanho), Saida, Bytes);
    return Servidor.toLower().startsWith(Prefixo.Hex().toLower() + ' ') ? Tamanho : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const QStringList a = App.arguments();
    if (a.size() < 8) {
        std::fprintf(stderr,
                     "uso: bench_transfer HOST PORTA USUARIO CHAVE CONHECIDOS "
                     "enviar|enviar-parte|enviar-sftp|retomar|receber|prova|resumo A [B]\n");
        return 2;
    }
    const QString Modo = a[6];
    try {
        // A timer probe: the longest gap between its ticks is the longest the GUI would stall.
        qint64 Pausa = 0;
        QElapsedTimer Sonda;
        QTimer Relogio;
        QObject::connect(&Relogio, &QTimer::timeout, [&] { Pausa = qMax(Pausa, Sonda.restart()); });

        if (Modo == QLatin1String("resumo")) {
            const double c0 = Cpu();
            QElapsedTimer t;
            t.start();
            const QByteArray h = TSha512::ArquivoHex(a[7]);
            std::printf("segundos=%.3f cpu=%.3f rss_kb=%ld sha512=%s\n", t.nsecsElapsed() / 1e9,
                        Cpu() - c0, RssKb(), h.constData());
            return 0;
        }

        TLibSSH2::ConhecidosArquivoDefinir(a[5]);
        TLibSSH2 Ssh(a[1], a[2].toInt(), a[3], QString(), a[4]);
        const auto Ambiente = [](const char *Nome, qint64 Padrao) {
            const QByteArray v = qgetenv(Nome);
            return v.isEmpty() ? Padrao : v.toLongLong();
        };
        Ssh.TamanhosDefinir(Ambiente("BENCH_LEITURA", TLibSSH2::LeituraPadrao),
                            Ambiente("BENCH_ESCRITA", TLibSSH2::EscritaPadrao),
                            quint32(Ambiente("BENCH_JANELA", TLibSSH2::JanelaPadrao)));
        Ssh.Conectar();
        const double c0 = Cpu();
        QElapsedTimer t;
        t.start();
        QByteArray Resumo;
        qint64 Inicio = -1;
        if (Modo == QLatin1String("enviar")) {
            Ssh.SCPSend(a[7], a[8]);
        } else if (Modo == QLatin1String("enviar-parte")) {
            Ssh.SCPSend(a[7], a[8], nullptr, true);
        } else if (Modo == QLatin1String("enviar-sftp")) {
            Ssh.SFTPSend(a[7], a[8], 0);
        } else if (Modo == QLatin1String("retomar")) {
            Inicio = RetomadaInicio(Ssh, a[7], a[8]);
            Ssh.SFTPSend(a[7], a[8], Inicio);
        } else if (Modo == QLatin1String("receber")) {
            Ssh.SCPGet(a[7], a[8]);
        } else if (Modo == QLatin1String("prova")) {
            Sonda.start();
            Relogio.start(5);
            Ssh.SCPSend(a[7], a[8], &Resumo);
            int Saida;
            qint64 Bytes;
            const QByteArray Prova = Ssh.Executar(TLibSSH2::Sha512Comando(a[8]), Saida, Bytes);
            Relogio.stop();
            if (!Prova.toLower().contains(Resumo.toLower())) {
                std::fprintf(stderr, "a prova SHA-512 falhou: %s\n", Prova.constData());
                return 1;
            }
        } else {
            std::fprintf(stderr, "modo desconhecido\n");
            return 2;
        }
        std::printf("segundos=%.3f cpu=%.3f rss_kb=%ld algoritmos=%s", t.nsecsElapsed() / 1e9,
                    Cpu() - c0, RssKb(), qPrintable(Ssh.Algoritmos().replace(' ', ',')));
        if (Inicio >= 0)
            std::printf(" inicio=%lld", Inicio);
        if (Modo == QLatin1String("prova"))
            std::printf(" pausa_ms=%lld sha512=%s", Pausa, Resumo.constData());
        std::printf("\n");
    } catch (const EOrvaErro &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
