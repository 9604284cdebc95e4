/*
 * The task choice page shows one radio button for each task that the configuration allows. On
 * "Avançar" it queues the page classes registered for the checked task behind the wizard's steps,
 * then moves on. The task table lives in the shared window state and is filled through
 * TarefaDefinir.
 */
#include "fOpcoes.h"
#include "ui_fOpcoes.h"

#include "UConfiguracao.h"
#include "UJanelasEstado.h"

TfrmOpcoes::TfrmOpcoes(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmOpcoes>())
{
    ui->setupUi(this);
    EditKeyPress({ui->radBackupAtualizacao, ui->radBackup, ui->radArquivosDownload, ui->radUpload,
                  ui->radAtualizacao, ui->radRestauracao});
    TabOrdemDefinir({ui->radBackupAtualizacao, ui->radBackup, ui->radArquivosDownload,
                     ui->radUpload, ui->radAtualizacao, ui->radRestauracao});
    FormCreate();
}

TfrmOpcoes::~TfrmOpcoes() = default;

void TfrmOpcoes::TarefaDefinir(TTarefa Tarefa, std::vector<TfrmPassoClass> Classes)
{
    // Registering a task again replaces its earlier classes.
    TJanelasEstado::Instancia().Tarefas[Tarefa] = std::move(Classes);
}

void TfrmOpcoes::FormCreate()
{
    // With no configuration, update and upload are hidden. Type "Teste" (any case) leaves only
    // update and upload, "Ambos" shows all, and any other type hides only update.
    if (!TConfiguracao::Existe()) {
        ui->radAtualizacao->hide();
        ui->radUpload->hide();
    } else {
        const QString Tipo = TConfiguracao::Ler(QStringLiteral("Tipo"));
        if (Tipo.compare(QStringLiteral("Teste"), Qt::CaseInsensitive) == 0) {
            ui->radBackup->hide();
            ui->radBackupAtualizacao->hide();
            ui->radArquivosDownload->hide();
        } else if (Tipo.compare(QStringLiteral("Ambos"), Qt::CaseInsensitive) != 0) {
            ui->radAtualizacao->hide();
        }
    }
    // Bringing a backup back is offered wherever making one is.
    ui->radRestauracao->setHidden(ui->radBackup->isHidden());
    // Under "Teste" the combined task is hidden, so update starts checked; in every other case the
    // combined task shows and starts checked.
    if (!ui->radBackupAtualizacao->isHidden())
        ui->radBackupAtualizacao->setChecked(true);
    else
        ui->radAtualizacao->setChecked(true);
}

bool TfrmOpcoes::Atualizar() const
{
    return ui->radAtualizacao->isChecked() || ui->radBackupAtualizacao->isChecked();
}

bool TfrmOpcoes::BancoDadosBackup() const
{
    return ui->radBackup->isChecked() || ui->radBackupAtualizacao->isChecked();
}

void TfrmOpcoes::btnAvancarClick()
{
    const std::pair<QRadioButton *, TTarefa> Ordem[] = {
        {ui->radBackup, TTarefa::Backup},
        {ui->radBackupAtualizacao, TTarefa::BackupAtualizacao},
        {ui->radAtualizacao, TTarefa::Atualizacao},
        {ui->radArquivosDownload, TTarefa::ArquivosDownload},
        {ui->radUpload, TTarefa::Upload},
        {ui->radRestauracao, TTarefa::Restauracao},
    };
    for (const auto &[Radio, Tarefa] : Ordem) {
        if (!Radio->isChecked())
            continue;
        // operator[] gives an empty list for a task never registered, so choosing it adds no step.
        for (const TfrmPassoClass &Classe : TJanelasEstado::Instancia().Tarefas[Tarefa])
            TPassos::PassoIncluir(Classe);
        break;
    }
    TfrmPasso::btnAvancarClick();
}
