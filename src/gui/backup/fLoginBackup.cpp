/*
 * Backup server login page. Host and port start from settings, falling back to ServidorPadrao and
 * port 22, and BackupUsuario packs the four fields as typed.
 */
#include "fLoginBackup.h"
#include "ui_fLoginBackup.h"

#include "UConfiguracao.h"

TfrmLoginBackup::TfrmLoginBackup(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmLoginBackup>())
{
    ui->setupUi(this);
    ui->edtHost->setText(
        TConfiguracao::Ler(QStringLiteral("ServidorBackup"), QString::fromLatin1(ServidorPadrao)));
    ui->edtPorta->setText(
        TConfiguracao::Ler(QStringLiteral("ServidorBackupPorta"), QStringLiteral("22")));
    // Key handling and tab order cover the same four fields in the same order.
    EditKeyPress({ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
    TabOrdemDefinir({ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
}

TfrmLoginBackup::~TfrmLoginBackup() = default;

TBackupUsuario TfrmLoginBackup::BackupUsuario() const
{
    return TBackupUsuario(ui->edtHost->text(), ui->edtPorta->text(), ui->edtUsuario->text(),
                          ui->edtSenha->text());
}
