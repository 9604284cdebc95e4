// Walks the "Restauração" task against a running sandbox (scripts/sandbox.sh) as a user would,
// a wrong database password, the replace confirmation and a backup without a dump included,
// and captures the screen at each page with ImageMagick's "import": for looking at the pages
// under Xvfb. Usage: DISPLAY=:NN ORVA_BD_PORTA=.. ORVA_BD_SENHA=.. ORVA_SSH_PORTA=..
// ORVA_SSH_USUARIO=.. ORVA_SSH_SENHA=.. telas_restauro OUT_PREFIX INI
// With ORVA_TELAS_PLANTADO=PART it walks instead the archive whose name holds PART, one this
// computer never sent: the list's default, the question before it, and the refusal of its dump.
#include "UAplicacao.h"
#include "UConfiguracao.h"
#include "UPassos.h"
#include "UTarefas.h"
#include "UTesteShell.h"
#include "fBackupsRestauro.h"
#include "fDestinoRestauro.h"
#include "fLoginBDRestauro.h"
#include "fLoginBackup.h"
#include "fOpcoes.h"
#include "fProgressoRestauro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {
QString gPrefixo;
int gNumero = 0;

void Capturar()
{
    QTest::qWait(700);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QStringLiteral("%1-%2.png").arg(gPrefixo).arg(++gNumero)});
}

QString Ambiente(const char *Nome)
{
    return qEnvironmentVariable(Nome);
}

template <class T> T *Pagina()
{
    for (int I = 0; I < 600; ++I) {
        if (T *P = TPassos::PassoObter<T>(); P && P->isVisible())
            return P;
        QTest::qWait(50);
    }
    qFatal("page not shown");
}
} // namespace

// A planted archive: not the list's default, asked about (captured, then "Sim"), and its dump
// refused on the run page.
int Plantado(QWidget &Principal, const QString &Parte)
{
    auto *Opcoes = new TfrmOpcoes(&Principal);
    Opcoes->show();
    Opcoes->findChild<QRadioButton *>(QStringLiteral("radRestauracao"))->setChecked(true);
    Opcoes->btnAvancar->click();
    auto *Servidor = Pagina<TfrmLoginBackup>();
    TestePreencher(Servidor, "edtUsuario", Ambiente("ORVA_SSH_USUARIO"));
    TestePreencher(Servidor, "edtSenha", Ambiente("ORVA_SSH_SENHA"));
    Servidor->btnAvancar->click();
    auto *Lista = Pagina<TfrmBackupsRestauro>();
    auto *Grade = Lista->findChild<QTableWidget *>(QStringLiteral("grdBackups"));
    for (int I = 0; I < 200 && Grade->rowCount() == 0; ++I)
        QTest::qWait(50);
    Capturar(); // the default: the newest proven, not the planted one above it
    for (int I = 0; I < Grade->rowCount(); ++I)
        if (Grade->item(I, 0)->text().contains(Parte))
            Grade->selectRow(I);
    QTimer::singleShot(900, [] {
        Capturar();
        if (auto *Caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            for (QAbstractButton *Botao : Caixa->buttons())
                if (Caixa->buttonRole(Botao) == QMessageBox::YesRole)
                    Botao->click();
    });
    Lista->btnAvancar->click();
    auto *BD = Pagina<TfrmLoginBDRestauro>();
    TestePreencher(BD, "edtUsuario", QStringLiteral("demo"));
    TestePreencher(BD, "edtSenha", Ambiente("ORVA_BD_SENHA"));
    BD->btnAvancar->click();
    auto *Destino = Pagina<TfrmDestinoRestauro>();
    Destino->btnAvancar->click();
    auto *Run = Pagina<TfrmProgressoRestauro>();
    for (int I = 0; I < 1200 && !Run->btnAvancar->isEnabled() && !Run->lblFalha()->isVisible(); ++I)
        QTest::qWait(50);
    Capturar();
    return 0;
}

int main(int argc, char *argv[])
{
    TAplicacao App(argc, argv);
    // The program's own names: its history (what this computer proved) is found by them.
    QCoreApplication::setOrganizationName(QStringLiteral("Orva Sistemas"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaSuporte"));
    if (argc < 3)
        return 2;
    gPrefixo = QString::fromLocal8Bit(argv[1]);
    TConfiguracao::ArquivoDefinir(QString::fromLocal8Bit(argv[2]));
    for (const char *Arquivo :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(Arquivo)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(Arquivo));
    TAplicacao::ExcecaoTratadorDefinir([](const QString &) {});
    TarefasRegistrar();
    QWidget Principal;
    TPassos::FormPrincipalDefinir(&Principal);
    if (const QString Parte = Ambiente("ORVA_TELAS_PLANTADO"); !Parte.isEmpty())
        return Plantado(Principal, Parte);

    auto *Opcoes = new TfrmOpcoes(&Principal);
    Opcoes->show();
    Opcoes->findChild<QRadioButton *>(QStringLiteral("radRestauracao"))->setChecked(true);
    Capturar();
    Opcoes->btnAvancar->click();

    auto *Servidor = Pagina<TfrmLoginBackup>();
    TestePreencher(Servidor, "edtUsuario", Ambiente("ORVA_SSH_USUARIO"));
    TestePreencher(Servidor, "edtSenha", Ambiente("ORVA_SSH_SENHA"));
    Capturar();
    Servidor->btnAvancar->click();

    auto *Lista = Pagina<TfrmBackupsRestauro>();
    auto *Grade = Lista->findChild<QTableWidget *>(QStringLiteral("grdBackups"));
    for (int I = 0; I < 200 && Grade->rowCount() == 0; ++I)
        QTest::qWait(50);
    Capturar();
    Lista->btnAvancar->click();

    auto *BD = Pagina<TfrmLoginBDRestauro>();
    TestePreencher(BD, "edtUsuario", QStringLiteral("demo"));
    TestePreencher(BD, "edtSenha", QStringLiteral("errada"));
    BD->btnAvancar->click();
    Capturar(); // the wrong password, told on the page
    TestePreencher(BD, "edtSenha", Ambiente("ORVA_BD_SENHA"));
    BD->btnAvancar->click();

    auto *Destino = Pagina<TfrmDestinoRestauro>();
    Capturar();
    Destino->findChild<QRadioButton *>(QStringLiteral("radOriginal"))->setChecked(true);
    TestePreencher(Destino, "edtOriginal", QStringLiteral("orva_comercial"));
    // The confirmation box is captured while open, then answered by its default ("Não").
    QTimer::singleShot(900, [] {
        Capturar();
        if (auto *Caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            Caixa->defaultButton()->click();
    });
    Destino->btnAvancar->click();
    Destino->findChild<QRadioButton *>(QStringLiteral("radNovo"))->setChecked(true);
    Destino->btnAvancar->click();

    auto *Run = Pagina<TfrmProgressoRestauro>();
    for (int I = 0; I < 1200 && !Run->btnAvancar->isEnabled() && !Run->lblFalha()->isVisible(); ++I)
        QTest::qWait(50);
    Capturar(); // the report

    // Again with the backup that holds no dump: the failure on the run page.
    Run->hide();
    Lista->show();
    for (int I = 0; I < 200; ++I)
        QTest::qWait(10);
    for (int I = 0; I < Grade->rowCount(); ++I)
        if (Grade->item(I, 0)->text().contains(QStringLiteral("2001-01-01")))
            Grade->selectRow(I);
    Lista->hide();
    auto *Falha = new TfrmProgressoRestauro(&Principal);
    Falha->show();
    for (int I = 0; I < 1200 && !Falha->lblFalha()->isVisible(); ++I)
        QTest::qWait(50);
    Capturar();

    // The real backup again, by a login that may not create root's objects (SET USER taken
    // away): refused before anything is made, leading back to the database login.
    auto Raiz = [](const QString &Sql) {
        QProcess::execute(QStringLiteral("mariadb"),
                          {QStringLiteral("--no-defaults"),
                           QStringLiteral("--socket=") + Ambiente("ORVA_BD_SOCKET"),
                           QStringLiteral("-uroot"), QStringLiteral("-e"), Sql});
    };
    Raiz(QStringLiteral("REVOKE SET USER ON *.* FROM 'demo'@'%'"));
    Falha->hide();
    Grade->selectRow(0);
    TestePreencher(Destino, "edtDestino", QStringLiteral("restaurado_sem_permissao"));
    Destino->findChild<QRadioButton *>(QStringLiteral("radNovo"))->setChecked(true);
    auto *Permissao = new TfrmProgressoRestauro(&Principal);
    Permissao->show();
    for (int I = 0; I < 1200 && !Permissao->lblFalha()->isVisible(); ++I)
        QTest::qWait(50);
    Capturar();
    Raiz(QStringLiteral("GRANT SET USER ON *.* TO 'demo'@'%'"));

    // Over the original, confirmed: the report names the safety copy.
    Permissao->hide();
    Destino->findChild<QRadioButton *>(QStringLiteral("radOriginal"))->setChecked(true);
    TestePreencher(Destino, "edtOriginal", QStringLiteral("orva_comercial"));
    auto *Substituir = new TfrmProgressoRestauro(&Principal);
    Substituir->show();
    for (int I = 0;
         I < 1200 && !Substituir->btnAvancar->isEnabled() && !Substituir->lblFalha()->isVisible();
         ++I)
        QTest::qWait(50);
    Capturar();
    return 0;
}
