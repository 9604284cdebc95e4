/*
 * Helpers for a two-column grid of local paths shared by the pages that list files. Paths from
 * drops and from the "+" menu's dialogs go through CaminhoNormalizar and then Incluir, which
 * refuses duplicates. Caminhos reads the full-path column back. TArquivosSoltura filters the
 * page's drag events and feeds them to the same Incluir.
 */
#include "UArquivosLista.h"

#include "UAplicacao.h"
#include "UMensagem.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

namespace {
// Column indexes. Only ColunaCaminho is read back; ColunaArquivo holds the short name for display.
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
    // With the grid and its viewport refusing drops, drag events reach the page, where
    // TArquivosSoltura's filter handles them.
    Grade->setAcceptDrops(false);
    Grade->viewport()->setAcceptDrops(false);
}

// "C:/Dados/" becomes "C:/Dados" after cleanPath and "C:\Dados" on Windows. The same folder then
// compares equal however it arrived.
QString CaminhoNormalizar(const QString &Caminho)
{
    // cleanPath drops the trailing "/" a folder's URL or a dialog may give.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(Caminho)));
}

QStringList CaminhosSoltos(const QMimeData *Dados)
{
    QStringList Caminhos;
    if (!Dados || !Dados->hasUrls())
        return Caminhos;
    for (const QUrl &Url : Dados->urls())
        if (Url.isLocalFile())
            Caminhos << CaminhoNormalizar(Url.toLocalFile());
    return Caminhos;
}

void Incluir(QTableWidget *Grade, const QString &Caminho)
{
    // An exact, case-sensitive string match, which is why callers normalize the path first.
    if (Caminhos(Grade).contains(Caminho)) {
        MensagemMostrar(QStringLiteral("O arquivo já foi adicionado"), TAplicacao::Titulo(),
                        MB_ICONINFORMATION);
        return;
    }
    const int Linha = Grade->rowCount();
    Grade->insertRow(Linha);
    // fileName of a folder path is the folder's name only without a trailing separator:
    // "C:\Dados\" would give an empty name.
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

void Remover(QTableWidget *Grade)
{
    const int Linha = Grade->currentRow();
    // currentRow is -1 with no current row, and then nothing is removed.
    if (Linha >= 0 && Linha < Grade->rowCount())
        Grade->removeRow(Linha);
}

QString PastaInicial(const QTableWidget *Grade)
{
    if (Grade->rowCount() == 0)
        return TDialogos::PastaPadrao();
    // For a folder entry this is its parent folder.
    return QFileInfo(Grade->item(Grade->rowCount() - 1, ColunaCaminho)->text()).absolutePath();
}

void BotaoIncluirPreparar(QWidget *Pagina, QTableWidget *Grade, QPushButton *Botao)
{
    auto *Menu = new QMenu(Botao);
    QAction *Arquivos = Menu->addAction(QStringLiteral("&Arquivos…"));
    QAction *Pasta = Menu->addAction(QStringLiteral("&Pasta…"));
    Arquivos->setObjectName(QStringLiteral("actArquivos"));
    Pasta->setObjectName(QStringLiteral("actPasta"));
    Botao->setMenu(Menu);
    Botao->setToolTip(QStringLiteral("Adicionar arquivos ou uma pasta à lista"));
    QObject::connect(Arquivos, &QAction::triggered, Pagina, [Pagina, Grade] {
        TAplicacao::Proteger([&] {
            const QStringList Escolhidos = TDialogos::ArquivosAbrir(
                Pagina, QStringLiteral("Adicionar arquivos"), PastaInicial(Grade));
            for (const QString &Caminho : Escolhidos)
                Incluir(Grade, CaminhoNormalizar(Caminho));
        });
    });
    QObject::connect(Pasta, &QAction::triggered, Pagina, [Pagina, Grade] {
        TAplicacao::Proteger([&] {
            const QString Escolhida = TDialogos::PastaAbrir(
                Pagina, QStringLiteral("Adicionar pasta"), PastaInicial(Grade));
            // A cancelled dialog leaves the name empty and adds nothing.
            if (!Escolhida.isEmpty())
                Incluir(Grade, CaminhoNormalizar(Escolhida));
        });
    });
}

} // namespace TArquivosLista

TArquivosSoltura::TArquivosSoltura(QWidget *Pagina, QTableWidget *Grade)
    : QObject(Pagina), fPagina(Pagina), fGrade(Grade)
{
    TArquivosLista::GradePreparar(Grade);
    // Drops are taken by the page as a whole, not only over the grid.
    Pagina->setAcceptDrops(true);
    Pagina->installEventFilter(this);
}

bool TArquivosSoltura::eventFilter(QObject *Objeto, QEvent *Evento)
{
    const QEvent::Type Tipo = Evento->type();
    // Only the page's own drag events are handled; anything else passes on unchanged.
    if (Objeto != fPagina ||
        (Tipo != QEvent::DragEnter && Tipo != QEvent::DragMove && Tipo != QEvent::Drop))
        return QObject::eventFilter(Objeto, Evento);
    auto *Soltura = static_cast<QDropEvent *>(Evento);
    const QStringList Caminhos = TArquivosLista::CaminhosSoltos(Soltura->mimeData());
    if (Caminhos.isEmpty())
        return true; // not taken: the drag shows it cannot land here
    // Accepted on enter and move too, so the cursor shows the drop is allowed; only Drop adds
    // rows.
    Soltura->acceptProposedAction();
    if (Tipo == QEvent::Drop) {
        // The drop comes from another program's window, so this one is brought forward before any
        // duplicate message appears.
        fPagina->activateWindow();
        fPagina->raise();
        TAplicacao::Proteger([&] {
            for (const QString &Caminho : Caminhos)
                TArquivosLista::Incluir(fGrade, Caminho);
        });
    }
    return true;
}
