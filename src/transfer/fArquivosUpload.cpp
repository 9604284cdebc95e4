/*
 * Packs the files listed in the page's grid into one 7z archive in the temporary folder and
 * uploads it to a cloud path built from the directory label. Typing in the base edit refreshes
 * that label through TArquivosRemotos::DiretorioBase, and the send click reads it later. A send
 * disables its own button, compresses, logs in with the user from the backup login page, then
 * uploads. Avançar is enabled only after all of these finish without an exception.
 */
#include "fArquivosUpload.h"
#include "ui_fArquivosUpload.h"

#include "U7Zip.h"
#include "UAplicacao.h"
#include "UArquivosLista.h"
#include "UArquivosRemotos.h"
#include "UBackup.h"
#include "UExecUtils.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "fLoginBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TfrmArquivosUpload::TfrmArquivosUpload(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosUpload>())
{
    ui->setupUi(this);
    setFixedSize(LarguraPagina, AlturaPagina);
    // Cancelar sits 24 px from the right and 16 px from the bottom of the fixed-size page, and
    // Avançar sits 21 px to its left on the same row.
    btnCancelar->move(LarguraPagina - 24 - btnCancelar->width(),
                      AlturaPagina - 16 - btnCancelar->height());
    btnAvancar->move(btnCancelar->x() - 21 - btnAvancar->width(), btnCancelar->y());
    // It stays off until an upload completes in btnEnviarClick.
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
    // Compression and upload block this thread, so events are processed here to let the new status
    // text paint before the slow step starts.
    QCoreApplication::processEvents();
}

void TfrmArquivosUpload::btnEnviarClick()
{
    // One send at a time; the button comes back on every path.
    struct TReativar
    {
        QPushButton *Botao;
        // The destructor runs on a normal return, an early return or a throw, so the button is
        // never left disabled.
        ~TReativar() { Botao->setEnabled(true); }
    } Reativar{ui->btnEnviar};
    ui->btnEnviar->setEnabled(false);

    // Only the temporary folder is wanted; the empty file made to find it is ours to remove.
    const QString Temporario = TExecUtils::ArquivoTemporarioNome();
    if (Temporario.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível usar a pasta temporária"));
    // The name is only used for its folder, so the placeholder file is deleted at once.
    QFile::remove(Temporario);
    const QString Arquivo =
        QDir::toNativeSeparators(QFileInfo(Temporario).absolutePath() + QStringLiteral("/temp.7z"));
    if (!ArquivosCompactar(Arquivo))
        return;
    // The label text is joined to the file name with no separator added. For example, a label of
    // "x/" gives "./x/temp.7z".
    const QString Nuvem =
        QStringLiteral("./") + ui->lblDiretorio->text() + QFileInfo(Arquivo).fileName();
    ArquivoEnviar(Arquivo, Nuvem);
    SituacaoMostrar(QStringLiteral("Arquivo enviado com sucesso: ") + Nuvem);
    btnAvancar->setEnabled(true);
}

bool TfrmArquivosUpload::ArquivosCompactar(const QString &ArquivoNome)
{
    const QStringList Lista = Arquivos();
    // A leftover archive from an earlier run must be deleted first. If it cannot be, the send
    // stops with only the status line to say why.
    if (QFileInfo::exists(ArquivoNome) && !QFile::remove(ArquivoNome)) {
        SituacaoMostrar(
            QStringLiteral("Não foi possível substituir o arquivo de atualização existente"));
        return false;
    }
    SituacaoMostrar(QStringLiteral("Compactando os arquivos..."));
    T7Zip().Compactar(Lista, ArquivoNome, QString());
    return true;
}

void TfrmArquivosUpload::ArquivoEnviar(const QString &ArquivoLocal, const QString &ArquivoNuvem)
{
    // The login page must already exist among the steps, because its BackupUsuario supplies the
    // cloud credentials.
    TfrmLoginBackup *Login = TPassos::PassoObter<TfrmLoginBackup>();
    TBackup Backup;
    SituacaoMostrar(QStringLiteral("Fazendo login na nuvem"));
    Backup.Login(Login->BackupUsuario());
    SituacaoMostrar(QStringLiteral("Enviando o backup para a nuvem"));
    Backup.Realizar(ArquivoLocal, ArquivoNuvem);
}
