/*
 * Exercises the base step page TfrmPasso through TfrmCampos, a small page that counts its Avançar
 * clicks and Executar runs and can throw a chosen error, along with the welcome, choice and final
 * pages. The cases cover the frame's fixed layout, Enter moving focus, cancel and close requesting
 * cancellation, the nesting busy lock, Executar being posted once per showing, and error
 * reporting. TTesteRespostas records message boxes and folder openings and feeds scripted answers.
 * init rebuilds the main widget, step registry and recorder, installs the welcome page's exception
 * handler and points the configuration at a path with no file. main builds TAplicacao itself, so
 * every case runs under the program's own application class.
 */
#include "UAplicacao.h"
#include "UConfiguracao.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "UTesteShell.h"
#include "fInicio.h"
#include "fOpcoes.h"
#include "fPasso.h"
#include "fTermino.h"

#include "UEstado.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QtTest>

namespace {
// Three controls registered for Enter handling and tab order. Avancos and Execucoes count calls to
// the overrides, and a non-empty Erro makes Executar throw it.
class TfrmCampos final : public TfrmPasso
{
    Q_OBJECT
public:
    explicit TfrmCampos(QWidget *Dono = nullptr) : TfrmPasso(Dono)
    {
        edtUm = new QLineEdit(this);
        edtDois = new QLineEdit(this);
        radUm = new QRadioButton(QStringLiteral("Um"), this);
        edtUm->setGeometry(10, 10, 100, 20);
        edtDois->setGeometry(10, 40, 100, 20);
        radUm->setGeometry(10, 70, 100, 20);
        // Registering the fields makes Return and Enter move focus rather than advance;
        // TabOrdemDefinir sets the order that movement follows, ending on Avançar.
        EditKeyPress({edtUm, edtDois, radUm});
        TabOrdemDefinir({edtUm, edtDois, radUm});
    }
    QLineEdit *edtUm;
    QLineEdit *edtDois;
    QRadioButton *radUm;
    int Avancos = 0;
    int Execucoes = 0;
    QString Erro;

protected:
    // Counts instead of advancing, so a case can tell whether Avançar reached the page.
    void btnAvancarClick() override { ++Avancos; }
    void Executar() override
    {
        ++Execucoes;
        // The throw escapes to the installed exception handler, whose boxes the recorder captures.
        if (!Erro.isEmpty())
            throw EOrvaErro(Erro);
    }
};

// Question asked after an error when a dump name has been recorded in TEstado.
const QString Pergunta =
    QStringLiteral("Ocorreu um erro durante a execução da atualização, mas há um "
                   "arquivo de dump disponível. Você deseja exibi-lo?");
} // namespace

class tst_fPasso : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> fPrincipal;
    // While it exists, message boxes are answered from its script and recorded instead of being
    // shown.
    std::unique_ptr<TTesteRespostas> fRespostas;

private Q_SLOTS:
    void init()
    {
        fPrincipal = std::make_unique<QWidget>();
        TestePassosReiniciar(fPrincipal.get());
        fRespostas = std::make_unique<TTesteRespostas>();
        // The welcome page's handler is the one that turns escaped errors into boxes and the dump
        // question.
        TAplicacao::ExcecaoTratadorDefinir(&TfrmInicio::ApplicationEventsException);
        // A path with no file, so no INI setting affects the pages.
        TConfiguracao::ArquivoDefinir(QStringLiteral("/nonexistent/OrvaSuporte.ini"));
    }
    void cleanup()
    {
        fRespostas.reset();
        fPrincipal.reset();
    }

    void janelaDoQuadro()
    {
        TfrmCampos Pagina;
        // Every page inherits its title, its 671x417 size, its button captions and positions, and
        // the absence of a maximise button from TfrmPasso.
        QCOMPARE(Pagina.windowTitle(), QStringLiteral("Orva Sistemas - Backup e atualização"));
        QCOMPARE(Pagina.size(), QSize(671, 417));
        QCOMPARE(Pagina.btnAvancar->text(), QStringLiteral("&Avançar"));
        QCOMPARE(Pagina.btnCancelar->text(), QStringLiteral("&Cancelar"));
        QCOMPARE(Pagina.btnAvancar->geometry(), QRect(408, 360, 107, 33));
        QCOMPARE(Pagina.btnCancelar->geometry(), QRect(536, 360, 107, 33));
        QVERIFY(!(Pagina.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void enterMoveOFocoSemAvancar()
    {
        TfrmCampos Pagina;
        Pagina.show();
        QApplication::setActiveWindow(&Pagina);
        QVERIFY(QTest::qWaitForWindowActive(&Pagina));
        Pagina.edtUm->setFocus();
        // Return and Enter both move focus to the next control in tab order, and from the last
        // control to Avançar, without clicking Avançar or checking the radio.
        QTest::keyClick(Pagina.edtUm, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Pagina.edtDois);
        QTest::keyClick(Pagina.edtDois, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), Pagina.radUm);
        QTest::keyClick(Pagina.radUm, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Pagina.btnAvancar);
        QCOMPARE(Pagina.Avancos, 0);
        QVERIFY(!Pagina.radUm->isChecked());
        // Other keys reach the field as usual.
        QTest::keyClicks(Pagina.edtUm, QStringLiteral("ok"));
        QCOMPARE(Pagina.edtUm->text(), QStringLiteral("ok"));
    }

    void cancelarEFecharTerminam_data()
    {
        QTest::addColumn<bool>("PeloBotao");
        QTest::newRow("Cancelar") << true;
        QTest::newRow("fechar a janela") << false;
    }
    void cancelarEFecharTerminam()
    {
        QFETCH(bool, PeloBotao);
        TfrmCampos Pagina;
        Pagina.show();
        QVERIFY(!TEstado::CancelamentoPedido());
        if (PeloBotao)
            QTest::mouseClick(Pagina.btnCancelar, Qt::LeftButton);
        else
            Pagina.close();
        QVERIFY(TEstado::CancelamentoPedido());
    }

    // While busy, the page ignores every input but "Cancelar" and its controls show it
    // disabled; the lock nests and then goes, giving back what it took and nothing else.
    void ocupadoSoCancelar()
    {
        TfrmCampos Pagina;
        // Disabled before the lock, so the case can check that the lock leaves it disabled
        // afterwards.
        Pagina.radUm->setEnabled(false);
        Pagina.show();
        QApplication::setActiveWindow(&Pagina);
        QVERIFY(QTest::qWaitForWindowActive(&Pagina));
        {
            const TfrmPasso::TOcupado Ocupado(Pagina);
            {
                // An inner lock released before the outer one must not unlock the page.
                const TfrmPasso::TOcupado Dentro(Pagina);
            }
            QVERIFY(Pagina.Ocupado());
            QVERIFY(!Pagina.edtUm->isEnabled() && !Pagina.edtDois->isEnabled());
            QVERIFY(!Pagina.btnAvancar->isEnabled());
            QVERIFY(Pagina.btnCancelar->isEnabled());
            Pagina.edtDois->setEnabled(true); // the page's own choice, made meanwhile
            QTest::keyClicks(Pagina.edtUm, QStringLiteral("x"));
            QTest::mouseClick(Pagina.btnAvancar, Qt::LeftButton);
            QTest::keyClick(&Pagina, Qt::Key_A, Qt::AltModifier); // "&Avançar"
            QCOMPARE(Pagina.edtUm->text(), QString());
            QCOMPARE(Pagina.Avancos, 0);
            QVERIFY(!TEstado::CancelamentoPedido());
            QTest::mouseClick(Pagina.btnCancelar, Qt::LeftButton);
            QVERIFY(TEstado::CancelamentoPedido());
        }
        // Releasing the outer lock re-enables both fields and Avançar. edtDois stays enabled as
        // set meanwhile, and radUm stays disabled as before.
        QVERIFY(!Pagina.Ocupado());
        QVERIFY(Pagina.edtUm->isEnabled() && Pagina.edtDois->isEnabled());
        QVERIFY(!Pagina.radUm->isEnabled());
        QVERIFY(Pagina.btnAvancar->isEnabled());
        QTest::keyClicks(Pagina.edtUm, QStringLiteral("x"));
        QTest::mouseClick(Pagina.btnAvancar, Qt::LeftButton);
        QCOMPARE(Pagina.edtUm->text(), QStringLiteral("x"));
        QCOMPARE(Pagina.Avancos, 1);
    }

    void cadaExibicaoExecutaUmaVez()
    {
        TfrmCampos Pagina;
        QCOMPARE(Pagina.Execucoes, 0);
        Pagina.show();
        QCOMPARE(Pagina.Execucoes, 0); // posted, not run inside show()
        // QTRY_COMPARE spins the event loop until the posted run happens.
        QTRY_COMPARE(Pagina.Execucoes, 1);
        // Further event processing must not run it again; only a new showing posts another run.
        QCoreApplication::processEvents();
        QCOMPARE(Pagina.Execucoes, 1);
        Pagina.hide();
        Pagina.show();
        QTRY_COMPARE(Pagina.Execucoes, 2);
    }

    void erroAntesDoDumpMostraSoACaixa()
    {
        TfrmCampos Pagina;
        Pagina.Erro = QStringLiteral("Falha de teste");
        Pagina.show();
        // One box is expected, carrying the error text, the updates title and flags value 16. With
        // no dump recorded, no question follows, no folder is shown and the page stays open.
        QTRY_COMPARE(fRespostas->Mensagens.size(), 1);
        QCOMPARE(fRespostas->Mensagens[0].Texto, QStringLiteral("Falha de teste"));
        QCOMPARE(fRespostas->Mensagens[0].Titulo, QStringLiteral("Orva Sistemas - Atualizações"));
        QCOMPARE(fRespostas->Mensagens[0].Flags, 16);
        QVERIFY(fRespostas->PastasExibidas.isEmpty());
        QVERIFY(Pagina.isVisible());
    }

    // "Sim" always shows something: the file manager on the dump, or, where none opens, the
    // dump's full path in a box it can be copied from.
    void erroDepoisDoDumpPerguntaPeloDump_data()
    {
        QTest::addColumn<int>("Resposta");
        QTest::addColumn<bool>("Abre");
        QTest::addColumn<bool>("Exibe");
        // Each row scripts the answer to the dump question and whether opening the file manager
        // succeeds.
        QTest::newRow("Sim") << int(IDYES) << true << true;
        QTest::newRow("Sim sem gerenciador de arquivos") << int(IDYES) << false << true;
        QTest::newRow("Não") << int(IDNO) << true << false;
    }
    void erroDepoisDoDumpPerguntaPeloDump()
    {
        QFETCH(int, Resposta);
        QFETCH(bool, Abre);
        QFETCH(bool, Exibe);
        const QString Dump = QStringLiteral("/tmp/backup_x_2024-03-15_14-05-09.sql");
        // Recording a dump name is what makes the handler ask about it after the error box.
        TEstado::DumpNomeDefinir(Dump);
        // Answers are used in order: OK for the error box, then the row's answer to the question.
        fRespostas->Responder(IDOK);
        fRespostas->Responder(Resposta);
        fRespostas->GerenciadorAbre = Abre;
        // An error escaping an ordinary event handler takes the same road (the notify safety net).
        QTimer::singleShot(0, [] { throw EOrvaErro(QStringLiteral("Could not connect")); });
        // "Sim" without a file manager adds a third box holding the path, so 3 messages; otherwise
        // 2.
        QTRY_COMPARE(fRespostas->Mensagens.size(), Exibe && !Abre ? 3 : 2);
        QCOMPARE(fRespostas->Mensagens[0].Texto, QStringLiteral("Could not connect"));
        QCOMPARE(fRespostas->Mensagens[1].Texto, Pergunta);
        QCOMPARE(fRespostas->Mensagens[1].Flags, 36);
        QCOMPARE(fRespostas->PastasExibidas, Exibe ? QStringList{Dump} : QStringList{});
        if (Exibe && !Abre) {
            // The fallback box ends with the dump path in native separators.
            QVERIFY2(fRespostas->Mensagens[2].Texto.endsWith(QDir::toNativeSeparators(Dump)),
                     qPrintable(fRespostas->Mensagens[2].Texto));
            QCOMPARE(fRespostas->Mensagens[2].Flags, int(MB_ICONINFORMATION));
        }
    }

    // A real box: its text can be selected, so a path or an error can be copied for support.
    void caixaTextoSelecionavel()
    {
        // Without the recorder, MensagemMostrar shows a real QMessageBox, which the timer below
        // reads and closes.
        fRespostas.reset();
        QString Texto;
        Qt::TextInteractionFlags Flags;
        QTimer Vigia;
        connect(&Vigia, &QTimer::timeout, [&] {
            auto *Caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!Caixa)
                return;
            QTextDocument Documento; // the box shows its text as spaced rich text
            Documento.setHtml(Caixa->text());
            Texto = Documento.toPlainText();
            Flags = Caixa->textInteractionFlags();
            // Clicking the only button ends the box, and MensagemMostrar must then return IDOK.
            Caixa->buttons().constFirst()->click();
        });
        Vigia.start(20);
        QCOMPARE(MensagemMostrar(QStringLiteral("C:\\Temp\\backup.sql"), TAplicacao::Titulo(),
                                 MB_ICONINFORMATION),
                 int(IDOK));
        QCOMPARE(Texto, QStringLiteral("C:\\Temp\\backup.sql"));
        QVERIFY(Flags & Qt::TextSelectableByMouse);
    }

    void cancelamentoNaoMostraNada()
    {
        // A cancellation passed to the handler must produce no box at all.
        TAplicacao::ExcecaoTratar(std::make_exception_ptr(EOrvaCancelado()));
        QVERIFY(fRespostas->Mensagens.isEmpty());
    }

    void boasVindasMostraAVersao()
    {
        TfrmInicio Inicio;
        QCOMPARE(Inicio.findChild<QLabel *>(QStringLiteral("lblVersao"))->text(),
                 QStringLiteral("4.0.0.0"));
        QCOMPARE(Inicio.findChild<QLabel *>(QStringLiteral("lblTitulo"))->text(),
                 QStringLiteral("Backup e atualização"));
    }

    void paginaFinal()
    {
        TfrmTermino Termino;
        Termino.show();
        QVERIFY(Termino.btnCancelar->isHidden());
        QCOMPARE(Termino.btnAvancar->text(), QStringLiteral("Finalizar"));
        // With Cancelar hidden, Finalizar sits at x 544 rather than Avançar's usual 408.
        QCOMPARE(Termino.btnAvancar->x(), 544);
        QTest::mouseClick(Termino.btnAvancar, Qt::LeftButton);
        QVERIFY(TEstado::CancelamentoPedido()); // nothing registered after it
    }

    // Welcome -> task choice -> final page -> out, as the program walks it.
    void caminhoCompleto()
    {
        // Each task set here leads straight to the final page, so the walk is welcome, then
        // choice, then final.
        for (TTarefa Tarefa : {TTarefa::BackupAtualizacao, TTarefa::Backup, TTarefa::Atualizacao,
                               TTarefa::ArquivosDownload, TTarefa::Upload})
            TfrmOpcoes::TarefaDefinir(Tarefa, {TPassos::Classe<TfrmTermino>()});
        // Registers TfrmOpcoes with TPassos as the task choice page, which the walk expects to
        // appear after the welcome page.
        TPassos::OpcoesDefinir(TPassos::Classe<TfrmOpcoes>());
        auto *Inicio = new TfrmInicio(fPrincipal.get());
        Inicio->show();
        QStringList Visto;
        // Queued before the click, because the click below blocks until the program ends; this
        // callback runs inside that loop and drives the choice and final pages.
        QTimer::singleShot(0, [&] {
            auto *Opcoes = Inicio->findChild<TfrmOpcoes *>();
            Visto << QStringLiteral("opcoes:%1").arg(Opcoes && Opcoes->isVisible());
            QTest::mouseClick(Opcoes->btnAvancar, Qt::LeftButton);
            auto *Termino = Inicio->findChild<TfrmTermino *>();
            Visto << QStringLiteral("termino:%1").arg(Termino && Termino->isVisible());
            QTest::mouseClick(Termino->btnAvancar, Qt::LeftButton);
        });
        QTest::mouseClick(Inicio->btnAvancar, Qt::LeftButton); // returns once the program ends
        // Both pages were visible when reached. The welcome page stays visible with Avançar
        // disabled once the walk ends.
        QCOMPARE(Visto, (QStringList{QStringLiteral("opcoes:1"), QStringLiteral("termino:1")}));
        QVERIFY(TEstado::CancelamentoPedido());
        QVERIFY(!Inicio->btnAvancar->isEnabled());
        QVERIFY(Inicio->isVisible());
    }
};

int main(int argc, char *argv[])
{
    // The application object must exist before the test object creates any widget.
    TAplicacao Aplicacao(argc, argv);
    tst_fPasso Teste;
    return QTest::qExec(&Teste, argc, argv);
}
#include "tst_fPasso.moc"
