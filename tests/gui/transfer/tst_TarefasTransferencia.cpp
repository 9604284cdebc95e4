/*
 * QtTest cases for the download and upload tasks against a test SSH server, driven through the
 * same pages a user sees. initTestCase writes a settings file offering every task, points SSH at a
 * copy of the known hosts list, registers the tasks and makes the start window. Each test calls
 * TarefaEscolher to get from the choice page through the server login, then works the task page
 * and checks its labels and the files on disk. Each test ends with Finalizar, which checks that
 * the final page's button requests cancellation. init and cleanup give every test a fresh
 * TTesteRespostas, delete the pages and reset TEstado, so no state carries between tests.
 */
#include "UAplicacao.h"
#include "UConfiguracao.h"
#include "ULibSSH2.h"
#include "UTarefas.h"
#include "UTesteShell.h"
#include "UTesteTransfer.h"
#include "fArquivosDownload.h"
#include "fArquivosUpload.h"
#include "fInicio.h"
#include "fOpcoes.h"
#include "fProgressoDownload.h"
#include "fTermino.h"

#include "UEstado.h"

#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

// Both tasks walked from the task choice page as the program registers them.
class tst_TarefasTransferencia : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file, the known hosts copy and the downloaded files; it is removed with
    // the test object.
    QTemporaryDir fDir;
    std::unique_ptr<TfrmInicio> fInicio;
    // Recreated by init for each test and checked for leftover messages in cleanup.
    std::unique_ptr<TTesteRespostas> fRespostas;

    // From the task choice page to the backup login, filled for the test server.
    bool TarefaEscolher(const char *Radio)
    {
        TestePassosReiniciar(fInicio.get());
        auto *Opcoes = new TfrmOpcoes(fInicio.get());
        Opcoes->show();
        auto *Botao = TesteCampo<QRadioButton>(Opcoes, Radio);
        // A hidden radio returns false, which the caller's QVERIFY turns into a failure.
        if (!Botao->isVisible())
            return false;
        QTest::mouseClick(Botao, Qt::LeftButton, {},
                          QPoint(8, Botao->height() / 2)); // on the indicator
        QTest::mouseClick(Opcoes->btnAvancar, Qt::LeftButton);
        // Fetched right after the click, so the choice page must already have moved to the login
        // page.
        auto *Login = TPassos::PassoObter<TfrmLoginBackup>();
        // Fields are set directly with setText, pointing the login at the test server instead of
        // the settings.
        TesteCampo<QLineEdit>(Login, "edtHost")->setText(TSSHDTeste::Host());
        TesteCampo<QLineEdit>(Login, "edtPorta")->setText(QString::number(TSSHDTeste::Porta()));
        TesteCampo<QLineEdit>(Login, "edtUsuario")->setText(TSSHDTeste::Usuario());
        TesteCampo<QLineEdit>(Login, "edtSenha")->setText(TSSHDTeste::Senha());
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        return true;
    }

    // The final page, titled for the task, and its "Finalizar" ends the program.
    void Finalizar(const QString &Titulo)
    {
        auto *Termino = TPassos::PassoObter<TfrmTermino>();
        QVERIFY(Termino->isVisible());
        QCOMPARE(Termino->Titulo(), Titulo);
        // The flag must be clear before the click and set after it; cleanup resets it for the next
        // test.
        QVERIFY(!TEstado::CancelamentoPedido());
        QTest::mouseClick(Termino->btnAvancar, Qt::LeftButton);
        QVERIFY(TEstado::CancelamentoPedido());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        // "Ambos" offers every task, the upload included.
        const QString Ini = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        TesteGravar(Ini, "[OrvaSuporte]\nTipo=Ambos\n");
        TConfiguracao::ArquivoDefinir(Ini);
        // Points SSH at a copy of the test server's known hosts list inside fDir.
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        TarefasRegistrar();
        // Made after the tasks are registered.
        fInicio = std::make_unique<TfrmInicio>();
    }

    void init() { fRespostas = std::make_unique<TTesteRespostas>(); }

    void cleanup()
    {
        // Only direct children are deleted, which the next test's TarefaEscolher rebuilds under
        // the start window.
        for (TfrmPasso *Pagina : fInicio->findChildren<TfrmPasso *>(Qt::FindDirectChildrenOnly))
            delete Pagina;
        TEstado::Redefinir();
        // Fails the test when fRespostas still holds messages, showing the first one's text.
        QVERIFY2(fRespostas->Mensagens.isEmpty(), qPrintable(fRespostas->Mensagens.value(0).Texto));
        fRespostas.reset();
    }

    // Clears the settings file path so nothing refers to fDir after it is removed.
    void cleanupTestCase() { TConfiguracao::ArquivoDefinir(QString()); }

    void download()
    {
        // Leaves "entrega" with a single file, which the check below expects as the first child of
        // the first top-level row.
        QDir(TSSHDTeste::Home() + QStringLiteral("/entrega")).removeRecursively();
        TSSHDTeste::Gravar(QStringLiteral("entrega/leia-me.txt"), "leia");
        QVERIFY(TarefaEscolher("radArquivosDownload"));
        auto *Navegador = TPassos::PassoObter<TfrmArquivosDownload>();
        // Up to 20 s for the server list to load.
        QTRY_VERIFY_WITH_TIMEOUT(TesteCampo<QWidget>(Navegador, "panSituacao")->isHidden(), 20000);
        TesteCampo<QTreeWidget>(Navegador, "grdArquivos")
            ->topLevelItem(0)
            ->child(0)
            ->setCheckState(0, Qt::Checked);
        const QString Destino = fDir.filePath(QStringLiteral("baixados"));
        // The answer is set before btnAbrir is clicked. The check below expects leia-me.txt
        // directly in Destino, beside the answered name.
        fRespostas->ArquivoResponder(Destino + QStringLiteral("/Download"));
        QTest::mouseClick(TesteCampo<QPushButton>(Navegador, "btnAbrir"), Qt::LeftButton);
        QTest::mouseClick(Navegador->btnAvancar, Qt::LeftButton);

        auto *Run = TPassos::PassoObter<TfrmProgressoDownload>();
        // Up to 20 s for the run to finish.
        QTRY_VERIFY_WITH_TIMEOUT(Run->btnAvancar->isEnabled(), 20000);
        QCOMPARE(Run->lblSituacaoGeral()->text(),
                 QStringLiteral("O download foi realizado com sucesso"));
        QCOMPARE(TesteLer(Destino + QStringLiteral("/leia-me.txt")), QByteArray("leia"));
        QTest::mouseClick(Run->btnAvancar, Qt::LeftButton);
        Finalizar(QStringLiteral("O download foi realizado com sucesso!"));
    }

    void upload()
    {
        // Recreates "suporte/temp", kept by an empty ".manter" file.
        QDir(TSSHDTeste::Home() + QStringLiteral("/suporte")).removeRecursively();
        TSSHDTeste::Gravar(QStringLiteral("suporte/temp/.manter"), "");
        QVERIFY(TarefaEscolher("radUpload"));
        auto *Pagina = TPassos::PassoObter<TfrmArquivosUpload>();
        QVERIFY(Pagina->isVisible());
        const QString Arquivo = fDir.filePath(QStringLiteral("log do sistema.txt"));
        TesteGravar(Arquivo, "log");
        QVERIFY(TesteSoltar(Pagina, {Arquivo}));
        QTest::keyClicks(TesteCampo<QLineEdit>(Pagina, "edtBase"), QStringLiteral("suporte"));
        // The label is read right after the click with no wait, so the packing and sending must
        // complete within the click itself.
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnEnviar"), Qt::LeftButton);
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(),
                 QStringLiteral("Arquivo enviado com sucesso: ./suporte/temp/temp.7z"));
        // The uploaded archive must exist on the server side and be non-empty.
        QVERIFY(QFileInfo(TSSHDTeste::Home() + QStringLiteral("/suporte/temp/temp.7z")).size() > 0);
        QTest::mouseClick(Pagina->btnAvancar, Qt::LeftButton);
        Finalizar(QStringLiteral("O upload foi realizado com sucesso!"));
    }
};

QTEST_MAIN(tst_TarefasTransferencia)
#include "tst_TarefasTransferencia.moc"
