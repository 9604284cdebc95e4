// Reading and writing the settings file as it grows, with LF and CRLF line ends: the time per
// line must stay flat (linear reading). Beside it, the old way of taking the CRs out (one
// QString::replace over the whole text) on the same text, for the record of why it was slow.
// One line per figure: "linhas=N fim=CRLF ler_ms=... ns_por_linha=... gravar_ms=...", in CPU
// milliseconds of the reading thread.
#include "UConfiguracao.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>

namespace {

QByteArray Conteudo(qint64 Linhas, const QByteArray &Fim)
{
    QByteArray Texto = "[OrvaSuporte]" + Fim;
    Texto.reserve(Linhas * 24);
    for (qint64 i = 0; i < Linhas; ++i)
        Texto += "Chave" + QByteArray::number(i) + "=valor " + QByteArray::number(i) + Fim;
    return Texto + "Alvo=fim" + Fim;
}

// CPU time of this thread: on a machine shared with other work, wall time measures the
// neighbours as much as the code.
class TRelogio
{
public:
    void start() { fInicio = Agora(); }
    double Milissegundos() const { return (Agora() - fInicio) / 1e6; }

private:
    static double Agora()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }
    double fInicio = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    QList<qint64> Tamanhos;
    for (const QByteArray &Parte : qgetenv("BENCH_LINHAS").split(' '))
        if (Parte.toLongLong() > 0)
            Tamanhos << Parte.toLongLong();
    if (Tamanhos.isEmpty())
        Tamanhos = {250000, 500000, 1000000, 2000000, 4000000};
    // The old way's cost grows with the square: beyond this it would run for minutes.
    const qint64 AntigoLimite =
        qgetenv("BENCH_ANTIGO_MAX").isEmpty() ? 1000000 : qgetenv("BENCH_ANTIGO_MAX").toLongLong();
    const int Vezes = qMax(1, qEnvironmentVariableIntValue("BENCH_VEZES"));
    QTemporaryDir Pasta;
    const QString Ini = Pasta.filePath(QStringLiteral("OrvaSuporte.ini"));
    TConfiguracao::ArquivoDefinir(Ini);
    QTextStream Saida(stdout);
    for (const QByteArray &Fim : {QByteArray("\n"), QByteArray("\r\n")}) {
        for (const qint64 Linhas : Tamanhos) {
            const QByteArray Texto = Conteudo(Linhas, Fim);
            QFile f(Ini);
            if (!f.open(QIODevice::WriteOnly) || f.write(Texto) != Texto.size())
                return 1;
            f.close();

            // The fastest of a few runs counts: the machine may be busy with other work.
            double Ler = 0, Gravar = 0;
            TRelogio Relogio;
            for (int Vez = 0; Vez < Vezes; ++Vez) {
                Relogio.start();
                const QString Valor = TConfiguracao::Ler(QStringLiteral("Alvo"));
                Ler = Vez == 0 ? Relogio.Milissegundos() : qMin(Ler, Relogio.Milissegundos());
                if (Valor != QLatin1String("fim"))
                    return 1;
            }
            for (int Vez = 0; Vez < Vezes; ++Vez) {
                Relogio.start();
                TConfiguracao::Gravar(QStringLiteral("Outra"), QString::number(Vez));
                Gravar = Vez == 0 ? Relogio.Milissegundos() : qMin(Gravar, Relogio.Milissegundos());
            }

            QString Antigo = QStringLiteral("n/a");
            if (Fim.size() == 2 && Linhas <= AntigoLimite) {
                QString Todo = QString::fromUtf8(Texto);
                Relogio.start();
                Todo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                if (Todo.size() >= Texto.size())
                    return 1;
                Antigo = QString::number(Relogio.Milissegundos(), 'f', 1);
            }
            Saida << QStringLiteral("linhas=%1 fim=%2 MB=%3 ler_ms=%4 ns_por_linha=%5 "
                                    "gravar_ms=%6 antigo_replace_ms=%7")
                         .arg(Linhas)
                         .arg(Fim.size() == 2 ? QStringLiteral("CRLF") : QStringLiteral("LF"))
                         .arg(double(Texto.size()) / 1e6, 0, 'f', 1)
                         .arg(Ler, 0, 'f', 1)
                         .arg(Ler * 1e6 / double(Linhas), 0, 'f', 1)
                         .arg(Gravar, 0, 'f', 1)
                         .arg(Antigo)
                  << Qt::endl;
        }
    }
    return 0;
}
