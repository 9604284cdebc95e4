#pragma once

#include "UBackup.h"
#include "fPasso.h"

#include <memory>

namespace Ui {
class TfrmLoginBackup;
}

// Login to the backup server. The default host and port come from optional INI keys
// ("ServidorBackup", "ServidorBackupPorta").
class TfrmLoginBackup final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmLoginBackup)

public:
    static constexpr const char *ServidorPadrao = "backup.orvasistemas.com.br";

    explicit TfrmLoginBackup(QWidget *Dono = nullptr);
    ~TfrmLoginBackup() override;

    // A fresh record from what the fields hold now, untrimmed.
    TBackupUsuario BackupUsuario() const;

protected:
    void btnAvancarClick() override;

private:
    std::unique_ptr<Ui::TfrmLoginBackup> ui;
};
