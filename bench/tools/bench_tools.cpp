// bench_tools compactar ARQUIVO SAIDA.7z [NIVEL]
// bench_tools dump SERVIDOR.INFO BD
// Prints one line "segundos=S ..." for scripts/bench-tools.
#include "U7Zip.h"
#include "UBDUtils.h"
#include "UErro.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstdio>

namespace {

// Tracks, over T7Zip's progress callbacks, the longest gap between any two calls and the longest
// gap between calls whose Value changed. The clock starts at construction, so the first gap counts
// from when the meter was built.
class TMedidor : public T7ZipProgress
{
public:
    TMedidor() { fRelogio.start(); }
    void Progress(qint64 Value, qint64 MaxValue) override
    {
        const qint64 Agora = fRelogio.elapsed();
        MaiorIntervalo = qMax(MaiorIntervalo, Agora - fUltimo);
        fUltimo = Agora;
        ++Chamadas;
        // Calls that repeat the previous Value count in Chamadas but not in Mudancas; since fValor
        // starts at 0, a first call with Value 0 is not a change.
        if (Value != fValor) {
            MaiorPasso = qMax(MaiorPasso, Agora - fUltimaMudanca);
            fUltimaMudanca = Agora;
            fValor = Value;
            ++Mudancas;
        }
    }
    qint64 Chamadas = 0, Mudancas = 0, MaiorIntervalo = 0, MaiorPasso = 0;

private:
    QElapsedTimer fRelogio;
    qint64 fUltimo = 0, fUltimaMudanca = 0, fValor = 0;
};

// Parses KEY=VALUE lines. A line with no '=' or starting with one is skipped, a repeated key keeps
// its last value, and an unreadable file gives an empty map. The value is everything after the
// first '=', so "senha=a=b" gives "a=b"; a trailing '\r' stays in it.
QMap<QString, QString> InfoLer(const QString &Nome)
{
    QMap<QString, QString> Valores;
    QFile Arquivo(Nome);
    if (Arquivo.open(QIODevice::ReadOnly))
        for (const QByteArray &Linha : Arquivo.readAll().split('\n'))
            if (Linha.indexOf('=') > 0)
                Valores.insert(QString::fromUtf8(Linha.left(Linha.indexOf('='))),
                               QString::fromUtf8(Linha.mid(Linha.indexOf('=') + 1)));
    return Valores;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    try {
        QElapsedTimer Relogio;
        // With four arguments 7-Zip keeps its own level; a fifth sets it, and a non-number there
        // becomes 0 through toInt.
        if ((Args.size() == 4 || Args.size() == 5) && Args.at(1) == QLatin1String("compactar")) {
            TMedidor Medidor;
            T7Zip Zip;
            if (Args.size() == 5)
                Zip.NivelDefinir(Args.at(4).toInt());
            Zip.RegisterProgress(&Medidor);
            Relogio.start();
            Zip.Compactar(Args.at(2), Args.at(3));
            std::printf("segundos=%.3f chamadas=%lld mudancas=%lld maior_intervalo_ms=%lld "
                        "maior_passo_ms=%lld\n",
                        Relogio.elapsed() / 1000.0, Medidor.Chamadas, Medidor.Mudancas,
                        Medidor.MaiorIntervalo, Medidor.MaiorPasso);
            return 0;
        }
        if (Args.size() == 4 && Args.at(1) == QLatin1String("dump")) {
            const auto Info = InfoLer(Args.at(2));
            // A key absent from the info file becomes an empty string here.
            TBDUtils Utils(TBDUsuario(QStringLiteral("Bench"), Args.at(3), Info.value("host"),
                                      Info.value("porta"), Info.value("usuario"),
                                      Info.value("senha")));
            qint64 Chamadas = 0;
            Relogio.start();
            // The callback only counts how often DumpCriar reports; the reported value is ignored.
            Utils.DumpCriar([&](qint64) { ++Chamadas; });
            std::printf("segundos=%.3f chamadas=%lld bytes=%lld arquivo=%s\n",
                        Relogio.elapsed() / 1000.0, Chamadas, QFileInfo(Utils.DumpNome()).size(),
                        qPrintable(Utils.DumpNome()));
            return 0;
        }
    } catch (const EOrvaErro &E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    // Reached when the arguments fit neither form, including a known mode with the wrong count.
    std::fprintf(stderr,
                 "uso: bench_tools compactar ARQUIVO SAIDA.7z [NIVEL] | dump SERVIDOR.INFO BD\n");
    return 2;
}
