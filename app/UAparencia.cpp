#include "UAparencia.h"

#include "UAplicacao.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void AparenciaDefinir()
{
    // Qt's own dialogs (file choosers) in Portuguese where the translation is installed, their
    // dates and file types too, whatever the machine's language.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto *Traducao = new QTranslator(qApp);
    if (Traducao->load(QLocale(QStringLiteral("pt_BR")), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(Traducao);
    TAplicacao::FonteDefinir();
}
