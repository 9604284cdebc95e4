/*
 * Drives a wizard walk on a real display, capturing the screen to numbered pictures and answering
 * modal boxes as they come. SaidaDefinir starts a 50 ms timer that calls CaixaAtender.
 * CaixaAtender picks up any modal QMessageBox, or any modal window with a "btnOk" child, captures
 * it under the next name queued by CaixaEsperar (or a fallback name), and clicks a button.
 * Capturar, Esperar, CaixasEsperar, Digitar and Clicar share the output folder, task name and
 * picture counter. They turn any missing widget, timeout or capture error into Falhar, which
 * captures the screen once and exits with code 1.
 */
#include "UPasseio.h"

#include "UMensagem.h"
#include "UTesteShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QQueue>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// One expected box: the name its picture gets, and the answer code (IDYES, IDNO, IDCANCEL, IDOK),
// where 0 means the box's default button.
struct TCaixa
{
    QString Nome;
    int Resposta = 0;
};

QString gSaida;
QString gTarefa;
// Picture counter, incremented before use, so the first picture is numbered 01.
int gNumero = 0;
// Boxes announced by CaixaEsperar, consumed in order by whichever modal boxes appear next.
QQueue<TCaixa> gCaixas;
// Parented to qApp, so it keeps polling until the application object goes away.
QTimer *gVigia = nullptr;
// Re-entry guard. Capturar waits with QTest::qWait, which runs events, so the timer can fire again
// inside CaixaAtender; without the flag the same box would be captured and answered twice.
// CaixasEsperar also reads it, so it does not report done while a box is still being answered.
bool gNaCaixa = false;

// Maps an answer code to the role of the button to click; any other code, IDOK included, maps to
// AcceptRole.
QMessageBox::ButtonRole Papel(int Resposta)
{
    switch (Resposta) {
    case IDYES:
        return QMessageBox::YesRole;
    case IDNO:
        return QMessageBox::NoRole;
    case IDCANCEL:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::AcceptRole;
    }
}

// A box announced or not is captured and answered; one nobody announced ("caixa", or "janela"
// for a modal window such as the viewer) gets its default button.
void CaixaAtender()
{
    QWidget *Modal = QApplication::activeModalWidget();
    auto *Caixa = qobject_cast<QMessageBox *>(Modal);
    auto *Ok = Modal ? Modal->findChild<QPushButton *>(QStringLiteral("btnOk")) : nullptr;
    // Returns when already answering a box, or when the modal widget is neither a message box nor
    // a window with "btnOk".
    if (gNaCaixa || (!Caixa && !Ok))
        return;
    gNaCaixa = true;
    // Fallback for an unannounced box: the name "caixa" or "janela" and answer 0, meaning the
    // default button.
    TCaixa Plano{Caixa ? QStringLiteral("caixa") : QStringLiteral("janela"), 0};
    // The queue is consulted first, so an announced name is used for whatever box comes next,
    // whatever its text.
    if (!gCaixas.isEmpty())
        Plano = gCaixas.dequeue();
    else if (Caixa && Caixa->text().contains(QStringLiteral("SHA256:")))
        Plano = {QStringLiteral("chave-servidor"), IDYES}; // a port not met before
    TPasseio::Capturar(Plano.Nome);
    // A window gets its "btnOk" clicked. A box gets its default button, unless a button has the
    // role asked for; the last match wins. With no match and no default button, nothing is clicked
    // and the box is met again on a later tick.
    QAbstractButton *Botao = Ok;
    if (Caixa) {
        Botao = Caixa->defaultButton();
        for (QAbstractButton *B : Caixa->buttons())
            if (Plano.Resposta && Caixa->buttonRole(B) == Papel(Plano.Resposta))
                Botao = B;
    }
    if (Botao)
        Botao->click();
    gNaCaixa = false;
}

} // namespace

namespace TPasseio {

void SaidaDefinir(const QString &Pasta)
{
    gSaida = Pasta;
    gVigia = new QTimer(qApp);
    gVigia->setInterval(50);
    QObject::connect(gVigia, &QTimer::timeout, [] { CaixaAtender(); });
    gVigia->start();
}

void TarefaDefinir(const QString &Tarefa)
{
    gTarefa = Tarefa;
}

void Capturar(const QString &Pagina)
{
    // Each visible top-level window gets up to 10 s to be exposed. A failure here goes through
    // Falhar, whose guard stops the recursion.
    for (QWidget *Janela : QApplication::topLevelWidgets())
        if (Janela->isVisible() && !QTest::qWaitForWindowExposed(Janela, 10000))
            Falhar(QStringLiteral("a janela %1 não foi desenhada").arg(Janela->windowTitle()));
    // The X server has the last paint before "import" reads the screen.
    QTest::qWait(200);
    // With gSaida "/out", gNumero 4, task "backup" and page "login-bd", this gives
    // "/out/05-backup-login-bd.png".
    const QString Arquivo = QStringLiteral("%1/%2-%3-%4.png")
                                .arg(gSaida)
                                .arg(++gNumero, 2, 10, QLatin1Char('0'))
                                .arg(gTarefa, Pagina);
    QProcess Import;
    Import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), Arquivo});
    // Fails when import runs past 30 s or exits non-zero, quoting its stderr.
    if (!Import.waitForFinished(30000) || Import.exitCode() != 0)
        Falhar(QStringLiteral("import não gravou %1: %2")
                   .arg(Arquivo, QString::fromLocal8Bit(Import.readAllStandardError())));
    // Prints the path relative to the output folder and flushes, so a reader of stdout sees each
    // picture as it is written.
    std::printf("%s\n", qPrintable(QDir(gSaida).relativeFilePath(Arquivo)));
    std::fflush(stdout);
}

void Falhar(const QString &Motivo)
{
    // The screen as the walk stopped, once: capturing may fail too.
    static bool Falhando = false;
    // A failure raised while capturing "parou-aqui" finds the flag set and goes straight to the
    // exit.
    if (!Falhando) {
        Falhando = true;
        Capturar(QStringLiteral("parou-aqui"));
    }
    std::fprintf(stderr, "telas: %s (tarefa %s)\n", qPrintable(Motivo), qPrintable(gTarefa));
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, so stderr is flushed by hand just above.
    std::_Exit(1);
}

void Esperar(const std::function<bool()> &Condicao, int Segundos, const QString &Oque)
{
    // qWaitFor keeps processing events while polling, so the box timer goes on answering boxes
    // during the wait.
    if (!QTest::qWaitFor(Condicao, Segundos * 1000))
        Falhar(QStringLiteral("%1 não apareceu em %2 s").arg(Oque).arg(Segundos));
}

void CaixaEsperar(const QString &Nome, int Resposta)
{
    gCaixas.enqueue({Nome, Resposta});
}

void CaixasEsperar(int Segundos)
{
    // Read before waiting, so the failure message names the first box still expected; it is empty
    // when nothing is queued.
    const QString Proxima = gCaixas.isEmpty() ? QString() : gCaixas.head().Nome;
    // Done only when every announced box was taken and none is mid-answer.
    Esperar([] { return gCaixas.isEmpty() && !gNaCaixa; }, Segundos,
            QStringLiteral("a caixa ") + Proxima);
}

void Digitar(QWidget *Pagina, const char *Campo, const QString &Texto)
{
    if (!TesteTeclar(Pagina, Campo, Texto))
        Falhar(QStringLiteral("sem o campo %1").arg(QString::fromLatin1(Campo)));
}

void Clicar(QWidget *Pagina, const char *Botao)
{
    // "Avancar" stands for the object name "btnAvancar"; any other string is used as the object
    // name itself.
    auto *B = qstrcmp(Botao, "Avancar") == 0
                  ? Pagina->findChild<QPushButton *>(QStringLiteral("btnAvancar"))
                  : Pagina->findChild<QPushButton *>(QString::fromLatin1(Botao));
    if (!B)
        Falhar(QStringLiteral("sem o botão %1").arg(QString::fromLatin1(Botao)));
    // Waits up to 60 s for the button to be visible and enabled; the failure names the button's
    // text.
    Esperar([B] { return B->isVisible() && B->isEnabled(); }, 60,
            QStringLiteral("o botão ") + B->text());
    QTest::mouseClick(B, Qt::LeftButton);
}

} // namespace TPasseio
