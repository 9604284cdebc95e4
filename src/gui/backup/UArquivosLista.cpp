/*
 * Keeps a two-column table of chosen files, holding each file's name and its full native path.
 * TArquivosSoltura prepares that table and filters the page's drag events. It turns dropped local
 * URLs into cleaned native paths and passes each one to Incluir, which skips any path already
 * listed. Caminhos reads the list back from the path column.
 */
#include "UArquivosLista.h"

#include "UAplicacao.h"
#include "UMensagem.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <QUrl>

namespace {
enum
{
    ColunaArquivo,
    ColunaCaminho
};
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
    // The table and its viewport refuse drops, so a drop over the table falls through to the page,
    // where the filter handles it.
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
    // An exact, case-sensitive string match: the same file dropped twice is reported and not added
    // again.
    if (Caminhos(Grade).contains(Caminho)) {
        MensagemMostrar(QStringLiteral("O arquivo já foi adicionado"), TAplicacao::Titulo(),
                        MB_ICONINFORMATION);
        return;
    }
    const int Linha = Grade->rowCount();
    Grade->insertRow(Linha);
    // After setItem, the table owns both items.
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
    // Rows come only from Incluir, which fills the path cell of every row it adds.
    for (int Linha = 0; Linha < Grade->rowCount(); ++Linha)
        Lista << Grade->item(Linha, ColunaCaminho)->text();
    return Lista;
}

} // namespace TArquivosLista

TArquivosSoltura::TArquivosSoltura(QWidget *Pagina, QTableWidget *Grade)
    : QObject(Pagina), fPagina(Pagina), fGrade(Grade)
{
    TArquivosLista::GradePreparar(Grade);
    Pagina->setAcceptDrops(true);
    Pagina->installEventFilter(this);
}

bool TArquivosSoltura::eventFilter(QObject *Objeto, QEvent *Evento)
{
    const QEvent::Type Tipo = Evento->type();
    // Events for other objects, or of other types, pass through untouched.
    if (Objeto != fPagina ||
        (Tipo != QEvent::DragEnter && Tipo != QEvent::DragMove && Tipo != QEvent::Drop))
        return QObject::eventFilter(Objeto, Evento);
    auto *Soltura = static_cast<QDropEvent *>(Evento);
    const QStringList Caminhos = TArquivosLista::CaminhosSoltos(Soltura->mimeData());
    // The event is consumed without being accepted, so a drag of non-local data is refused.
    if (Caminhos.isEmpty())
        return true; // not taken: the drag shows it cannot land here
    // Accepting DragEnter is what lets DragMove and Drop follow.
    Soltura->acceptProposedAction();
    if (Tipo == QEvent::Drop) {
        // Brings the page forward, since a drop from another window leaves that window on top.
        fPagina->activateWindow();
        fPagina->raise();
        // Paths are added one at a time, in the order they were dropped.
        TAplicacao::Proteger([&] {
            for (const QString &Caminho : Caminhos)
                TArquivosLista::Incluir(fGrade, Caminho);
        });
    }
    return true;
}
