#pragma once

#include "UBDUtils.h"
#include "fPasso.h"

#include <memory>

namespace Ui {
class TfrmLoginBDRestauro;
}

// Login to the database server a backup is restored into: host, port, user and password, no
// database (the restore makes its own). Checked on leaving.
class TfrmLoginBDRestauro final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmLoginBDRestauro)

public:
    explicit TfrmLoginBDRestauro(QWidget *Dono = nullptr);
    ~TfrmLoginBDRestauro() override;

    // A fresh record from what the fields hold now, untrimmed; no company and no database.
    TBDUsuario BDUsuario() const;

protected:
    void btnAvancarClick() override;

private:
    std::unique_ptr<Ui::TfrmLoginBDRestauro> ui;
};
