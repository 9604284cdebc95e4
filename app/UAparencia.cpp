#include "UAparencia.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// The pages are laid out for Tahoma; off Windows, Wine's metric-compatible Tahoma keeps them
// aligned.
void TahomaCarregar()
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char *Arquivo :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(Arquivo)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(Arquivo));
    // Message boxes and dialogs in the pages' typeface too.
    QFont Fonte = QApplication::font();
    Fonte.setFamilies({QStringLiteral("Tahoma"), Fonte.family()});
    QApplication::setFont(Fonte);
}
} // namespace

void AparenciaDefinir()
{
    // Qt's own dialogs (file choosers) in Portuguese where the translation is installed.
    auto *Traducao = new QTranslator(qApp);
    if (Traducao->load(QLocale(QStringLiteral("pt_BR")), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(Traducao);
    TahomaCarregar();
}
