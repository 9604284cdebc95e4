/*
 * Lets the user list local files, name a base directory and send the files. "Enviar" is usable
 * only when the list has rows and the base field has non-blank text. "Avançar" becomes usable only
 * after a send returns a remote name. A send holds the page busy and reports on the status label.
 * A failure shows its message, and for a login, server-access or server-key cause it offers
 * "Tentar novamente", which goes back to the login page. Changing the list clears the status and
 * any failure shown.
 */
#include "fArquivosUpload.h"
#include "ui_fArquivosUpload.h"

#include "UAplicacao.h"
#include "UArquivosLista.h"
#include "UArquivosRemotos.h"
#include "UFalhas.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "UTransferencia.h"
#include "fLoginBackup.h"

#include <QAbstractItemModel>

TfrmArquivosUpload::TfrmArquivosUpload(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosUpload>())
{
    ui->setupUi(this);
    setFixedSize(LarguraPagina, AlturaPagina);
    btnCancelar->move(LarguraPagina - 24 - btnCancelar->width(),
                      AlturaPagina - 16 - btnCancelar->height());
    btnAvancar->move(btnCancelar->x() - 21 - btnAvancar->width(), btnCancelar->y());
    // Stays off until a send succeeds.
    btnAvancar->setEnabled(false);

    new TArquivosSoltura(this, ui->grdArquivos);
    TArquivosLista::BotaoIncluirPreparar(this, ui->grdArquivos, ui->btnIncluir);
    // Sets the initial state: the list is empty, so "Enviar" starts disabled.
    EnviarHabilitar();

    QAbstractItemModel *Lista = ui->grdArquivos->model();
    // Both insertions and removals re-evaluate the page.
    connect(Lista, &QAbstractItemModel::rowsInserted, this, [this] { ListaAlterada(); });
    connect(Lista, &QAbstractItemModel::rowsRemoved, this, [this] { ListaAlterada(); });
    connect(ui->edtBase, &QLineEdit::textChanged, this, [this] { edtBasePropertiesChange(); });
    connect(ui->btnRemover, &QPushButton::clicked, this,
            [this] { TArquivosLista::Remover(ui->grdArquivos); });
    connect(ui->btnEnviar, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnEnviarClick(); }); });
    connect(ui->btnTentarNovamente, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnTentarNovamenteClick(); }); });
    EditKeyPress({ui->edtBase});
    TabOrdemDefinir({ui->edtBase, ui->btnIncluir, ui->btnRemover, ui->grdArquivos, ui->btnEnviar,
                     ui->btnTentarNovamente});
}

TfrmArquivosUpload::~TfrmArquivosUpload() = default;

QStringList TfrmArquivosUpload::Arquivos() const
{
    return TArquivosLista::Caminhos(ui->grdArquivos);
}

void TfrmArquivosUpload::edtBasePropertiesChange()
{
    ui->lblDiretorio->setText(TArquivosRemotos::DiretorioBase(ui->edtBase->text()));
    EnviarHabilitar();
}

void TfrmArquivosUpload::EnviarHabilitar()
{
    // Example: two rows and a base field of "  " gives an empty trimmed text, so the button stays
    // disabled.
    ui->btnEnviar->setEnabled(ui->grdArquivos->rowCount() > 0 &&
                              !ui->edtBase->text().trimmed().isEmpty());
}

void TfrmArquivosUpload::ListaAlterada()
{
    // What the status and a failure said was about the list as it was.
    ui->lblSituacao->clear();
    FalhaMostrar(QString());
    EnviarHabilitar();
}

void TfrmArquivosUpload::FalhaMostrar(const QString &Texto)
{
    RotuloTextoDefinir(ui->lblFalha, Texto);
    ui->lblFalha->setVisible(!Texto.isEmpty());
    if (Texto.isEmpty()) {
        // Clearing the failure also drops the retry target, so "Tentar novamente" cannot act on an
        // old failure.
        fRepeticao = nullptr;
        ui->btnTentarNovamente->hide();
    }
}

void TfrmArquivosUpload::SituacaoMostrar(const QString &Texto)
{
    ui->lblSituacao->setText(Texto);
    QCoreApplication::processEvents();
}

void TfrmArquivosUpload::btnEnviarClick()
{
    if (!ui->btnEnviar->isEnabled())
        return;
    FalhaMostrar(QString());
    QString Nuvem;
    try {
        // One send at a time: the page is held until it ends.
        const TOcupado Ocupado(*this);
        TPerguntasJanela Perguntas(TPassos::FormPrincipal());
        TRelatoSituacao Relato([this](const QString &Texto) { SituacaoMostrar(Texto); });
        // Sends the files of the list to the directory shown in the label. An empty result shows
        // nothing and leaves "Avançar" as it was.
        Nuvem = TTransferencia::Enviar(TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario(),
                                       Arquivos(), ui->lblDiretorio->text(), Perguntas, Relato);
    } catch (const EOrvaCancelado &) {
        throw; // the program is ending at the user's request
    } catch (...) {
        // Runs after the hold has ended, so the page is usable again when the failure shows.
        FalhaTratar(std::current_exception());
        return;
    }
    if (Nuvem.isEmpty())
        return;
    SituacaoMostrar(QStringLiteral("Arquivo enviado com sucesso: ") + Nuvem);
    btnAvancar->setEnabled(true);
}

void TfrmArquivosUpload::FalhaTratar(std::exception_ptr Erro)
{
    SituacaoMostrar(QStringLiteral("Os arquivos não foram enviados."));
    FalhaMostrar(TAplicacao::ExcecaoMensagem(Erro));
    // A login, an address or a key is mended on the login page; the rest here ("Enviar" again).
    switch (TFalhas::Causa(Erro)) {
    case TCausa::LoginServidor:
    case TCausa::ServidorInacessivel:
    case TCausa::ChaveServidor:
        fRepeticao = TPassos::PassoObter<TfrmLoginBackup>();
        ui->btnTentarNovamente->show();
        break;
    default:
        break;
    }
}

void TfrmArquivosUpload::btnTentarNovamenteClick()
{
    // Copied before FalhaMostrar clears fRepeticao.
    TfrmPasso *Login = fRepeticao;
    if (!Login)
        return;
    FalhaMostrar(QString());
    ui->lblSituacao->clear();
    // The login page as it was left; its "Avançar" shows this page again, list and all.
    TPassos::Voltar(this, Login);
}
