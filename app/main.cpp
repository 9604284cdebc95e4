#include "UAparencia.h"
#include "UAplicacao.h"
#include "UBDUtils.h"
#include "UComandos.h"
#include "UConfiguracao.h"
#include "UExecUtils.h"
#include "UPastaPacote.h"
#include "UTarefas.h"
#include "fInicio.h"

#include <QDir>
#include <QIcon>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
void IdentidadeDefinir()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orva Sistemas"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaSuporte"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSAO));
}

// Runs that died (a crash, kill -9, the machine turned off) may have left option files, partial
// dumps and archives and 7-Zip's work folders in their private folder: those of runs still going
// in another instance hold their lock and stay. Older versions left theirs in the shared
// temporary folder and beside the archive.
void SobrasRemover()
{
    try {
        TExecUtils::ExecucoesAbandonadasRemover();
        TPastaPacote::AbandonadasRemover();
        TExecUtils::TemporariosAbandonadosRemover({QDir::tempPath(), TBDUtils::DumpPasta()});
    } catch (const EOrvaErro &) {
        // No private folder yet and none can be made: there is nothing of ours to remove.
    }
}

// The command line runs without a display; on Windows the program is a GUI one and borrows the
// console it was started from.
int ComandoExecutar(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Streams a script redirected (a pipe, a file) stay as they are.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!GetStdHandle(STD_OUTPUT_HANDLE))
            std::freopen("CONOUT$", "w", stdout);
        if (!GetStdHandle(STD_ERROR_HANDLE))
            std::freopen("CONOUT$", "w", stderr);
        if (!GetStdHandle(STD_INPUT_HANDLE))
            std::freopen("CONIN$", "r", stdin);
    }
#endif
    QCoreApplication Aplicacao(argc, argv);
    IdentidadeDefinir();
    SobrasRemover();
    return TComandos::Executar(QCoreApplication::arguments());
}

bool ComandoPedido(int argc, char *argv[])
{
    QStringList Argumentos;
    for (int i = 0; i < argc; ++i)
        Argumentos << QString::fromLocal8Bit(argv[i]);
    return TComandos::Reconhecer(Argumentos);
}
} // namespace

int main(int argc, char *argv[])
{
    if (ComandoPedido(argc, argv))
        return ComandoExecutar(argc, argv);

    TAplicacao Aplicacao(argc, argv);
    IdentidadeDefinir();
    SobrasRemover();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/imagens/orvasuporte.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("orvasuporte"));

    // "--ini ARQUIVO" reads the settings from another file (the demo sandbox uses it).
    const QStringList Argumentos = QCoreApplication::arguments();
    const qsizetype Ini = Argumentos.indexOf(QStringLiteral("--ini"));
    if (Ini > 0 && Ini + 1 < Argumentos.size())
        TConfiguracao::ArquivoDefinir(Argumentos.at(Ini + 1));

    AparenciaDefinir();
    TarefasRegistrar();

    TfrmInicio Inicio;
    Inicio.show();
    QApplication::setQuitOnLastWindowClosed(false); // closing a page ends the program its own way
    TAplicacao::LacoExecutar();
    return 0;
}
