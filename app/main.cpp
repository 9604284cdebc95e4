#include "UAplicacao.h"
#include "UConfiguracao.h"
#include "UTarefas.h"
#include "fInicio.h"

#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// The pages are laid out for Tahoma; off Windows, Wine's metric-compatible Tahoma keeps them aligned.
void TahomaCarregar()
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char *Arquivo : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(Arquivo)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(Arquivo));
    // Message boxes and dialogs in the pages' typeface too.
    QFont Fonte = QApplication::font();
    Fonte.setFamilies({QStringLiteral("Tahoma"), Fonte.family()});
    QApplication::setFont(Fonte);
}
} // namespace

int main(int argc, char *argv[])
{
    TAplicacao Aplicacao(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orva Sistemas"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaSuporte"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSAO));

    // Qt's own dialogs (file choosers) in Portuguese where the translation is installed.
    QTranslator Traducao;
    if (Traducao.load(QLocale(QStringLiteral("pt_BR")), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&Traducao);

    // "--ini ARQUIVO" reads the settings from another file (the demo sandbox uses it).
    const QStringList Argumentos = QCoreApplication::arguments();
    const qsizetype Ini = Argumentos.indexOf(QStringLiteral("--ini"));
    if (Ini > 0 && Ini + 1 < Argumentos.size())
        TConfiguracao::ArquivoDefinir(Argumentos.at(Ini + 1));

    TahomaCarregar();
    TarefasRegistrar();

    TfrmInicio Inicio;
    Inicio.show();
    QApplication::setQuitOnLastWindowClosed(false); // closing a page ends the program its own way
    TAplicacao::LacoExecutar();
    return 0;
}
