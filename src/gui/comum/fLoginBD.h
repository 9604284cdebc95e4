#pragma once

#include "UBDUtils.h"
#include "fPasso.h"

#include <memory>

namespace Ui {
class TfrmLoginBD;
}

// Login to the local database server. The product databases offered and the default host and
// port come from optional INI keys ("BancosDados", comma-separated; "BDHost"; "BDPorta"). The
// page also says where the MySQL programs were found ("MySQLPasta" names their folder).
class TfrmLoginBD final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmLoginBD)

public:
    explicit TfrmLoginBD(QWidget *Dono = nullptr);
    ~TfrmLoginBD() override;

    // A fresh record from what the fields hold now, untrimmed.
    TBDUsuario BDUsuario() const;

    static QStringList BancosDados();

protected:
    void btnAvancarClick() override;

private:
    void ProgramasMostrar();

    std::unique_ptr<Ui::TfrmLoginBD> ui;
};
