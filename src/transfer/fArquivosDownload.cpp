/*
 * Drives the download page. On its first showing it lists the delivery folder over SSH into one
 * grid, and a button lists the base's temp folder into a second grid. The ticked files of both
 * grids, with their remote paths, become the list the next step fetches into the destination
 * folder. Each load lists folder by folder and serves the GUI's events through the status label. A
 * counter keeps the load button off until every overlapping load has ended.
 */
#include "fArquivosDownload.h"
#include "ui_fArquivosDownload.h"

#include "UAplicacao.h"
#include "UArquivosRemotos.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "fLoginBackup.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The remote folder of the first grid, relative to the login folder; it is also the prefix of that
// grid's ticked files.
const QString EntregaDiretorio = QStringLiteral("./entrega/");

// Gives the load button back on every path. The grid keeps painting: the status texts serve
// the GUI's events during the load, and a grid with painting off shows as a blank hole.
class TCarregamento final
{
public:
    // Counted rather than a plain flag: a second load can start while the first one is serving
    // events, and the button comes back only when the last load ends.
    TCarregamento(QPushButton *Botao, int &Contador) : fBotao(Botao), fContador(Contador)
    {
        ++fContador;
        fBotao->setEnabled(false);
    }
    ~TCarregamento()
    {
        if (--fContador == 0)
            fBotao->setEnabled(true);
    }
    TCarregamento(const TCarregamento &) = delete;
    TCarregamento &operator=(const TCarregamento &) = delete;

private:
    QPushButton *fBotao;
    int &fContador;
};

// Adds the platform's separator only when it is missing: on Windows "C:\x" gives "C:\x\", and
// "C:\x\" stays as it is.
QString SeparadorIncluir(const QString &Pasta)
{
    const QString Separador = QDir::toNativeSeparators(QStringLiteral("/"));
    return Pasta.endsWith(Separador) ? Pasta : Pasta + Separador;
}

} // namespace

TfrmArquivosDownload::TfrmArquivosDownload(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmArquivosDownload>())
{
    ui->setupUi(this);
    setFixedSize(LarguraPagina, AlturaPagina);
    // Cancelar sits 24 pixels from the right edge and 16 from the bottom; Avançar sits 21 pixels
    // to its left on the same row.
    btnCancelar->move(LarguraPagina - 24 - btnCancelar->width(),
                      AlturaPagina - 16 - btnCancelar->height());
    btnAvancar->move(btnCancelar->x() - 21 - btnAvancar->width(), btnCancelar->y());
    for (QTreeWidget *Grid : {ui->grdArquivos, ui->grdTemp})
        Grid->setColumnWidth(0, 295);

    connect(ui->edtBase, &QLineEdit::textChanged, this, [this] { edtBasePropertiesChange(); });
    connect(ui->btnTransferenciaTemporaria, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnTransferenciaTemporariaClick(); }); });
    connect(ui->btnAbrir, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnAbrirClick(); }); });
    EditKeyPress({ui->edtBase, ui->edtDestino});
    TabOrdemDefinir(
        {ui->grdArquivos, ui->edtBase, ui->btnTransferenciaTemporaria, ui->grdTemp, ui->btnAbrir});
    ui->panSituacao->raise();
    TAplicacao::Proteger([this] { FormCreate(); });
}

TfrmArquivosDownload::~TfrmArquivosDownload() = default;

void TfrmArquivosDownload::FormCreate()
{
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (Desktop.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível localizar a área de trabalho do usuário"));
    // The default destination is a desktop folder named from today's date in the form yyyy_MM_dd,
    // ending in a separator.
    ui->edtDestino->setText(SeparadorIncluir(QDir::toNativeSeparators(
        Desktop + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")))));
}

void TfrmArquivosDownload::WMExecutar()
{
    // Loaded once per page, also when the load fails or the page is shown again.
    if (fArquivosPadrao)
        return;
    // Set before the load, so a load that throws is not tried again.
    fArquivosPadrao = true;
    ArquivosCarregar(ui->grdArquivos, EntregaDiretorio);
}

void TfrmArquivosDownload::SituacaoMostrar(const QString &Texto)
{
    ui->lblSituacao->setText(Texto);
    // Serves pending events so the new text paints between the blocking SSH calls; other handlers,
    // another load among them, can run meanwhile.
    QCoreApplication::processEvents();
}

void TfrmArquivosDownload::ArquivosCarregar(QTreeWidget *Grid, const QString &Diretorio)
{
    {
        // This inner scope gives the button back before the status panel is hidden. When anything
        // throws, the panel stays shown with its last text.
        TCarregamento Carregamento(ui->btnTransferenciaTemporaria, fCarregando);
        Grid->clear();
        // The account is read from the login page on every load, so a change made there applies to
        // the next load.
        const TBackupUsuario Usuario = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
        SituacaoMostrar(QStringLiteral("Obtendo a lista de arquivos"));
        TLibSSH2 Ssh(Usuario.Host(), Usuario.PortaNumero(), Usuario.Usuario(), Usuario.Senha(),
                     QString(), ChaveHostPerguntar);
        SituacaoMostrar(QStringLiteral("Fazendo login na nuvem"));
        Ssh.Conectar();

        SituacaoMostrar(QStringLiteral("Obtendo a lista de diretórios"));
        const QStringList Entradas = TArquivosRemotos::DiretoriosListar(Ssh, Diretorio);
        // Each file row goes under the category it was listed for, whatever the names' case.
        QVector<QTreeWidgetItem *> Categorias;
        for (const QString &Entrada : Entradas) {
            // Every category row is made before any file list is fetched, so each folder shows
            // while its files are still coming.
            auto *Categoria = new QTreeWidgetItem(Grid, {Entrada});
            QFont Fonte = Categoria->font(0);
            Fonte.setBold(true);
            Categoria->setFont(0, Fonte);
            // Category rows can be neither selected nor ticked; only file rows get a check box.
            Categoria->setFlags(Qt::ItemIsEnabled);
            Categoria->setFirstColumnSpanned(true);
            Categorias << Categoria;
        }
        const int n = int(Entradas.size());
        for (int i = 0; i < n; ++i) {
            const QString &Entrada = Entradas.at(i);
            SituacaoMostrar(QStringLiteral("Obtendo os arquivos do diretório  (%1 de %2)\n%3")
                                .arg(i + 1)
                                .arg(n)
                                .arg(Entrada));
            const QStringList Nomes = TArquivosRemotos::ArquivosListar(Ssh, Diretorio, Entrada);
            for (const QString &Nome : Nomes) {
                auto *Linha = new QTreeWidgetItem(Categorias.at(i), {Nome});
                Linha->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                Linha->setCheckState(0, Qt::Unchecked);
            }
            Categorias.at(i)->setExpanded(true);
        }
    }
    ui->panSituacao->hide();
}

void TfrmArquivosDownload::ArquivosMarcadosIncluir(QTreeWidget *Grid, QStringList &Lista,
                                                   const QString &Prefixo)
{
    // A ticked file's remote path is the prefix, then the category entry, then the name:
    // "./entrega/" + "Manuais/" + "a.pdf" gives "./entrega/Manuais/a.pdf", and the "/" category
    // gives "./entrega//a.pdf".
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
    // Built on the first call and kept, so later ticks or reloads do not change the list that is
    // returned.
    if (!fArquivosLista) {
        QStringList Lista;
        ArquivosMarcadosIncluir(ui->grdArquivos, Lista, EntregaDiretorio);
        // The temp grid's prefix is the base folder label as it reads at the first call.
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
    // Disabled while the dialog is open, and enabled again whether the dialog returns or throws.
    ui->btnAbrir->setEnabled(false);
    QString Escolhido;
    try {
        Escolhido = TDialogos::ArquivoSalvar(this, QStringLiteral("Salvar como"),
                                             QStringLiteral("Download"));
    } catch (...) {
        ui->btnAbrir->setEnabled(true);
        throw;
    }
    ui->btnAbrir->setEnabled(true);
    // Only the folder counts: the dialog serves to pick where the files go.
    if (!Escolhido.isEmpty())
        ui->edtDestino->setText(
            SeparadorIncluir(QDir::toNativeSeparators(QFileInfo(Escolhido).absolutePath())));
}

void TfrmArquivosDownload::btnAvancarClick()
{
    // The typed destination is made to end in a separator before the step runs, so appending a
    // file name gives a path inside the folder.
    ui->edtDestino->setText(SeparadorIncluir(ui->edtDestino->text()));
    TfrmPasso::btnAvancarClick();
}
