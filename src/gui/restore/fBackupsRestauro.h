#pragma once

#include "URestauro.h"
#include "fPasso.h"

#include <QList>

#include <memory>
#include <optional>

namespace Ui {
class TfrmBackupsRestauro;
}

// The backups in "./backup/" on the server, newest first, with company, date and size; only
// names the backup job makes are shown. Loaded each time the page is shown.
class TfrmBackupsRestauro final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmBackupsRestauro)

public:
    explicit TfrmBackupsRestauro(QWidget *Dono = nullptr);
    ~TfrmBackupsRestauro() override;

    // The backup chosen; none while the list is empty.
    std::optional<TBackupNuvem> Backup() const;

protected:
    void Executar() override;
    void btnAvancarClick() override;

private:
    void ListaMostrar();
    void NomesElidir();

    static constexpr int EmpresaLarguraMaxima = 140;

    std::unique_ptr<Ui::TfrmBackupsRestauro> ui;
    QList<TBackupNuvem> fLista;
};
