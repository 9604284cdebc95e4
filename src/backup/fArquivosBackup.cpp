/*
 * A wizard page where the user gathers extra files to go into the backup archive beside the dump.
 * Files come in by dropping them on the window and leave through the remove button. Laying out the
 * grid, reading dropped paths, adding a row and reading the paths back are all handed to
 * TArquivosLista, so this class only routes events there. The run page reads the result afterwards
 * through ArquivosObter.
 */
#include "fArquivosBackup.h"
#include "ui_fArquivosBackup.h"

#include "UAplicacao.h"
#include "UArquivosLista.h"

#include <QDragEnterEvent>
#include <QDropEvent>

TfrmArquivosBackup::TfrmArquivosBackup(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosBackup>())
{
    ui->setupUi(this);
    TArquivosLista::GradePreparar(ui->grdArquivos);
    setAcceptDrops(true);
    // The click is run inside TAplicacao::Proteger, the same wrapper the drop handler uses around
    // its work.
    connect(ui->btnRemover, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnRemoverClick(); }); });
    TabOrdemDefinir({ui->btnRemover, ui->grdArquivos});
}

TfrmArquivosBackup::~TfrmArquivosBackup() = default;

// A drag is accepted only when its data yields at least one path, so drags of anything else are
// refused from the start.
void TfrmArquivosBackup::dragEnterEvent(QDragEnterEvent *Evento)
{
    if (!TArquivosLista::CaminhosSoltos(Evento->mimeData()).isEmpty())
        Evento->acceptProposedAction();
}

void TfrmArquivosBackup::dragMoveEvent(QDragMoveEvent *Evento)
{
    if (!TArquivosLista::CaminhosSoltos(Evento->mimeData()).isEmpty())
        Evento->acceptProposedAction();
}

void TfrmArquivosBackup::dropEvent(QDropEvent *Evento)
{
    const QStringList Caminhos = TArquivosLista::CaminhosSoltos(Evento->mimeData());
    if (Caminhos.isEmpty())
        return;
    Evento->acceptProposedAction();
    // A drop from another window leaves that window in front, so this one is activated and raised
    // to show the new rows.
    activateWindow();
    raise();
    TAplicacao::Proteger([&] {
        for (const QString &Caminho : Caminhos)
            ArquivoIncluir(Caminho);
    });
}

void TfrmArquivosBackup::ArquivoIncluir(const QString &ArquivoNome)
{
    TArquivosLista::Incluir(ui->grdArquivos, ArquivoNome);
}

void TfrmArquivosBackup::btnRemoverClick()
{
    QTableWidget *Grade = ui->grdArquivos;
    // currentRow is -1 when no row is current, so a click with nothing selected changes nothing.
    const int Linha = Grade->currentRow();
    if (Linha >= 0 && Linha < Grade->rowCount())
        Grade->removeRow(Linha);
}

void TfrmArquivosBackup::ArquivosObter(QStringList &Arquivos) const
{
    // Appends to the caller's list rather than replacing it; Executar then adds the dump after
    // these paths.
    Arquivos << TArquivosLista::Caminhos(ui->grdArquivos);
}
