// Reads a dump through the restore's check and prints the time and the peak memory (VmHWM) of
// this process: "bench_leitor DUMP". Driven by scripts/bench-leitor.
#include "UDumpConteudo.h"
#include "UErro.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

// Returns the process's peak resident size in kB as /proc/self/status reports it, or -1 when that
// file cannot be opened or has no VmHWM line.
qint64 PicoKB()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &Linha : Status.readAll().split('\n'))
        if (Linha.startsWith("VmHWM:"))
            return Linha.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    QTextStream Saida(stdout);
    if (App.arguments().size() != 2) {
        Saida << "uso: bench_leitor DUMP\n";
        return 2;
    }
    // Taken before the read because VmHWM is a high-water mark: the later value can only be equal
    // or larger, and the difference is what the read added.
    const qint64 Antes = PicoKB();
    TDumpAlvo Alvo;
    Alvo.Destino = QStringLiteral("alvo");
    QElapsedTimer Relogio;
    Relogio.start();
    QString Resultado;
    try {
        const TDumpConteudo Conteudo = TDumpConteudo::Ler(App.arguments().at(1), Alvo);
        Resultado = QStringLiteral("aceito, %1 tabela(s)").arg(Conteudo.Tabelas.size());
    } catch (const EOrvaErro &Erro) {
        // A refused dump still falls through to the timing line, so a refusal is measured like an
        // acceptance.
        Resultado = QStringLiteral("recusado: ") + Erro.Mensagem();
    }
    // Dividing by 1024 turns kB into whole MB, so a -1 from PicoKB prints as 0.
    Saida << "tempo " << QString::number(Relogio.elapsed() / 1000.0, 'f', 2) << " s, pico antes "
          << Antes / 1024 << " MB, pico " << PicoKB() / 1024 << " MB, " << Resultado << '\n';
    return 0;
}
