#include "fArquivosUpload.h"
#include "ui_fArquivosUpload.h"

#include "UAplicacao.h"
#include "UArquivosLista.h"
#include "UArquivosRemotos.h"
#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "UTransferencia.h"
#include "fLoginBackup.h"

TfrmArquivosUpload::TfrmArquivosUpload(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosUpload>())
{
    ui->setupUi(this);
    setFixedSize(LarguraPagina, AlturaPagina);
    btnCancelar->move(LarguraPagina - 24 - btnCancelar->width(),
                      AlturaPagina - 16 - btnCancelar->height());
    btnAvancar->move(btnCancelar->x() - 21 - btnAvancar->width(), btnCancelar->y());
    btnAvancar->setEnabled(false);

    new TArquivosSoltura(this, ui->grdArquivos);

    connect(ui->edtBase, &QLineEdit::textChanged, this, [this] { edtBasePropertiesChange(); });
    connect(ui->btnEnviar, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnEnviarClick(); }); });
    EditKeyPress({ui->edtBase});
    TabOrdemDefinir({ui->edtBase, ui->grdArquivos, ui->btnEnviar});
}

TfrmArquivosUpload::~TfrmArquivosUpload() = default;

QStringList TfrmArquivosUpload::Arquivos() const
{
    return TArquivosLista::Caminhos(ui->grdArquivos);
}

void TfrmArquivosUpload::edtBasePropertiesChange()
{
    ui->lblDiretorio->setText(TArquivosRemotos::DiretorioBase(ui->edtBase->text()));
}

void TfrmArquivosUpload::SituacaoMostrar(const QString &Texto)
{
    ui->lblSituacao->setText(Texto);
    QCoreApplication::processEvents();
}

void TfrmArquivosUpload::btnEnviarClick()
{
    // One send at a time: the page is held until it ends.
    const TOcupado Ocupado(*this);
    TPerguntasJanela Perguntas(TPassos::FormPrincipal());
    TRelatoSituacao Relato([this](const QString &Texto) { SituacaoMostrar(Texto); });
    const QString Nuvem =
        TTransferencia::Enviar(TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario(), Arquivos(),
                               ui->lblDiretorio->text(), Perguntas, Relato);
    if (Nuvem.isEmpty())
        return;
    SituacaoMostrar(QStringLiteral("Arquivo enviado com sucesso: ") + Nuvem);
    btnAvancar->setEnabled(true);
}
