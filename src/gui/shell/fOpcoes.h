#pragma once

#include "UPassos.h"
#include "fPasso.h"

#include <map>
#include <vector>

namespace Ui {
class TfrmOpcoes;
}

enum class TTarefa
{
    BackupAtualizacao,
    Backup,
    Atualizacao,
    ArquivosDownload,
    Upload,
    Restauracao
};

// The task choice page: which tasks are offered comes from "OrvaSuporte.ini"; "Avançar" registers
// the chosen task's pages and goes to the first one.
class TfrmOpcoes final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOpcoes)

public:
    explicit TfrmOpcoes(QWidget *Dono = nullptr);
    ~TfrmOpcoes() override;

    // The page classes of each task, in step order; the program fills the table at start.
    static void TarefaDefinir(TTarefa Tarefa, std::vector<TfrmPassoClass> Classes);

    bool Atualizar() const;
    bool BancoDadosBackup() const;

protected:
    void btnAvancarClick() override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TfrmOpcoes> ui;
};
