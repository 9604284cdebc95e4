/*
 * Lets the user pick remote files to download. On its first run the page lists the delivery area
 * into one tree, and a button lists the folder derived from the base field into the second tree.
 * Each listing holds the page busy, reports on a status panel and builds bold category rows with
 * checkable file rows, greying out names that TNomeArquivo rejects. Arquivos gathers the ticked
 * rows into remote paths once and keeps them. DestinoLocal gives the local folder, which starts as
 * a dated folder on the desktop and gets a trailing separator before navigation.
 */
#include "fArquivosDownload.h"
#include "ui_fArquivosDownload.h"

#include "UAplicacao.h"
#include "UArquivosRemotos.h"
#include "UMensagem.h"
#include "UNomeArquivo.h"
#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "UTransferencia.h"
#include "fLoginBackup.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Serves both as the listing root and as the prefix of ticked delivery files, so it ends in "/".
const QString EntregaDiretorio = QStringLiteral("./entrega/");

QString SeparadorIncluir(const QString &Pasta)
{
    // Uses the native separator. Example on Windows: "C:\x" becomes "C:\x\", and "C:\x\" is
    // returned unchanged.
    const QString Separador = QDir::toNativeSeparators(QStringLiteral("/"));
    return Pasta.endsWith(Separador) ? Pasta : Pasta + Separador;
}

} // namespace

QString TfrmArquivosDownload::NomeInvalidoDica(const QString &Motivo)
{
    return QStringLiteral("Este arquivo não pode ser baixado: %1. Peça à Orva Sistemas que o "
                          "renomeie.")
        .arg(Motivo);
}

TfrmArquivosDownload::TfrmArquivosDownload(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosDownload>())
{
    ui->setupUi(this);
    setFixedSize(LarguraPagina, AlturaPagina);
    // The page is larger than the base frame, so the buttons are moved to its lower right corner.
    // Example: "Cancelar" of width w gets x = 796 - 24 - w, and "Avançar" sits 21 px to the left
    // of it.
    btnCancelar->move(LarguraPagina - 24 - btnCancelar->width(),
                      AlturaPagina - 16 - btnCancelar->height());
    btnAvancar->move(btnCancelar->x() - 21 - btnAvancar->width(), btnCancelar->y());
    for (QTreeWidget *Grid : {ui->grdArquivos, ui->grdTemp})
        Grid->setColumnWidth(0, 295);

    // The directory label follows every edit of the base field.
    connect(ui->edtBase, &QLineEdit::textChanged, this, [this] { edtBasePropertiesChange(); });
    connect(ui->btnTransferenciaTemporaria, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnTransferenciaTemporariaClick(); }); });
    connect(ui->btnAbrir, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnAbrirClick(); }); });
    EditKeyPress({ui->edtBase, ui->edtDestino});
    TabOrdemDefinir(
        {ui->grdArquivos, ui->edtBase, ui->btnTransferenciaTemporaria, ui->grdTemp, ui->btnAbrir});
    // The status panel is raised above the trees so that it is seen during the first listing; a
    // successful listing hides it.
    ui->panSituacao->raise();
    TAplicacao::Proteger([this] { FormCreate(); });
}

TfrmArquivosDownload::~TfrmArquivosDownload() = default;

void TfrmArquivosDownload::FormCreate()
{
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (Desktop.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível localizar a área de trabalho do usuário"));
    // The desktop path, plus a folder named by today's date as year_month_day, in native
    // separators and ending in one.
    ui->edtDestino->setText(SeparadorIncluir(QDir::toNativeSeparators(
        Desktop + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")))));
}

void TfrmArquivosDownload::WMExecutar()
{
    // Loaded once per page, also when the load fails or the page is shown again.
    if (fArquivosPadrao)
        return;
    fArquivosPadrao = true;
    ArquivosCarregar(ui->grdArquivos, EntregaDiretorio);
}

void TfrmArquivosDownload::SituacaoMostrar(const QString &Texto)
{
    ui->lblSituacao->setText(Texto);
    QCoreApplication::processEvents();
}

void TfrmArquivosDownload::ArquivosCarregar(QTreeWidget *Grid, const QString &Diretorio)
{
    // The page is held while the listing serves the GUI's events: a click on "Avançar" here
    // would start a download from a half-filled tree. The tree keeps painting meanwhile.
    {
        // If the listing throws, the hold ends here and the exception leaves the method before the
        // status panel is hidden, so the panel stays up.
        const TOcupado Ocupado(*this);
        Grid->clear();
        const TBackupUsuario Usuario = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
        SituacaoMostrar(QStringLiteral("Obtendo a lista de arquivos"));
        TPerguntasJanela Perguntas(TPassos::FormPrincipal());
        TRelatoSituacao Relato([this](const QString &Texto) { SituacaoMostrar(Texto); });
        const QList<TTransferencia::TCategoria> Categorias =
            TTransferencia::Listar(Usuario, Diretorio, Perguntas, Relato);
        // Each file row goes under the category it was listed for, whatever the names' case.
        for (const TTransferencia::TCategoria &Lista : Categorias) {
            // Category rows are only enabled, never checkable, so only file rows can carry a tick.
            auto *Categoria = new QTreeWidgetItem(Grid, {Lista.Entrada});
            QFont Fonte = Categoria->font(0);
            Fonte.setBold(true);
            Categoria->setFont(0, Fonte);
            Categoria->setFlags(Qt::ItemIsEnabled);
            Categoria->setFirstColumnSpanned(true);
            for (const QString &Nome : Lista.Arquivos) {
                auto *Linha = new QTreeWidgetItem(Categoria, {Nome});
                // Shown, so the user knows it is there, but not for download: on Windows such a
                // name would land outside the folder or open a device.
                const QString Motivo = TNomeArquivo::Motivo(Nome);
                if (!Motivo.isEmpty()) {
                    Linha->setFlags(Qt::ItemIsEnabled);
                    Linha->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
                    Linha->setToolTip(0, NomeInvalidoDica(Motivo));
                    continue;
                }
                Linha->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                // The explicit Unchecked state is what makes the checkbox appear on the row.
                Linha->setCheckState(0, Qt::Unchecked);
            }
            Categoria->setExpanded(true);
        }
    }
    ui->panSituacao->hide();
}

void TfrmArquivosDownload::ArquivosMarcadosIncluir(QTreeWidget *Grid, QStringList &Lista,
                                                   const QString &Prefixo)
{
    // Each path is Prefixo, then the category text, then the file name, with no separator inserted
    // between them.
    for (int c = 0; c < Grid->topLevelItemCount(); ++c) {
        const QTreeWidgetItem *Categoria = Grid->topLevelItem(c);
        const QString Diretorio = Prefixo + Categoria->text(0);
        for (int f = 0; f < Categoria->childCount(); ++f) {
            const QTreeWidgetItem *Linha = Categoria->child(f);
            if (Linha->checkState(0) == Qt::Checked)
                Lista << Diretorio + Linha->text(0);
        }
    }
}

const QStringList &TfrmArquivosDownload::Arquivos()
{
    // Built on the first call only; ticks changed later are not seen. Delivery files come first,
    // then the second tree's files under "./" plus the directory label.
    if (!fArquivosLista) {
        QStringList Lista;
        ArquivosMarcadosIncluir(ui->grdArquivos, Lista, EntregaDiretorio);
        ArquivosMarcadosIncluir(ui->grdTemp, Lista,
                                QStringLiteral("./") + ui->lblDiretorio->text());
        fArquivosLista = Lista;
    }
    return *fArquivosLista;
}

QString TfrmArquivosDownload::DestinoLocal() const
{
    return ui->edtDestino->text();
}

void TfrmArquivosDownload::edtBasePropertiesChange()
{
    ui->lblDiretorio->setText(TArquivosRemotos::DiretorioBase(ui->edtBase->text()));
}

void TfrmArquivosDownload::btnTransferenciaTemporariaClick()
{
    ArquivosCarregar(ui->grdTemp, ui->lblDiretorio->text());
}

void TfrmArquivosDownload::btnAbrirClick()
{
    QString Escolhido;
    {
        // The page is held while the save dialog is open.
        const TOcupado Ocupado(*this);
        Escolhido = TDialogos::ArquivoSalvar(this, QStringLiteral("Salvar como"),
                                             ui->edtDestino->text(), QStringLiteral("Download"));
    }
    // Only the folder counts: the dialog serves to pick where the files go.
    if (!Escolhido.isEmpty())
        ui->edtDestino->setText(
            SeparadorIncluir(QDir::toNativeSeparators(QFileInfo(Escolhido).absolutePath())));
}

void TfrmArquivosDownload::btnAvancarClick()
{
    // A typed folder without the trailing separator gets one before the next step reads
    // DestinoLocal.
    ui->edtDestino->setText(SeparadorIncluir(ui->edtDestino->text()));
    TfrmPasso::btnAvancarClick();
}
