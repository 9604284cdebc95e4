/*
 * Keeps a two-column table of chosen files, with the file name in the first column and the full
 * path in the second; only the path column is read back as the list. CaminhosSoltos turns dropped
 * URLs into native paths, Incluir adds one row per new path, and Caminhos returns the paths in row
 * order. GradePreparar sets the look and turns drops off on both the table and its viewport.
 */
#include "UArquivosLista.h"

#include "UAplicacao.h"
#include "UMensagem.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <QUrl>

namespace {
enum { ColunaArquivo, ColunaCaminho };
}

namespace TArquivosLista {

void GradePreparar(QTableWidget *Grade)
{
    Grade->setColumnWidth(ColunaArquivo, 200);
    Grade->setColumnWidth(ColunaCaminho, 351);
    Grade->horizontalHeader()->setSectionsClickable(false);
    Grade->verticalHeader()->setVisible(true);
    Grade->verticalHeader()->setDefaultSectionSize(20);
    Grade->setTextElideMode(Qt::ElideMiddle);
    Grade->setAcceptDrops(false);
    Grade->viewport()->setAcceptDrops(false);
}

QStringList CaminhosSoltos(const QMimeData *Dados)
{
    QStringList Caminhos;
    if (!Dados || !Dados->hasUrls())
        return Caminhos;
    for (const QUrl &Url : Dados->urls())
        if (Url.isLocalFile())
            // cleanPath drops the trailing "/" a folder's URL may carry.
            Caminhos << QDir::toNativeSeparators(QDir::cleanPath(Url.toLocalFile()));
    return Caminhos;
}

void Incluir(QTableWidget *Grade, const QString &Caminho)
{
    // Paths are compared as exact, case-sensitive text, so "C:\a.txt" and "c:\a.txt" both get a
    // row.
    if (Caminhos(Grade).contains(Caminho)) {
        MensagemMostrar(QStringLiteral("O arquivo já foi adicionado"), TAplicacao::Titulo(),
                        MB_ICONINFORMATION);
        return;
    }
    const int Linha = Grade->rowCount();
    Grade->insertRow(Linha);
    auto *Nome = new QTableWidgetItem(QFileInfo(Caminho).fileName());
    auto *Completo = new QTableWidgetItem(Caminho);
    Nome->setToolTip(Caminho);
    Completo->setToolTip(Caminho);
    Grade->setItem(Linha, ColunaArquivo, Nome);
    Grade->setItem(Linha, ColunaCaminho, Completo);
}

QStringList Caminhos(const QTableWidget *Grade)
{
    QStringList Lista;
    for (int Linha = 0; Linha < Grade->rowCount(); ++Linha)
        Lista << Grade->item(Linha, ColunaCaminho)->text();
    return Lista;
}

} // namespace TArquivosLista
