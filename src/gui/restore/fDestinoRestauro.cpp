/*
 * Lets the user choose where the chosen backup is restored: a new database, whose name must pass
 * TRestauro::DestinoMotivo and not exist yet, or an existing one, which must exist and is replaced
 * only after a second confirmation. Each time the page is shown it reads the backup chosen on the
 * backup list page; when that backup changed, it shows the backup's name and renews the default
 * new name. Both server checks use the login from TfrmLoginBDRestauro, and later pages read the
 * choice through Destino() and Substituir().
 */
#include "fDestinoRestauro.h"
#include "ui_fDestinoRestauro.h"

#include "UConfiguracao.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "URestauro.h"
#include "fBackupsRestauro.h"
#include "fLoginBD.h"
#include "fLoginBDRestauro.h"

TfrmDestinoRestauro::TfrmDestinoRestauro(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmDestinoRestauro>())
{
    ui->setupUi(this);
    // The saved database first: most often the one a customer lost.
    QStringList Bancos = TfrmLoginBD::BancosDados();
    const QString Salvo = TConfiguracao::Ler(QStringLiteral("BancoDados")).trimmed();
    if (!Salvo.isEmpty()) {
        Bancos.removeAll(Salvo);
        Bancos.prepend(Salvo);
    }
    ui->edtOriginal->addItems(Bancos);
    // No database is preselected and the text is cleared, so replacing needs a deliberate choice;
    // an empty text is refused in btnAvancarClick.
    ui->edtOriginal->setCurrentIndex(-1);
    ui->edtOriginal->setEditText(QString());
    ui->edtDestino->setMaxLength(64);
    EditKeyPress({ui->edtDestino, ui->edtOriginal});
    TabOrdemDefinir({ui->radNovo, ui->edtDestino, ui->radOriginal, ui->edtOriginal});
    // toggled fires both when radNovo is checked and when it is unchecked, so this one connection
    // reruns Atualizar on either switch.
    connect(ui->radNovo, &QRadioButton::toggled, this, [this] { Atualizar(); });
    // Matches the fields' enabled state to whichever radio button the form starts with checked.
    Atualizar();
}

TfrmDestinoRestauro::~TfrmDestinoRestauro() = default;

QString TfrmDestinoRestauro::Destino() const
{
    // Only the field of the current mode counts, trimmed; text left in the other field is ignored.
    return Substituir() ? ui->edtOriginal->currentText().trimmed()
                        : ui->edtDestino->text().trimmed();
}

bool TfrmDestinoRestauro::Substituir() const
{
    return ui->radOriginal->isChecked();
}

void TfrmDestinoRestauro::Atualizar()
{
    ui->edtDestino->setEnabled(!Substituir());
    ui->edtOriginal->setEnabled(Substituir());
    // Any shown failure was about the earlier choice, so it is hidden on every switch.
    ui->lblFalha->hide();
}

void TfrmDestinoRestauro::showEvent(QShowEvent *Evento)
{
    TfrmPasso::showEvent(Evento);
    const auto *Lista = TPassos::PassoObter<TfrmBackupsRestauro>();
    const std::optional<TBackupNuvem> Backup = Lista ? Lista->Backup() : std::nullopt;
    // No backup list page, or no backup, leaves the page as it is; showing it again for the same
    // backup also keeps what the user typed.
    if (!Backup || Backup->Nome == fBackup)
        return;
    fBackup = Backup->Nome;
    BackupMostrar(Backup->Nome);
    // A name the user typed is kept; the default follows the backup chosen.
    const QString Novo = TRestauro::DestinoPadrao(*Backup);
    // Example: the default "restaurado_a_1" was offered and left alone, so a new backup replaces
    // it; a typed "meu_banco" stays. fPadrao is renewed either way, so the next change compares
    // against the newest default.
    if (ui->edtDestino->text().isEmpty() || ui->edtDestino->text() == fPadrao)
        ui->edtDestino->setText(Novo);
    fPadrao = Novo;
}

void TfrmDestinoRestauro::BackupMostrar(const QString &Nome)
{
    // One line: a name too long for it is cut in the middle (its date stays), whole in the
    // tooltip.
    QLabel *Linha = ui->lblBackup;
    // Polishing first makes fontMetrics reflect any style sheet font before the widths are
    // measured.
    Linha->ensurePolished();
    const QFontMetrics Medidas = Linha->fontMetrics();
    const QString Frase = QStringLiteral("Onde restaurar o arquivo %1?");
    // Livre is what remains for the name: with a 400 px label, no margins and 200 px for the
    // sentence without the name, the name gets 200 px.
    const int Livre = Linha->width() - Linha->contentsMargins().left() -
                      Linha->contentsMargins().right() -
                      Medidas.horizontalAdvance(Frase.arg(QString()));
    Linha->setText(Frase.arg(Medidas.elidedText(Nome, Qt::ElideMiddle, Livre)));
    Linha->setToolTip(Nome);
}

void TfrmDestinoRestauro::FalhaMostrar(const QString &Texto)
{
    ui->lblFalha->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\"; color: #a61b1b;"));
    ui->lblFalha->setText(Texto);
    ui->lblFalha->show();
}

void TfrmDestinoRestauro::btnAvancarClick()
{
    // Both checks below ask the server given on the database login page whether Nome exists.
    const QString Nome = Destino();
    const TBDUsuario BD = TPassos::PassoObter<TfrmLoginBDRestauro>()->BDUsuario();
    if (!Substituir()) {
        // An empty reason means the name is acceptable; any other text is shown and stops before
        // the server is asked.
        const QString Motivo = TRestauro::DestinoMotivo(Nome);
        if (!Motivo.isEmpty())
            return FalhaMostrar(Motivo);
        // The page advances only when Conferir returns true, which needs the lambda to end without
        // throwing, that is, no database by that name yet.
        if (Conferir(ui->lblFalha, QStringLiteral("Conferindo o nome do banco de dados..."), [&] {
                if (TRestauro::BancoExiste(BD, Nome))
                    throw EOrvaErro(QStringLiteral("O banco de dados %1 já existe: "
                                                   "escolha outro nome.")
                                        .arg(Nome));
            }))
            TfrmPasso::btnAvancarClick();
        return;
    }
    if (Nome.isEmpty())
        return FalhaMostrar(QStringLiteral("Informe o banco de dados a substituir."));
    // Existence is checked before the warning, so the confirmation always names a database the
    // server has.
    if (!Conferir(ui->lblFalha, QStringLiteral("Conferindo o banco de dados..."), [&] {
            if (!TRestauro::BancoExiste(BD, Nome))
                throw EOrvaErro(
                    QStringLiteral("O banco de dados %1 não existe neste servidor.").arg(Nome));
        }))
        return;
    // The second, explicit confirmation; a slip of the Enter key answers "Não".
    const int Resposta = MensagemMostrar(
        QStringLiteral("O banco de dados %1 será APAGADO e recriado a partir do backup %2.\n\n"
                       "Antes disso, uma cópia de segurança do banco atual será gravada neste "
                       "computador, e o caminho dela será mostrado ao final.\n\n"
                       "Deseja mesmo substituir o banco %1?")
            .arg(Nome, fBackup),
        QStringLiteral("Substituir o banco de dados"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    // Only "Sim" advances; closing the box from the title bar gives IDNO for MB_YESNO, so it stays
    // here too.
    if (Resposta == IDYES)
        TfrmPasso::btnAvancarClick();
}
