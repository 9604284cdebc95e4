/*
 * Database login page. It offers the configured product databases and prefills host and port. It
 * reports where the MySQL programs were found and checks the login before Avançar moves on. A
 * missing MySQL setup shows in the same label as login failures.
 */
#include "fLoginBD.h"
#include "ui_fLoginBD.h"

#include "UBDProgramas.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UMensagem.h"

namespace {
// One database per product of the line.
const char *const BancosPadrao = "orva_comercial,orva_fiscal,orva_financeiro,orva_estoque,"
                                 "orva_folha,orva_contabil";
} // namespace

TfrmLoginBD::TfrmLoginBD(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmLoginBD>())
{
    ui->setupUi(this);
    // Clearing the index and text after adding the items leaves the field blank, so no database is
    // taken by default.
    ui->edtBD->addItems(BancosDados());
    ui->edtBD->setCurrentIndex(-1);
    ui->edtBD->setEditText(QString());
    ui->edtHost->setText(TConfiguracao::Ler(QStringLiteral("BDHost"), QStringLiteral("localhost")));
    ui->edtPorta->setText(TConfiguracao::Ler(QStringLiteral("BDPorta"), QStringLiteral("3306")));
    EditKeyPress(
        {ui->edtEmpresa, ui->edtBD, ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
    TabOrdemDefinir(
        {ui->edtEmpresa, ui->edtBD, ui->edtHost, ui->edtPorta, ui->edtUsuario, ui->edtSenha});
    // Runs last, after setupUi has created lblProgramas and lblFalha.
    ProgramasMostrar();
}

// Which MySQL programs the run will use, said before it runs; when there are none (or the
// setting naming them is wrong) what to do goes where the login's failures go.
void TfrmLoginBD::ProgramasMostrar()
{
    // Filled only by a failure; on success the function returns before the styles and lblFalha are
    // touched.
    QString Falha;
    try {
        // The nested tries tell two failures apart. One thrown by Localizar means the setting
        // naming the folder is invalid; one thrown by Descricao means no programs were found.
        const TBDProgramas Programas = TBDProgramas::Localizar();
        try {
            ui->lblProgramas->setText(Programas.Descricao());
            return;
        } catch (const EOrvaErro &Erro) {
            ui->lblProgramas->setText(QStringLiteral("Programas do MySQL: não encontrados."));
            Falha = Erro.Mensagem();
        }
    } catch (const EOrvaErro &Erro) {
        ui->lblProgramas->setText(QStringLiteral("Programas do MySQL: a configuração %1 não é "
                                                 "válida.")
                                      .arg(QLatin1String(TBDProgramas::Chave)));
        Falha = Erro.Mensagem();
    }
    // Both labels turn red only on this failure path; on success their designed styles stay.
    ui->lblProgramas->setStyleSheet(QStringLiteral("font: 11px \"Tahoma\"; color: #a61b1b;"));
    ui->lblFalha->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\"; color: #a61b1b;"));
    // lblFalha is the label Conferir also uses for login failures, so the person sees the MySQL
    // problem before trying to log in.
    RotuloTextoDefinir(ui->lblFalha, Falha);
    ui->lblFalha->show();
}

TfrmLoginBD::~TfrmLoginBD() = default;

QStringList TfrmLoginBD::BancosDados()
{
    QStringList Bancos;
    const QString Lista =
        TConfiguracao::Ler(QStringLiteral("BancosDados"), QString::fromLatin1(BancosPadrao));
    // " a, ,b,," yields " a", " " and "b" after the split. Trimming drops the blank one and leaves
    // "a" and "b".
    for (const QString &Banco : Lista.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!Banco.trimmed().isEmpty())
            Bancos << Banco.trimmed();
    return Bancos;
}

TBDUsuario TfrmLoginBD::BDUsuario() const
{
    // currentText passes a typed database name even when it is not in the list.
    return TBDUsuario(ui->edtEmpresa->text(), ui->edtBD->currentText(), ui->edtHost->text(),
                      ui->edtPorta->text(), ui->edtUsuario->text(), ui->edtSenha->text());
}

void TfrmLoginBD::btnAvancarClick()
{
    const TBDUsuario Usuario = BDUsuario();
    // The page advances only when Conferir returns true; the check runs on a copy of the fields
    // taken before it.
    if (Conferir(ui->lblFalha, QStringLiteral("Conferindo o login no banco de dados..."),
                 [&Usuario] { TBDUtils(Usuario).LoginConferir(); }))
        TfrmPasso::btnAvancarClick();
}
