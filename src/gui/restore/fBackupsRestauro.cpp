#include "fBackupsRestauro.h"
#include "ui_fBackupsRestauro.h"

#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "UTexto.h"
#include "fLoginBackup.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidgetItem>

#include <algorithm>

TfrmBackupsRestauro::TfrmBackupsRestauro(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmBackupsRestauro>())
{
    ui->setupUi(this);
    auto *Grade = ui->grdBackups;
    // Four columns to start with; ListaMostrar adds "Servidor" when any backup names one.
    Grade->setColumnCount(4);
    Grade->setHorizontalHeaderLabels({QStringLiteral("Arquivo"), QStringLiteral("Empresa"),
                                      QStringLiteral("Data"), QStringLiteral("Tamanho")});
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grade->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting stays off so that row indexes keep matching fLista, which Backup and NomesElidir
    // rely on.
    Grade->setSortingEnabled(false);
    // The name takes what the other columns leave; a company name too long for its column is
    // cut in the middle, as the archive names are.
    Grade->setTextElideMode(Qt::ElideMiddle);
    Grade->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grade->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    for (int Coluna = 2; Coluna < 4; ++Coluna)
        Grade->horizontalHeader()->setSectionResizeMode(Coluna, QHeaderView::ResizeToContents);
    // The name's column follows the others' and the view's width: cut again whenever it moves.
    connect(Grade->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { NomesElidir(); });
    connect(Grade->horizontalHeader(), &QHeaderView::geometriesChanged, this,
            [this] { NomesElidir(); });
    TabOrdemDefinir({Grade});
    // A double click goes through the same checks as Avançar.
    connect(Grade, &QTableWidget::itemDoubleClicked, this, [this] { btnAvancarClick(); });
}

TfrmBackupsRestauro::~TfrmBackupsRestauro() = default;

std::optional<TBackupNuvem> TfrmBackupsRestauro::Backup() const
{
    const int Linha = ui->grdBackups->currentRow();
    // Covers -1, no current row, and a grid row beyond fLista.
    if (Linha < 0 || Linha >= fLista.size())
        return std::nullopt;
    return fLista.at(Linha);
}

void TfrmBackupsRestauro::Executar()
{
    const TBackupUsuario Servidor = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
    QList<TBackupNuvem> Lista;
    QStringList Avisos;
    // On failure the old list and grid stay as they were.
    if (!Conferir(ui->lblFalha, QStringLiteral("Buscando os backups no servidor..."), [&] {
            TPerguntasJanela Perguntas(TPassos::FormPrincipal());
            TRelatoNulo Relato;
            TBackup Backup(Perguntas, Relato);
            Lista = TRestauro::ListarServidores(Backup, Servidor, Avisos);
        }))
        return;
    // The choice survives a reload when that backup is still there.
    const std::optional<TBackupNuvem> Anterior = Backup();
    fLista = Lista;
    ListaMostrar();
    // Matched by Nome; this overrides ListaMostrar's preselection of the proved backup. With
    // duplicate names the last match wins.
    for (int I = 0; Anterior && I < fLista.size(); ++I)
        if (fLista.at(I).Nome == Anterior->Nome)
            ui->grdBackups->selectRow(I);
    // No selection here means neither the previous choice nor a proved backup is in the list.
    if (!fLista.isEmpty() && !Backup()) {
        ui->lblFalha->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\"; color: #7a5a00;"));
        ui->lblFalha->setText(QStringLiteral("Nenhum destes backups foi enviado e comprovado por "
                                             "este computador. Escolha um só se souber de onde "
                                             "ele veio."));
        ui->lblFalha->show();
    }
    if (fLista.isEmpty()) {
        ui->lblFalha->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\"; color: #a61b1b;"));
        ui->lblFalha->setText(QStringLiteral("Não há backups feitos por este programa na pasta "
                                             "./backup/ do servidor."));
        ui->lblFalha->show();
    }
    // A server of the list that could not be read: its backups are missing from the list.
    if (!Avisos.isEmpty()) {
        ui->lblFalha->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\"; color: #a61b1b;"));
        ui->lblFalha->setText(Avisos.join(QLatin1Char('\n')));
        ui->lblFalha->show();
    }
}

void TfrmBackupsRestauro::ListaMostrar()
{
    auto *Grade = ui->grdBackups;
    Grade->clearContents();
    // clearContents keeps the row count, so setRowCount then sizes the grid to the new list.
    Grade->setRowCount(int(fLista.size()));
    // With several servers, which one holds each backup.
    const bool Servidores = std::any_of(fLista.cbegin(), fLista.cend(), [](const TBackupNuvem &b) {
        return !b.Servidor.isEmpty();
    });
    // Reset on every fill, so a list without servers drops a Servidor column left from an earlier
    // one.
    Grade->setColumnCount(Servidores ? 5 : 4);
    if (Servidores) {
        Grade->setHorizontalHeaderItem(4, new QTableWidgetItem(QStringLiteral("Servidor")));
        Grade->horizontalHeader()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    }
    for (int I = 0; I < fLista.size(); ++I) {
        const TBackupNuvem &Item = fLista.at(I);
        QStringList Textos = {Item.Nome, Item.Empresa,
                              Item.Momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                              TTexto::Tamanho(Item.Tamanho)};
        if (Servidores)
            Textos << Item.Servidor;
        for (int Coluna = 0; Coluna < Textos.size(); ++Coluna) {
            auto *Celula = new QTableWidgetItem(Textos.at(Coluna));
            Celula->setToolTip(Textos.at(Coluna));
            Grade->setItem(I, Coluna, Celula);
        }
    }
    Grade->resizeColumnToContents(1);
    // The company column is fitted to its contents, then capped at EmpresaLarguraMaxima.
    Grade->setColumnWidth(1, qMin(Grade->columnWidth(1), EmpresaLarguraMaxima));
    // Runs after the widths are set, since the cut depends on the name column's final width.
    NomesElidir();
    // Only a backup this computer sent and proved is chosen for the person.
    Grade->clearSelection();
    // With no current cell, Backup reports nothing unless the proved backup's row is selected
    // below.
    Grade->setCurrentCell(-1, -1);
    const std::optional<TBackupNuvem> Comprovado = TRestauro::ComprovadoMaisRecente(fLista);
    for (int I = 0; Comprovado && I < fLista.size(); ++I)
        if (fLista.at(I).Nome == Comprovado->Nome)
            Grade->selectRow(I);
}

void TfrmBackupsRestauro::NomesElidir()
{
    // Names differ at their end (the date): cut in the middle, the whole name in the tooltip.
    // Cut here rather than by the view, so the cell holds what is drawn.
    auto *Grade = ui->grdBackups;
    Grade->ensurePolished();
    // If PM_FocusFrameHMargin is 1, the margin is 2 × (1 + 1) = 4, so a 300-pixel column leaves
    // 296 for the text.
    const int Margem =
        2 * (Grade->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grade) + 1);
    const int Largura = Grade->columnWidth(0) - Margem;
    // Both bounds and the null check guard calls from header signals while ListaMostrar is still
    // resizing or filling the grid.
    for (int I = 0; I < Grade->rowCount() && I < fLista.size(); ++I)
        if (QTableWidgetItem *Celula = Grade->item(I, 0))
            Celula->setText(
                Grade->fontMetrics().elidedText(fLista.at(I).Nome, Qt::ElideMiddle, Largura));
}

void TfrmBackupsRestauro::btnAvancarClick()
{
    if (!Backup()) {
        ui->lblFalha->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\"; color: #a61b1b;"));
        ui->lblFalha->setText(QStringLiteral("Escolha um backup da lista."));
        ui->lblFalha->show();
        return;
    }
    // Refusing the question keeps the person on this page with the choice unchanged.
    if (!TRestauro::Comprovado(Backup()->Nome)) {
        TPerguntasJanela Perguntas(TPassos::FormPrincipal());
        if (!Perguntas.Confirmar(
                QStringLiteral("Este computador não enviou o backup %1: ele não está no "
                               "histórico de backups comprovados daqui. Qualquer um com acesso ao "
                               "servidor pode ter colocado esse arquivo lá, e a data no nome "
                               "pode ser falsa.\n\nO arquivo será conferido antes de restaurar, "
                               "mas só continue se tiver certeza da origem dele. Deseja "
                               "continuar com este backup?")
                    .arg(Backup()->Nome)))
            return;
    }
    TfrmPasso::btnAvancarClick();
}
