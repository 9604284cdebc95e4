/*
 * Collects the database server login a restore uses, prefilled from saved settings, and lets the
 * wizard advance only once a login with it has been checked. Other pages read it through
 * BDUsuario().
 */
#include "fLoginBDRestauro.h"
#include "ui_fLoginBDRestauro.h"

#include "UConfiguracao.h"

TfrmLoginBDRestauro::TfrmLoginBDRestauro(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmLoginBDRestauro>())
{
    ui->setupUi(this);
    // Without saved values the host is localhost and the port 3306.
    ui->edtHost->setText(TConfiguracao::Ler(QStringLiteral("BDHost"), QStringLiteral("localhost")));
    ui->edtPorta->setText(TConfiguracao::Ler(QStringLiteral("BDPorta"), QStringLiteral("3306")));
    // The saved login of the backup, when there is one: most often the same server and user.
    ui->edtUsuario->setText(TConfiguracao::Ler(QStringLiteral("BDUsuario")));
    EditKeyPress({ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
    TabOrdemDefinir({ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
}

TfrmLoginBDRestauro::~TfrmLoginBDRestauro() = default;

TBDUsuario TfrmLoginBDRestauro::BDUsuario() const
{
    // The first two fields stay empty: this login names no company and no database.
    return TBDUsuario(QString(), QString(), ui->edtHost->text(), ui->edtPorta->text(),
                      ui->edtUsuario->text(), ui->edtSenha->text());
}

void TfrmLoginBDRestauro::btnAvancarClick()
{
    const TBDUsuario Usuario = BDUsuario();
    // The page advances only when Conferir returns true, that is, LoginConferir finished without
    // throwing.
    if (Conferir(ui->lblFalha, QStringLiteral("Conferindo o login no banco de dados..."),
                 [&Usuario] { TBDUtils(Usuario).LoginConferir(); }))
        TfrmPasso::btnAvancarClick();
}
