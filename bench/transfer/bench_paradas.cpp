// How long the jobs' own waits take to end (a measurement, not a test): a dead link and a
// "Cancelar" while the server proves a download or an upload, and a "Cancelar" during the local
// runs (a program, 7-Zip packing and unpacking, a database query). Needs the test servers and
// the proxy fixture:
//   cmake -S . -B build -DORVA_BENCH=ON && cmake --build build --target bench_paradas
//   ctest --test-dir build -R "sshd_iniciar|mariadb_iniciar"
//   ORVA_SERVIDORES_DIR=$PWD/build/servidores-teste build/bench/transfer/bench_paradas [LIMITE]
//   [VEZES] ctest --test-dir build -R "sshd_parar|mariadb_parar"
// Network waits: seconds from the moment the link went silent to the error (the limit plus the
// overshoot), or from the "Cancelar" to the stop. Local waits: from the "Cancelar" to the stop.
#include "U7Zip.h"
#include "UBDUtils.h"
#include "UBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UMariaDBTeste.h"
#include "UProxyTeste.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr qint64 MiB = 1 << 20;

struct TMedida
{
    double Segundos = -1;
    QString Texto;
};

QString Resultado(const std::function<void()> &Corpo)
{
    const QString Erro = TesteErro(Corpo);
    return Erro.isEmpty() ? QStringLiteral("terminou sem erro") : Erro;
}

// The link stalls as the server starts proving the copy; with Cancelar a stop follows a second
// later, measured from when it was due.
TMedida Prova(bool Envio, bool Cancelar, const QString &Pasta)
{
    TEstado::Redefinir();
    TProxyTeste Proxy(TSSHDTeste::Porta());
    TPerguntasTeste Perguntas;
    TRelatoTeste Relato;
    QElapsedTimer Relogio;
    double Inicio = -1;
    Relato.Interromper = [&](const QString &Texto) {
        if (Texto != QLatin1String("conferindo"))
            return;
        Proxy.Parar();
        Inicio = Relogio.nsecsElapsed() / 1e9 + (Cancelar ? 1.0 : 0.0);
        if (Cancelar)
            QTimer::singleShot(1000, Qt::PreciseTimer, [] { TEstado::CancelamentoPedir(); });
    };
    TMedida m;
    Relogio.start();
    m.Texto = Resultado([&] {
        TBackup Backup(Perguntas, Relato);
        Backup.Login(TBackupUsuario(TSSHDTeste::Host(), QString::number(Proxy.Porta()),
                                    TSSHDTeste::Usuario(), TSSHDTeste::Senha()));
        if (Envio)
            Backup.Realizar(Pasta + QStringLiteral("/envio.bin"),
                            QStringLiteral("./backup/paradas.bin"));
        else
            Backup.Download(QStringLiteral("./backup/paradas-origem.bin"),
                            Pasta + QStringLiteral("/volta.bin"));
    });
    m.Segundos = Relogio.nsecsElapsed() / 1e9 - Inicio;
    return m;
}

// A stop 300 ms into a local run.
TMedida Local(const std::function<void()> &Corpo)
{
    TEstado::Redefinir();
    QElapsedTimer Relogio;
    QTimer::singleShot(300, Qt::PreciseTimer, [] { TEstado::CancelamentoPedir(); });
    Relogio.start();
    TMedida m;
    m.Texto = Resultado(Corpo);
    m.Segundos = Relogio.nsecsElapsed() / 1e9 - 0.3;
    return m;
}

void Mostrar(const char *Nome, const char *Tipo, const QList<TMedida> &Medidas, double &Pior)
{
    double Min = 1e9, Max = 0;
    for (const TMedida &m : Medidas) {
        Min = std::min(Min, m.Segundos);
        Max = std::max(Max, m.Segundos);
    }
    if (QLatin1String(Tipo) == QLatin1String("Cancelar"))
        Pior = std::max(Pior, Max);
    std::printf("%-22s %-9s %6.3f–%6.3f s  %s\n", Nome, Tipo, Min, Max,
                qPrintable(Medidas.last().Texto.left(110)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const int Limite = argc > 1 ? std::atoi(argv[1]) : TLibSSH2::TempoLimiteMinimo;
    const int Vezes = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir Pasta;
    TLibSSH2::ConhecidosArquivoDefinir(Pasta.filePath(QStringLiteral("known_hosts")));
    TesteGravar(Pasta.filePath(QStringLiteral("limite.ini")),
                "[OrvaSuporte]\nTempoLimiteConexao=" + QByteArray::number(Limite) + "\n");
    TConfiguracao::ArquivoDefinir(Pasta.filePath(QStringLiteral("limite.ini")));
    TesteGravar(Pasta.filePath(QStringLiteral("envio.bin")), TesteAleatorio(64 * MiB));
    TSSHDTeste::Gravar(QStringLiteral("backup/paradas-origem.bin"), TesteAleatorio(64 * MiB));

    std::printf("limite %d s, %d vezes; segundos do silêncio (ou do Cancelar) ao fim, mín–máx\n",
                Limite, Vezes);
    double PiorCancelar = 0;
    for (const bool Envio : {false, true})
        for (const bool Cancelar : {false, true}) {
            QList<TMedida> Medidas;
            for (int i = 0; i < Vezes; ++i)
                Medidas << Prova(Envio, Cancelar, Pasta.path());
            Mostrar(Envio ? "prova do envio" : "prova do download",
                    Cancelar ? "Cancelar" : "silêncio", Medidas, PiorCancelar);
        }

    // The local runs: a program, 7-Zip packing 64 MB of random bytes, 7-Zip unpacking 1 GiB
    // stored, a query that sleeps.
    TEstado::Redefinir();
    const QString Arquivo = Pasta.filePath(QStringLiteral("guardado.7z"));
    TesteGravar(Pasta.filePath(QStringLiteral("zeros.bin")), QByteArray(1024 * MiB, '\0'));
    QProcess Sete;
    Sete.start(T7Zip::ProgramaLocalizar(), {QStringLiteral("a"), QStringLiteral("-mx0"), Arquivo,
                                            Pasta.filePath(QStringLiteral("zeros.bin"))});
    Sete.waitForFinished(-1);
    QFile::remove(Pasta.filePath(QStringLiteral("zeros.bin")));
    const std::function<void()> Locais[] = {
        [] {
            TExecUtils::ExecuteAndWait(QStringLiteral("/bin/sleep"), {QStringLiteral("60")},
                                       QString(), false);
        },
        [&] {
            T7Zip().Compactar(Pasta.filePath(QStringLiteral("envio.bin")),
                              Pasta.filePath(QStringLiteral("compactado.7z")));
        },
        [&] { T7Zip().Extrair(Arquivo, Pasta.filePath(QStringLiteral("extraido"))); },
        [] {
            TMariaDBTeste Banco;
            TBDUtils(Banco.Login()).ExecutarConsulta(QStringLiteral("SELECT SLEEP(60)"));
        }};
    const char *Nomes[] = {"programa", "7-Zip compactando", "7-Zip extraindo", "consulta ao banco"};
    for (int c = 0; c < 4; ++c) {
        QList<TMedida> Medidas;
        for (int i = 0; i < Vezes; ++i)
            Medidas << Local(Locais[c]);
        Mostrar(Nomes[c], "Cancelar", Medidas, PiorCancelar);
    }
    std::printf("pior Cancelar: %.0f ms\n", PiorCancelar * 1000);
    TEstado::Redefinir();
    TConfiguracao::ArquivoDefinir(QString());
    return 0;
}
