/*
 * Database login page. It fills the database choice from the configured list and prefills host and
 * port from settings. On Avançar it checks the login before moving to the next page.
 */
#include "fLoginBD.h"
#include "ui_fLoginBD.h"

#include "UConfiguracao.h"

namespace {
// One database per product of the line.
const char *const BancosPadrao = "orva_comercial,orva_fiscal,orva_financeiro,orva_estoque,"
                                 "orva_folha,orva_contabil";
} // namespace

TfrmLoginBD::TfrmLoginBD(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmLoginBD>())
{
    ui->setupUi(this);
    // Clearing the index and the edit text after adding the items leaves the field blank, so the
    // first database is never picked silently.
    ui->edtBD->addItems(BancosDados());
    ui->edtBD->setCurrentIndex(-1);
    ui->edtBD->setEditText(QString());
    ui->edtHost->setText(TConfiguracao::Ler(QStringLiteral("BDHost"), QStringLiteral("localhost")));
    ui->edtPorta->setText(TConfiguracao::Ler(QStringLiteral("BDPorta"), QStringLiteral("3306")));
    EditKeyPress(
        {ui->edtEmpresa, ui->edtBD, ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
    TabOrdemDefinir(
        {ui->edtEmpresa, ui->edtBD, ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
}

TfrmLoginBD::~TfrmLoginBD() = default;

QStringList TfrmLoginBD::BancosDados()
{
    QStringList Bancos;
    const QString Lista =
        TConfiguracao::Ler(QStringLiteral("BancosDados"), QString::fromLatin1(BancosPadrao));
    // For a setting " a, ,b,," the split keeps " a", " " and "b". The blank one is dropped after
    // trimming, giving "a" and "b".
    for (const QString &Banco : Lista.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!Banco.trimmed().isEmpty())
            Bancos << Banco.trimmed();
    return Bancos;
}

TBDUsuario TfrmLoginBD::BDUsuario() const
{
    // currentText is used, so a database name typed in and absent from the list is passed on as
    // well.
    return TBDUsuario(ui->edtEmpresa->text(), ui->edtBD->currentText(), ui->edtHost->text(),
                      ui->edtPorta->text(), ui->edtUsuario->text(), ui->edtSenha->text());
}

void TfrmLoginBD::btnAvancarClick()
{
    const TBDUsuario Usuario = BDUsuario();
    // The fields are read once, before the check, and the page advances only when Conferir returns
    // true.
    if (Conferir(ui->lblFalha, QStringLiteral("Conferindo o login no banco de dados..."),
                 [&Usuario] { TBDUtils(Usuario).LoginConferir(); }))
        TfrmPasso::btnAvancarClick();
}
