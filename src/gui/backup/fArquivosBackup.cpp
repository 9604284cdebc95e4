#include "fArquivosBackup.h"
#include "ui_fArquivosBackup.h"

#include "UAplicacao.h"
#include "UArquivosLista.h"

TfrmArquivosBackup::TfrmArquivosBackup(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosBackup>())
{
    ui->setupUi(this);
    new TArquivosSoltura(this, ui->grdArquivos);
    connect(ui->btnRemover, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnRemoverClick(); }); });
    TabOrdemDefinir({ui->btnRemover, ui->grdArquivos});
}

TfrmArquivosBackup::~TfrmArquivosBackup() = default;

void TfrmArquivosBackup::btnRemoverClick()
{
    QTableWidget *Grade = ui->grdArquivos;
    const int Linha = Grade->currentRow();
    if (Linha >= 0 && Linha < Grade->rowCount())
        Grade->removeRow(Linha);
}

void TfrmArquivosBackup::ArquivosObter(QStringList &Arquivos) const
{
    Arquivos << TArquivosLista::Caminhos(ui->grdArquivos);
}
