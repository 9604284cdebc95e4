/*
 * Backup page that lists extra local files and folders for the run. The constructor wires drops
 * and the "+" menu into the grid, the remove button deletes the current row, and ArquivosObter
 * hands the listed paths to the run page and the schedule.
 */
#include "fArquivosBackup.h"
#include "ui_fArquivosBackup.h"

#include "UAplicacao.h"
#include "UArquivosLista.h"

TfrmArquivosBackup::TfrmArquivosBackup(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosBackup>())
{
    ui->setupUi(this);
    // The filter's QObject parent is this page, so the page deletes it; no pointer needs keeping.
    new TArquivosSoltura(this, ui->grdArquivos);
    TArquivosLista::BotaoIncluirPreparar(this, ui->grdArquivos, ui->btnIncluir);
    connect(ui->btnRemover, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnRemoverClick(); }); });
    TabOrdemDefinir({ui->btnIncluir, ui->btnRemover, ui->grdArquivos});
}

TfrmArquivosBackup::~TfrmArquivosBackup() = default;

void TfrmArquivosBackup::btnRemoverClick()
{
    TArquivosLista::Remover(ui->grdArquivos);
}

void TfrmArquivosBackup::ArquivosObter(QStringList &Arquivos) const
{
    Arquivos << TArquivosLista::Caminhos(ui->grdArquivos);
}
