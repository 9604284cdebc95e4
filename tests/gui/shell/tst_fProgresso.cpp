/*
 * Checks the progress page TfrmProgresso: the bar's percentage for text steps, position updates
 * and partial steps, and when Avançar becomes enabled. It also covers the final message, holding
 * Avançar back, and ExecutarUmaVez. ExecutarUmaVez runs a page's work once per page, keeps the
 * page busy meanwhile and shows a failure on the page rather than in a box. NumeroPassos sets the
 * total that each Passo counts against; at the total the bar reads 100 and Avançar enables, unless
 * AvancarReter holds it back. A failure whose cause RepeticaoDestino maps to the page itself
 * offers "Tentar novamente", which reruns the work.
 */
#include "UAplicacao.h"
#include "UTesteShell.h"
#include "fProgresso.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

class tst_fProgresso : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aritmetica_data()
    {
        QTest::addColumn<int>("Total");
        QTest::addColumn<int>("Passos");   // text steps; -1: one position update instead
        QTest::addColumn<qint64>("Valor"); // position for the update
        QTest::addColumn<int>("Barra");
        QTest::addColumn<bool>("Avancar");
        // With no total, the bar stays at 0 and Avançar stays off however many steps come.
        QTest::newRow("sem total") << 0 << 3 << qint64(0) << 0 << false;
        QTest::newRow("4 passos, 1") << 4 << 1 << qint64(0) << 25 << false;
        QTest::newRow("4 passos, 4") << 4 << 4 << qint64(0) << 100 << true;
        // Halves go to the even neighbour: 12,5 becomes 12 and 37,5 becomes 38, while 2 of 3
        // (66,7) becomes 67.
        QTest::newRow("8 passos: 12,5 -> 12") << 8 << 1 << qint64(0) << 12 << false;
        QTest::newRow("8 passos: 37,5 -> 38") << 8 << 3 << qint64(0) << 38 << false;
        QTest::newRow("3 passos, 2 -> 67") << 3 << 2 << qint64(0) << 67 << false;
        // A fifth step on a total of four caps at 100.
        QTest::newRow("além do total fica em 100") << 4 << 5 << qint64(0) << 100 << true;
        // 995/1000 is 99,5 %, which rounds to 100 and counts as complete; 994/1000 gives 99 and
        // leaves Avançar off.
        QTest::newRow("1000/995") << 1000 << -1 << qint64(995) << 100 << true;
        QTest::newRow("1000/994") << 1000 << -1 << qint64(994) << 99 << false;
        QTest::newRow("1000/500") << 1000 << -1 << qint64(500) << 50 << false;
        QTest::newRow("posição sem total") << 0 << -1 << qint64(500) << 0 << false;
    }
    void aritmetica()
    {
        QFETCH(int, Total);
        QFETCH(int, Passos);
        QFETCH(qint64, Valor);
        QFETCH(int, Barra);
        QFETCH(bool, Avancar);
        TfrmProgresso Pagina;
        QVERIFY(!Pagina.btnAvancar->isEnabled());
        Pagina.NumeroPassos(Total);
        // A negative step count selects one position update instead of text steps.
        if (Passos < 0)
            Pagina.Passo(Valor);
        for (int I = 1; I <= Passos; ++I)
            Pagina.Passo(QStringLiteral("passo %1").arg(I));
        QCOMPARE(Pagina.ProgressBar()->value(), Barra);
        QCOMPARE(Pagina.btnAvancar->isEnabled(), Avancar);
        if (Passos > 0) {
            // PassoValor counts the text steps, and the step line shows the last step's text.
            QCOMPARE(Pagina.PassoValor(), qint64(Passos));
            QCOMPARE(Pagina.lblSituacaoAtual()->text(), QStringLiteral("passo %1").arg(Passos));
        }
    }

    void finalizarMostraOTextoELimpaOPasso()
    {
        TfrmProgresso Pagina;
        QCOMPARE(Pagina.size(), QSize(671, 423));
        QCOMPARE(Pagina.lblSituacaoGeral()->text(),
                 QStringLiteral("Aguardando a conexão do suporte"));
        Pagina.NumeroPassos(1);
        Pagina.PassoGeral(QStringLiteral("Geral"));
        QCOMPARE(Pagina.ProgressBar()->value(), 0); // the general line moves nothing
        Pagina.Passo(QStringLiteral("único"));
        // Finalizar puts its text on the general line, clears the step line and fills the bar.
        Pagina.Finalizar(QStringLiteral("O backup foi enviado com sucesso"));
        QCOMPARE(Pagina.lblSituacaoGeral()->text(),
                 QStringLiteral("O backup foi enviado com sucesso"));
        QCOMPARE(Pagina.lblSituacaoAtual()->text(), QString());
        QCOMPARE(Pagina.ProgressBar()->value(), 100);
    }

    void execucaoRetemOAvancar()
    {
        class TfrmExecucao final : public TfrmProgresso
        {
        public:
            // Exposes the protected AvancarReter to the case.
            void Reter(bool R) { AvancarReter(R); }
        } Pagina;
        Pagina.Reter(true);
        Pagina.NumeroPassos(2);
        Pagina.Passo(QStringLiteral("um"));
        Pagina.Passo(QStringLiteral("dois"));
        QCOMPARE(Pagina.ProgressBar()->value(), 100); // the bar still follows the counter
        QVERIFY(!Pagina.btnAvancar->isEnabled());
        Pagina.Reter(false);
        // After the hold is released, a position update at the total, 2 of 2, enables Avançar.
        Pagina.Passo(qint64(2));
        QVERIFY(Pagina.btnAvancar->isEnabled());
    }

    // The run pages' one way of running: once per page, busy meanwhile, "Avançar" only after a
    // success; a failure's reason is said once, on the page, whole however long (it scrolls
    // rather than being cut); a stop is reported nowhere.
    void executarUmaVez_data()
    {
        QTest::addColumn<QString>("Falha"); // "" succeeds, "<cancelado>" stops
        QTest::newRow("sucesso") << QString();
        QTest::newRow("falha") << QStringLiteral("Não foi possível conectar");
        QTest::newRow("falha longa")
            << QStringLiteral("A conexão com o servidor de backup caiu. Verifique a internet.\n\n")
                   .repeated(6);
        QTest::newRow("cancelado") << QStringLiteral("<cancelado>");
    }
    void executarUmaVez()
    {
        QFETCH(QString, Falha);
        class TfrmRun final : public TfrmProgresso
        {
        public:
            QString Falha;
            int Execucoes = 0;
            bool Ocupada = false;

        protected:
            void Executar() override
            {
                // Shows "Pronto" on success. The lambda records whether the page was busy while
                // running.
                ExecutarUmaVez(QStringLiteral("Pronto"), [this] {
                    ++Execucoes;
                    Ocupada = Ocupado();
                    Passo(QStringLiteral("um"));
                    if (Falha == QLatin1String("<cancelado>"))
                        throw EOrvaCancelado();
                    if (!Falha.isEmpty())
                        throw EOrvaErro(Falha);
                });
            }
        } Pagina;
        QStringList Tratados;
        // Collects whatever reaches the application's exception handler; every row expects it to
        // stay empty.
        TAplicacao::ExcecaoTratadorDefinir([&](const QString &M) { Tratados << M; });
        Pagina.Falha = Falha;
        Pagina.NumeroPassos(1); // the counter alone would enable "Avançar" after step one
        Pagina.show();
        QTRY_COMPARE(Pagina.Execucoes, 1);
        // A second showing must not rerun the work, even after 50 ms in which a posted run could
        // happen.
        Pagina.hide();
        Pagina.show();
        QTest::qWait(50);
        QCOMPARE(Pagina.Execucoes, 1);
        QVERIFY(Pagina.Ocupada);
        QVERIFY(!Pagina.Ocupado());
        QCOMPARE(Pagina.btnAvancar->isEnabled(), Falha.isEmpty());
        if (Falha.isEmpty()) {
            QCOMPARE(Pagina.lblSituacaoGeral()->text(), QStringLiteral("Pronto"));
            QVERIFY(Tratados.isEmpty());
        } else if (Falha == QLatin1String("<cancelado>")) {
            QVERIFY(Tratados.isEmpty());
        } else {
            QCOMPARE(TesteTexto(Pagina.lblFalha()), Falha);
            QVERIFY(Pagina.lblFalha()->isVisible());
            QLabel *Rotulo = Pagina.lblFalha();
            // The label is tall enough for all its wrapped text at its width, and its scroll area
            // ends above "Tentar novamente".
            QVERIFY(Rotulo->height() >= Rotulo->heightForWidth(Rotulo->width()));
            QVERIFY(Pagina.FalhaArea()->geometry().bottom() <
                    Pagina.btnTentarNovamente()->geometry().top());
            // The step line keeps the step reached before the failure.
            QCOMPARE(Pagina.lblSituacaoAtual()->text(), QStringLiteral("um"));
            QVERIFY(Tratados.isEmpty()); // said once, on the page: no box repeats it
        }
        // Clears the handler, whose lambda holds a reference to the local Tratados.
        TAplicacao::ExcecaoTratadorDefinir({});
    }

    // A failure whose cause is mended on the page itself offers "Tentar novamente", which runs
    // the work again; once it succeeds, the failure goes from the page.
    void tentarNovamenteNaPropriaPagina()
    {
        class TfrmRun final : public TfrmProgresso
        {
        public:
            int Execucoes = 0;

        protected:
            void Executar() override
            {
                ExecutarUmaVez(QStringLiteral("Pronto"), [this] {
                    Passo(QStringLiteral("um"));
                    // The first run fails with cause DiscoCheio; the second succeeds.
                    if (++Execucoes == 1)
                        throw EOrvaErro(QStringLiteral("sem espaço"), TCausa::DiscoCheio);
                });
            }
            TfrmPasso *RepeticaoDestino(TCausa Causa) override
            {
                // Only the disk-full cause points back to this page as the retry target.
                return Causa == TCausa::DiscoCheio ? this : nullptr;
            }
        } Pagina;
        QStringList Tratados;
        TAplicacao::ExcecaoTratadorDefinir([&](const QString &M) { Tratados << M; });
        Pagina.NumeroPassos(1);
        Pagina.show();
        QTRY_COMPARE(Pagina.Execucoes, 1);
        QVERIFY(Pagina.btnTentarNovamente()->isVisible());
        QVERIFY(!Pagina.btnAvancar->isEnabled());
        // The page's text explains the cause and keeps the system's own words after it.
        QVERIFY(TesteTexto(Pagina.lblFalha()).startsWith(QStringLiteral("Não há espaço livre")));
        QVERIFY(TesteTexto(Pagina.lblFalha()).endsWith(QStringLiteral("sem espaço")));
        QVERIFY(Tratados.isEmpty());
        // Reutilizavel is true while the page waits for a retry, and becomes false after the
        // success below.
        QVERIFY(Pagina.Reutilizavel());

        // The click reruns the work at once, so Execucoes is already 2 on the next line.
        QTest::mouseClick(Pagina.btnTentarNovamente(), Qt::LeftButton);
        QCOMPARE(Pagina.Execucoes, 2);
        QVERIFY(!Pagina.lblFalha()->isVisible());
        QVERIFY(!Pagina.btnTentarNovamente()->isVisible());
        QVERIFY(Pagina.btnAvancar->isEnabled());
        QCOMPARE(Pagina.lblSituacaoGeral()->text(), QStringLiteral("Pronto"));
        QVERIFY(!Pagina.Reutilizavel());
        TAplicacao::ExcecaoTratadorDefinir({});
    }

    // The bar moves within a step, never past it nor back.
    void passoParcial()
    {
        TfrmProgresso Pagina;
        Pagina.NumeroPassos(4);
        Pagina.Passo(QStringLiteral("um"));
        Pagina.Passo(QStringLiteral("dois"));
        QCOMPARE(Pagina.ProgressBar()->value(), 50);
        // 60 of 100 within the third of four steps: 50 + 60 % of 25 = 65.
        Pagina.PassoParcial(60, 100);
        QCOMPARE(Pagina.ProgressBar()->value(), 65);
        // 20 % would give 55, but the bar never moves back, so it stays at 65.
        Pagina.PassoParcial(20, 100);
        QCOMPARE(Pagina.ProgressBar()->value(), 65);
        // 500 of 100 is capped at the whole step, 75, without reaching the next step or enabling
        // Avançar.
        Pagina.PassoParcial(500, 100);
        QCOMPARE(Pagina.ProgressBar()->value(), 75);
        QVERIFY(!Pagina.btnAvancar->isEnabled());
    }
};

QTEST_MAIN(tst_fProgresso)
#include "tst_fProgresso.moc"
