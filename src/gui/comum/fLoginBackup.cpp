/*
 * Backup server login page. Host and port are prefilled from settings, falling back to
 * ServidorPadrao and port 22. On Avançar it logs in to the server once, to prove the login, before
 * moving on.
 */
#include "fLoginBackup.h"
#include "ui_fLoginBackup.h"

#include "UConfiguracao.h"
#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelato.h"

TfrmLoginBackup::TfrmLoginBackup(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmLoginBackup>())
{
    ui->setupUi(this);
    ui->edtHost->setText(
        TConfiguracao::Ler(QStringLiteral("ServidorBackup"), QString::fromLatin1(ServidorPadrao)));
    ui->edtPorta->setText(
        TConfiguracao::Ler(QStringLiteral("ServidorBackupPorta"), QStringLiteral("22")));
    EditKeyPress({ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
    TabOrdemDefinir({ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
}

TfrmLoginBackup::~TfrmLoginBackup() = default;

TBackupUsuario TfrmLoginBackup::BackupUsuario() const
{
    return TBackupUsuario(ui->edtHost->text(), ui->edtPorta->text(), ui->edtUsuario->text(),
                          ui->edtSenha->text());
}

void TfrmLoginBackup::btnAvancarClick()
{
    const TBackupUsuario Usuario = BackupUsuario();
    // Connecting asks the key question now, while the user is here, and authenticates; the
    // later pages log in again when they need the server.
    if (Conferir(ui->lblFalha, QStringLiteral("Conferindo o acesso ao servidor de backup..."),
                 [&Usuario] {
                     // The question window is built on the main form so a host-key question can be
                     // asked during the check. Both objects live only for this check.
                     TPerguntasJanela Perguntas(TPassos::FormPrincipal());
                     TRelatoNulo Relato;
                     // A failed login throws inside Conferir, which then returns false and the
                     // page stays.
                     TBackup(Perguntas, Relato).Login(Usuario);
                 }))
        TfrmPasso::btnAvancarClick();
}
