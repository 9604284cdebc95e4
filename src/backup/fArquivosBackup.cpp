#include "fArquivosBackup.h"
#include "ui_fArquivosBackup.h"

#include "UAplicacao.h"
#include "UMensagem.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace {
QStringList CaminhosLocais(const QMimeData *Dados)
{
    QStringList Caminhos;
    if (!Dados || !Dados->hasUrls())
        return Caminhos;
    for (const QUrl &Url : Dados->urls())
        if (Url.isLocalFile())
            Caminhos << QDir::toNativeSeparators(Url.toLocalFile());
    return Caminhos;
}

// The name part, also for a folder delivered with a trailing separator.
QString NomeParte(QString Caminho)
{
    while (Caminho.size() > 1 &&
           (Caminho.endsWith(QLatin1Char('/')) || Caminho.endsWith(QLatin1Char('\\'))))
        Caminho.chop(1);
    const qsizetype Barra =
        qMax(Caminho.lastIndexOf(QLatin1Char('/')), Caminho.lastIndexOf(QLatin1Char('\\')));
    return Caminho.mid(Barra + 1);
}
} // namespace

TfrmArquivosBackup::TfrmArquivosBackup(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosBackup>())
{
    ui->setupUi(this);
    ui->grdArquivos->setColumnWidth(0, 200);
    ui->grdArquivos->setColumnWidth(1, 351);
    ui->grdArquivos->verticalHeader()->setVisible(true);
    ui->grdArquivos->verticalHeader()->setDefaultSectionSize(20);
    ui->grdArquivos->setTextElideMode(Qt::ElideMiddle);
    // Drops on the grid reach the page: the grid itself accepts none.
    ui->grdArquivos->setAcceptDrops(false);
    ui->grdArquivos->viewport()->setAcceptDrops(false);
    setAcceptDrops(true);
    connect(ui->btnRemover, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnRemoverClick(); }); });
    TabOrdemDefinir({ui->btnRemover, ui->grdArquivos});
}

TfrmArquivosBackup::~TfrmArquivosBackup() = default;

void TfrmArquivosBackup::dragEnterEvent(QDragEnterEvent *Evento)
{
    if (!CaminhosLocais(Evento->mimeData()).isEmpty())
        Evento->acceptProposedAction();
}

void TfrmArquivosBackup::dragMoveEvent(QDragMoveEvent *Evento)
{
    if (!CaminhosLocais(Evento->mimeData()).isEmpty())
        Evento->acceptProposedAction();
}

void TfrmArquivosBackup::dropEvent(QDropEvent *Evento)
{
    const QStringList Caminhos = CaminhosLocais(Evento->mimeData());
    if (Caminhos.isEmpty())
        return;
    Evento->acceptProposedAction();
    activateWindow();
    raise();
    TAplicacao::Proteger([&] {
        for (const QString &Caminho : Caminhos)
            ArquivoIncluir(Caminho);
    });
}

void TfrmArquivosBackup::ArquivoIncluir(const QString &ArquivoNome)
{
    QTableWidget *Grade = ui->grdArquivos;
    for (int Linha = 0; Linha < Grade->rowCount(); ++Linha) {
        if (Grade->item(Linha, 1)->text() == ArquivoNome) {
            MensagemMostrar(QStringLiteral("O arquivo já foi adicionado"), TAplicacao::Titulo(),
                            MB_ICONINFORMATION);
            return;
        }
    }
    const int Linha = Grade->rowCount();
    Grade->insertRow(Linha);
    auto *Nome = new QTableWidgetItem(NomeParte(ArquivoNome));
    auto *Caminho = new QTableWidgetItem(ArquivoNome);
    Nome->setToolTip(ArquivoNome);
    Caminho->setToolTip(ArquivoNome);
    Grade->setItem(Linha, 0, Nome);
    Grade->setItem(Linha, 1, Caminho);
}

void TfrmArquivosBackup::btnRemoverClick()
{
    QTableWidget *Grade = ui->grdArquivos;
    const int Linha = Grade->currentRow();
    if (Linha >= 0 && Linha < Grade->rowCount())
        Grade->removeRow(Linha);
}

void TfrmArquivosBackup::ArquivosObter(QStringList &Arquivos) const
{
    for (int Linha = 0; Linha < ui->grdArquivos->rowCount(); ++Linha)
        Arquivos << ui->grdArquivos->item(Linha, 1)->text();
}
