// Peak memory of the program while a child prints one huge line (a 600 MB SQL statement echoed
// back in an error): what ExecuteAndWait keeps must not grow with it.
#include "UExecUtils.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sys/resource.h>

namespace {
long PicoKiB()
{
    struct rusage Uso = {};
    getrusage(RUSAGE_SELF, &Uso);
    return Uso.ru_maxrss;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication Aplicacao(argc, argv);
    const qint64 Bytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 600LL * 1000 * 1000;
    QTextStream Saida(stdout);
    const long Antes = PicoKiB();
    qint64 Vistos = 0;
    TExecOpcoes Opcoes;
    Opcoes.Saida = [&Vistos](const QByteArray &Bloco) { Vistos += Bloco.size(); };
    const TExecResultado r = TExecUtils::ExecuteAndWait(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("head -c %1 /dev/zero | tr '\\0' x").arg(Bytes)},
        QString(), false, Opcoes);
    Saida << "linha de " << Bytes << " bytes: vistos " << Vistos << ", guardados "
          << r.Saida.toUtf8().size() << " bytes; pico de memória " << Antes / 1024 << " MiB antes, "
          << PicoKiB() / 1024 << " MiB depois\n";
    return Vistos == Bytes ? 0 : 1;
}
