/*
 * Checks TPassos, the wizard's step navigator. Page classes are queued with PassoIncluir, built in
 * that order as Avancar is called, parented to the widget given to TestePassosReiniciar, shown one
 * at a time, and found by class with PassoObter. init gives each test a new parent widget and a
 * reset navigator; cleanup deletes that widget together with the pages under it. TfrmA, TfrmB and
 * TfrmC differ only in class, with TfrmB deriving from TfrmA for lookups by base class. TfrmNova
 * refuses reuse.
 */
#include "UAplicacao.h"
#include "UPassos.h"
#include "UTesteShell.h"
#include "fPasso.h"

#include "UEstado.h"

#include <QtTest>

namespace {
class TfrmA : public TfrmPasso
{
    Q_OBJECT
public:
    using TfrmPasso::TfrmPasso;
};
class TfrmB final : public TfrmA
{
    Q_OBJECT
public:
    using TfrmA::TfrmA;
};
class TfrmC final : public TfrmPasso
{
    Q_OBJECT
public:
    using TfrmPasso::TfrmPasso;
};
// A page that is never shown again: the navigator makes a new one.
class TfrmNova final : public TfrmPasso
{
    Q_OBJECT
public:
    using TfrmPasso::TfrmPasso;
    // Returning false makes the navigator build a new page each time this step is reached again.
    bool Reutilizavel() const override { return false; }
};
} // namespace

class tst_UPassos : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> fPrincipal;

private Q_SLOTS:
    void init()
    {
        fPrincipal = std::make_unique<QWidget>();
        // TPassos keeps static state, so it is reset with the new parent before every test.
        TestePassosReiniciar(fPrincipal.get());
    }
    void cleanup() { fPrincipal.reset(); }

    void avancarSemClassesTermina()
    {
        QWidget Saindo;
        Saindo.show();
        // With no steps queued, Avancar hides the page it is given and asks for cancellation, and
        // the step count stays at 0.
        TPassos::Avancar(&Saindo);
        QVERIFY(TEstado::CancelamentoPedido());
        QVERIFY(Saindo.isHidden());
        QCOMPARE(TPassos::PassoAtual(), 0);
    }

    void avancarCriaPaginasEmOrdemETerminaNoFim()
    {
        TPassos::PassoIncluir<TfrmA>();
        TPassos::PassoIncluir<TfrmC>();
        // nullptr stands for "no page shown yet", as at the wizard's start.
        TPassos::Avancar(nullptr);
        TfrmA *A = TPassos::PassoObter<TfrmA>();
        QVERIFY(A->isVisible());
        QCOMPARE(A->parentWidget(), fPrincipal.get());
        // A page is a top-level window that still has fPrincipal as its parent.
        QVERIFY(A->isWindow());

        TPassos::Avancar(A);
        TfrmC *C = TPassos::PassoObter<TfrmC>();
        QVERIFY(A->isHidden());
        QVERIFY(C->isVisible());
        QVERIFY(!TEstado::CancelamentoPedido());

        // Advancing past the last step ends the wizard by asking for cancellation.
        TPassos::Avancar(C);
        QVERIFY(C->isHidden());
        QVERIFY(TEstado::CancelamentoPedido());
    }

    void classeDuasVezesDaDuasPaginasEObterDevolveAPrimeira()
    {
        TPassos::PassoIncluir<TfrmA>();
        TPassos::PassoIncluir<TfrmA>();
        TPassos::Avancar(nullptr);
        TfrmA *Primeira = TPassos::PassoObter<TfrmA>();
        TPassos::Avancar(Primeira);
        const QList<TfrmA *> Paginas = fPrincipal->findChildren<TfrmA *>();
        QCOMPARE(Paginas.size(), 2);
        // The same class queued twice yields two separate pages; PassoObter returns the first one
        // reached.
        QCOMPARE(TPassos::PassoObter<TfrmA>(), Primeira);
        QVERIFY(Primeira->isHidden());
    }

    void obterClasseBaseDevolveDerivada()
    {
        TPassos::PassoIncluir<TfrmC>();
        TPassos::PassoIncluir<TfrmB>();
        TPassos::Avancar(nullptr);
        TPassos::Avancar(TPassos::PassoObter<TfrmC>());
        // Lookup by TfrmA finds the TfrmB page, and lookup by TfrmPasso returns the first page, C.
        TfrmA *A = TPassos::PassoObter<TfrmA>();
        QVERIFY(qobject_cast<TfrmB *>(A));
        QCOMPARE(TPassos::PassoObter<TfrmPasso>(), TPassos::PassoObter<TfrmC>());
    }

    void voltarEAvancarDevolveAPaginaNova()
    {
        TPassos::PassoIncluir<TfrmC>();
        TPassos::PassoIncluir<TfrmA>();
        TPassos::Avancar(nullptr);
        TfrmC *C = TPassos::PassoObter<TfrmC>();
        TPassos::Avancar(C);
        TfrmA *Antiga = TPassos::PassoObter<TfrmA>();

        // PassoVoltar only moves the step back; the test swaps the pages itself. Advancing again
        // builds a new TfrmA, and the old one stays a hidden child. The step count is back at 2.
        TPassos::PassoVoltar();
        Antiga->hide();
        C->show();
        TPassos::Avancar(C);
        TfrmA *Nova = TPassos::PassoObter<TfrmA>();
        QVERIFY(Nova != Antiga);
        QVERIFY(Nova->isVisible());
        QCOMPARE(Antiga->parentWidget(), fPrincipal.get()); // still alive, hidden
        QVERIFY(Antiga->isHidden());
        QCOMPARE(TPassos::PassoAtual(), 2);
    }

    // "Tentar novamente": back to an earlier page as it was; the steps after it are walked again
    // with their pages (and what they hold), except a page that wants to be made anew.
    void voltarAUmaPaginaReaproveitaAsSeguintes()
    {
        TPassos::PassoIncluir<TfrmC>();
        TPassos::PassoIncluir<TfrmB>();
        TPassos::PassoIncluir<TfrmNova>();
        TPassos::Avancar(nullptr);
        TfrmC *C = TPassos::PassoObter<TfrmC>();
        TPassos::Avancar(C);
        TfrmB *B = TPassos::PassoObter<TfrmB>();
        B->setWindowTitle(QStringLiteral("o que o usuário deixou"));
        TPassos::Avancar(B);
        TfrmNova *Antiga = TPassos::PassoObter<TfrmNova>();

        // Going back from the third step to C hides the current page, shows C and sets the step to
        // 1, the first page's number.
        TPassos::Voltar(Antiga, C);
        QVERIFY(Antiga->isHidden());
        QVERIFY(C->isVisible());
        QCOMPARE(TPassos::PassoAtual(), 1);
        TPassos::Avancar(C);
        // B is reused with what the user left in it, while TfrmNova is built again.
        QCOMPARE(TPassos::PassoObter<TfrmB>(), B);
        QVERIFY(B->isVisible());
        QCOMPARE(B->windowTitle(), QStringLiteral("o que o usuário deixou"));
        TPassos::Avancar(B);
        TfrmNova *Nova = TPassos::PassoObter<TfrmNova>();
        QVERIFY(Nova != Antiga);
        QVERIFY(Nova->isVisible());
        QCOMPARE(fPrincipal->findChildren<TfrmB *>().size(), 1);

        // A page not reached is no way back.
        QVERIFY(!TesteErro([&] { TPassos::Voltar(Nova, nullptr); }).isEmpty());
    }

    void passoNaoAlcancadoLevanta()
    {
        TPassos::PassoIncluir<TfrmA>();
        TPassos::PassoIncluir<TfrmC>();
        TPassos::Avancar(nullptr);
        try {
            // A class that is queued but not yet reached is not found, and EOrvaErro carries that
            // message.
            TPassos::PassoObter<TfrmC>();
            QFAIL("no error raised");
        } catch (const EOrvaErro &E) {
            QCOMPARE(E.Mensagem(), QStringLiteral("Passo não encontrado para obtenção de dados"));
        }
    }
};

QTEST_MAIN(tst_UPassos)
#include "tst_UPassos.moc"
