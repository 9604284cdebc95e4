#include "UAparencia.h"

#include "UAplicacao.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void AparenciaDefinir()
{
    // Qt's own dialogs (file choosers) in Portuguese where the translation is installed.
    auto *Traducao = new QTranslator(qApp);
    if (Traducao->load(QLocale(QStringLiteral("pt_BR")), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(Traducao);
    TAplicacao::FonteDefinir();
}
