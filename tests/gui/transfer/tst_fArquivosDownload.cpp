/*
 * Drives the download browser page end to end against a test SSH server: each test seeds files on
 * the server, walks from the login page to the browser, ticks rows in its two trees and checks the
 * file list, the destination and the run page that follows. The helpers in the anonymous namespace
 * do three jobs: flatten a tree into category/file pairs, tick one row by category and name, and
 * run shell commands on the server over SSH so that names the client's file system cannot hold can
 * still be made. init registers the browser, run and end pages and clears the server's entrega and
 * dados folders before each test, and cleanup ends the transfer. While a load or run goes on,
 * timers with a zero interval sample the page, because the click that starts it returns only once
 * it has ended.
 */
#include "U7Zip.h"
#include "UAplicacao.h"
#include "UArquivosRemotos.h"
#include "ULibSSH2.h"
#include "UMensagem.h"
#include "UNomeArquivo.h"
#include "UPacoteTeste.h"
#include "UTesteShell.h"
#include "UTesteTransfer.h"
#include "fArquivosDownload.h"
#include "fProgressoDownload.h"
#include "fTermino.h"

#include <QDate>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

using TArvore = QList<QPair<QString, QStringList>>;

// Flattens the two-level tree into (top-level text, child texts) pairs in displayed order, so a
// whole tree is compared in one QCOMPARE. A category without children gives an empty list, as
// nadaMarcado expects with {"/", {}}.
TArvore Arvore(QTreeWidget *Grid)
{
    TArvore Resultado;
    for (int c = 0; c < Grid->topLevelItemCount(); ++c) {
        QStringList Arquivos;
        for (int f = 0; f < Grid->topLevelItem(c)->childCount(); ++f)
            Arquivos << Grid->topLevelItem(c)->child(f)->text(0);
        Resultado.append({Grid->topLevelItem(c)->text(0), Arquivos});
    }
    return Resultado;
}

void Marcar(QTreeWidget *Grid, const QString &Categoria, const QString &Arquivo)
{
    for (int c = 0; c < Grid->topLevelItemCount(); ++c) {
        QTreeWidgetItem *Cat = Grid->topLevelItem(c);
        // The category test sits in the loop condition, so a category with another name is passed
        // over without visiting its children.
        for (int f = 0; Cat->text(0) == Categoria && f < Cat->childCount(); ++f)
            if (Cat->child(f)->text(0) == Arquivo) {
                Cat->child(f)->setCheckState(0, Qt::Checked);
                return;
            }
    }
    // Reached only when no category/file pair matched. qFatal aborts the whole test run instead of
    // failing one case, and the message joins category and file, e.g. "a/um.txt".
    qFatal("linha %s%s não encontrada", qPrintable(Categoria), qPrintable(Arquivo));
}

// A shell command run on the test server as the account, in its home: names Windows cannot
// hold (CON, Docs beside docs) are made there, not through the client's file system.
void ServidorExecutar(const QString &Comando)
{
    // A new session for each command, logged in with the test client key.
    TLibSSH2 Ssh(TSSHDTeste::Host(), TSSHDTeste::Porta(), TSSHDTeste::Usuario(), QString(),
                 TSSHDTeste::ClienteChave());
    Ssh.Conectar();
    // Stays -1 unless Executar sets it, so anything but a reported 0 aborts the test.
    int Codigo = -1;
    qint64 Bytes = 0;
    const QByteArray Saida = Ssh.Executar(Comando.toUtf8(), Codigo, Bytes);
    if (Codigo != 0)
        qFatal("comando no servidor falhou (%d): %s\n%s", Codigo, qPrintable(Comando),
               Saida.constData());
}

void ServidorGravar(const QString &CaminhoRelativo, const QString &Conteudo)
{
    // Drops the last path part: "dados/temp/Docs/Maior.txt" gives "dados/temp/Docs".
    const QString Pasta = CaminhoRelativo.section(QLatin1Char('/'), 0, -2);
    // QString::arg fills only %1..%3, so printf's %s survives. Every part is shell-quoted. printf
    // %s writes the content as given, with no trailing newline. mkdir -p makes the whole parent
    // chain first.
    ServidorExecutar(QStringLiteral("mkdir -p %1 && printf %s %2 > %3")
                         .arg(TLibSSH2::ShellAspas(Pasta), TLibSSH2::ShellAspas(Conteudo),
                              TLibSSH2::ShellAspas(CaminhoRelativo)));
}

// The form DestinoLocal returns: native separators plus a trailing one, so the tests compare
// against it directly.
QString Separado(const QString &Pasta)
{
    return QDir::toNativeSeparators(Pasta) + QDir::separator();
}

} // namespace

// QTest fixture for TfrmArquivosDownload. Each slot runs between init and cleanup with a fresh
// transfer.
class tst_fArquivosDownload : public QObject
{
    Q_OBJECT

private:
    // Holds the known-hosts copy and each test's local folders. It is removed together with the
    // fixture.
    QTemporaryDir fDir;
    // Parent of the pages. Baixar searches it for run pages.
    std::unique_ptr<QWidget> fPrincipal;
    // Filled by TransferenciaIniciar. It records message boxes and dialog starts and hands out the
    // answers queued for dialogs.
    std::unique_ptr<TTesteRespostas> fRespostas;

    static QTreeWidget *Grid(QWidget *Pagina, const char *Nome)
    {
        return TesteCampo<QTreeWidget>(Pagina, Nome);
    }

    // From the login page to the browser with its delivery area loaded.
    // SenhaDepois: the password the browser's own login finds, after the login page passed.
    TfrmArquivosDownload *NavegadorAbrir(int Porta = TSSHDTeste::Porta(),
                                         const QString &SenhaDepois = QString())
    {
        // The login page is filled with the right password, so its own check passes. Only after
        // that click is SenhaDepois written, and the browser's later login reads the changed
        // field.
        TfrmLoginBackup *Login = LoginPreencher(Porta, TSSHDTeste::Senha());
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        if (!SenhaDepois.isEmpty())
            TesteCampo<QLineEdit>(Login, "edtSenha")->setText(SenhaDepois);
        auto *Navegador = TPassos::PassoObter<TfrmArquivosDownload>();
        // Waits up to 20 s for the status to leave "Carregando..." and for the load button to come
        // back. On timeout it returns nullptr, so the caller's QVERIFY fails.
        const bool Carregou = QTest::qWaitFor(
            [&] {
                return TesteCampo<QLabel>(Navegador, "lblSituacao")->text() !=
                           QStringLiteral("Carregando...") &&
                       TesteCampo<QPushButton>(Navegador, "btnTransferenciaTemporaria")
                           ->isEnabled();
            },
            20000);
        return Carregou ? Navegador : nullptr;
    }

    void TempCarregar(TfrmArquivosDownload *Navegador, const QString &Base)
    {
        auto *Edit = TesteCampo<QLineEdit>(Navegador, "edtBase");
        // Cleared, then typed key by key, so the base field changes the way a user's edits would
        // and lblDiretorio follows it.
        Edit->clear();
        QTest::keyClicks(Edit, Base);
        QTest::mouseClick(TesteCampo<QPushButton>(Navegador, "btnTransferenciaTemporaria"),
                          Qt::LeftButton);
    }

    void DestinoEscolher(TfrmArquivosDownload *Navegador, const QString &Pasta)
    {
        // The answer is queued before the click. It is a file name inside Pasta, and the page
        // keeps that file's folder, as destino checks.
        fRespostas->ArquivoResponder(Pasta + QStringLiteral("/Download"));
        QTest::mouseClick(TesteCampo<QPushButton>(Navegador, "btnAbrir"), Qt::LeftButton);
    }

    // "Avançar" on the browser; the new run page once it has finished.
    TfrmProgressoDownload *Baixar(TfrmArquivosDownload *Navegador)
    {
        QTest::mouseClick(Navegador->btnAvancar, Qt::LeftButton);
        TfrmProgressoDownload *Pagina = nullptr;
        // Earlier runs leave their pages behind (falha expects Nova != Falhou), so the last
        // visible one in findChildren order is taken.
        for (TfrmProgressoDownload *p : fPrincipal->findChildren<TfrmProgressoDownload *>())
            if (p->isVisible())
                Pagina = p;
        if (!Pagina)
            return nullptr;
        // An enabled "Avançar" on the run page marks the end of the run (baixar checks that it
        // stays disabled while the run goes on). The wait gives up after 30 s.
        return QTest::qWaitFor([&] { return Pagina->btnAvancar->isEnabled(); }, 30000) ? Pagina
                                                                                       : nullptr;
    }

    // Texts of every box recorded so far, joined into the failure message of QVERIFY2.
    QStringList Erros() const
    {
        QStringList Textos;
        for (const auto &m : fRespostas->Mensagens)
            Textos << m.Texto;
        return Textos;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        fPrincipal = std::make_unique<QWidget>();
        // Host-key checks use a copy of the test server's known-hosts file placed in fDir.
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
    }

    void init()
    {
        TransferenciaIniciar(fPrincipal.get(), fRespostas);
        TPassos::PassoIncluir<TfrmArquivosDownload>();
        TPassos::PassoIncluir<TfrmProgressoDownload>();
        TPassos::PassoIncluir<TfrmTermino>();
        // Removed through the server's shell, the same way ServidorGravar makes them, so names the
        // client cannot hold go too.
        ServidorExecutar(QStringLiteral("rm -rf entrega dados"));
    }

    void cleanup() { TransferenciaEncerrar(fPrincipal.get(), fRespostas); }

    void navegar()
    {
        // Written b before a, yet the tree lists a/ before b/, and the root "/" comes last.
        TSSHDTeste::Gravar(QStringLiteral("entrega/b/dois.txt"), "2");
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/um.txt"), "1");
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/r.zip"), "r");
        // Docs and docs differ only in case, so they are made on the server and not through the
        // client's file system.
        ServidorGravar(QStringLiteral("dados/temp/Docs/Maior.txt"), QStringLiteral("M"));
        ServidorGravar(QStringLiteral("dados/temp/docs/menor.txt"), QStringLiteral("m"));
        ServidorGravar(QStringLiteral("dados/temp/docs/outro.txt"), QStringLiteral("o"));

        TfrmArquivosDownload *Navegador = NavegadorAbrir();
        QVERIFY(Navegador);
        QVERIFY(TesteCampo<QWidget>(Navegador, "panSituacao")->isHidden());
        QVERIFY2(Erros().isEmpty(), qPrintable(Erros().join(QLatin1Char('\n'))));
        QCOMPARE(Arvore(Grid(Navegador, "grdArquivos")),
                 (TArvore{{"a/", {"um.txt"}}, {"b/", {"dois.txt"}}, {"/", {"x.txt"}}}));
        // The temp tree stays empty until "Carregar diretório" is pressed.
        QVERIFY(Arvore(Grid(Navegador, "grdTemp")).isEmpty());

        // The base directory label, and the page held while a load runs: clicks on "Avançar"
        // and "Carregar diretório" then do nothing (no download from a half-filled tree, no
        // second load).
        auto *Diretorio = TesteCampo<QLabel>(Navegador, "lblDiretorio");
        // With an empty base the label shows "/temp/". Typing "dados/" turns it into
        // "dados/temp/".
        QCOMPARE(Diretorio->text(), QStringLiteral("/temp/"));
        QTest::keyClicks(TesteCampo<QLineEdit>(Navegador, "edtBase"), QStringLiteral("dados/"));
        QCOMPARE(Diretorio->text(), QStringLiteral("dados/temp/"));
        auto *Carregar = TesteCampo<QPushButton>(Navegador, "btnTransferenciaTemporaria");
        QList<bool> Ocupada;
        QTimer Vigia;
        QStringList Situacoes;
        // Kept to prove that the "Avançar" click made during the load did not move to another
        // step.
        const int Passo = TPassos::PassoAtual();
        connect(&Vigia, &QTimer::timeout, [&] {
            const QString Texto = TesteCampo<QLabel>(Navegador, "lblSituacao")->text();
            // At each new progress text, "Avançar" and the load button are clicked once. Every
            // tick also records Ocupado, which must be true throughout.
            if (Texto.startsWith(QStringLiteral("Obtendo os arquivos"))) {
                Ocupada << Navegador->Ocupado();
                if (!Situacoes.contains(Texto)) {
                    Situacoes << Texto;
                    QTest::mouseClick(Navegador->btnAvancar, Qt::LeftButton);
                    QTest::mouseClick(Carregar, Qt::LeftButton);
                }
            }
        });
        // Interval 0 fires on every pass of the event loop that the load runs.
        Vigia.start(0);
        TempCarregar(Navegador, QStringLiteral("dados"));
        Vigia.stop();
        QVERIFY(!Ocupada.isEmpty());
        QVERIFY(!Ocupada.contains(false));
        QVERIFY(!Navegador->Ocupado());
        QCOMPARE(TPassos::PassoAtual(), Passo);
        QVERIFY(Navegador->isVisible());
        QCOMPARE(Diretorio->text(), QStringLiteral("dados/temp/"));
        // Three directories (Docs/, docs/ and the root) give three progress texts. The last one
        // names "/", and the first names the grid's first category.
        QCOMPARE(Situacoes.size(), 3);
        QCOMPARE(Situacoes.last(), QStringLiteral("Obtendo os arquivos do diretório  (3 de 3)\n/"));
        QCOMPARE(Situacoes.first(), QStringLiteral("Obtendo os arquivos do diretório  (1 de 3)\n") +
                                        Grid(Navegador, "grdTemp")->topLevelItem(0)->text(0));

        // Docs/ and docs/ each keep their own files.
        QMap<QString, QStringList> Temp;
        // The QMap sorts its keys by code point: "/" (0x2F) before "D" (0x44) before "d" (0x64),
        // which gives the expected key order.
        for (const auto &[Categoria, Arquivos] : Arvore(Grid(Navegador, "grdTemp")))
            Temp.insert(Categoria, Arquivos);
        QCOMPARE(Temp.keys(), (QStringList{"/", "Docs/", "docs/"}));
        QCOMPARE(Temp.value(QStringLiteral("Docs/")), QStringList{"Maior.txt"});
        QCOMPARE(Temp.value(QStringLiteral("docs/")), (QStringList{"menor.txt", "outro.txt"}));
        QCOMPARE(Temp.value(QStringLiteral("/")), QStringList{"r.zip"});
        // In the grid itself the root category is the third and last row.
        QCOMPARE(Grid(Navegador, "grdTemp")->topLevelItem(2)->text(0), QStringLiteral("/"));

        Marcar(Grid(Navegador, "grdArquivos"), QStringLiteral("/"), QStringLiteral("x.txt"));
        Marcar(Grid(Navegador, "grdArquivos"), QStringLiteral("a/"), QStringLiteral("um.txt"));
        Marcar(Grid(Navegador, "grdTemp"), QStringLiteral("/"), QStringLiteral("r.zip"));
        Marcar(Grid(Navegador, "grdTemp"), QStringLiteral("docs/"), QStringLiteral("outro.txt"));
        // Each path is "./" + base directory + category + file, with the delivery tree first and
        // the temp tree after it. The root category "/" leaves a double slash: "entrega/" + "/" +
        // "x.txt" gives "./entrega//x.txt".
        const QStringList Esperado{"./entrega/a/um.txt", "./entrega//x.txt",
                                   "./dados/temp/docs/outro.txt", "./dados/temp//r.zip"};
        QCOMPARE(Navegador->Arquivos(), Esperado);
        // Frozen by the first call.
        Marcar(Grid(Navegador, "grdArquivos"), QStringLiteral("b/"), QStringLiteral("dois.txt"));
        QTest::keyClicks(TesteCampo<QLineEdit>(Navegador, "edtBase"), QStringLiteral("x"));
        // Neither the extra tick nor the base edit made after the first Arquivos call changes its
        // result.
        QCOMPARE(Navegador->Arquivos(), Esperado);
    }

    // Names that are no plain file name on Windows are listed but cannot be ticked; the row says
    // why. (ls hides names that begin with a dot, "..\\x" among them.)
    void nomesInvalidos()
    {
        const QStringList Invalidos{"CON", "nul.txt", "a:b", "fim.",
                                    "x\\..\\..\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                                    "Menu\\Programs\\Startup\\x.bat"};
        // Made by the server's shell, since the client cannot create these names.
        for (const QString &Nome : Invalidos)
            ServidorGravar(QStringLiteral("entrega/") + Nome, QStringLiteral("x"));
        TSSHDTeste::Gravar(QStringLiteral("entrega/ok.txt"), "ok");

        TfrmArquivosDownload *Navegador = NavegadorAbrir();
        QVERIFY(Navegador);
        QTreeWidget *Arvore = Grid(Navegador, "grdArquivos");
        QTreeWidgetItem *Raiz = Arvore->topLevelItem(0);
        QCOMPARE(Raiz->text(0), QStringLiteral("/"));
        // All of them appear as rows under the root category, plus ok.txt.
        QCOMPARE(Raiz->childCount(), int(Invalidos.size()) + 1);
        Arvore->setFocus();
        for (int f = 0; f < Raiz->childCount(); ++f) {
            QTreeWidgetItem *Linha = Raiz->child(f);
            const bool Valido = Linha->text(0) == QLatin1String("ok.txt");
            QVERIFY2(Valido || Invalidos.contains(Linha->text(0)), qPrintable(Linha->text(0)));
            // The space bar ticks a row as a click on its box does.
            Arvore->setCurrentItem(Linha);
            // Space on the viewport toggles the current row's box. It must take effect on ok.txt
            // only.
            QTest::keyClick(Arvore->viewport(), Qt::Key_Space);
            QCOMPARE(Linha->checkState(0) == Qt::Checked, Valido);
            QCOMPARE(Linha->toolTip(0).isEmpty(), Valido);
            // Each invalid row's tooltip is the page's hint built from TNomeArquivo::Motivo for
            // that name.
            if (!Valido)
                QCOMPARE(Linha->toolTip(0), TfrmArquivosDownload::NomeInvalidoDica(
                                                TNomeArquivo::Motivo(Linha->text(0))));
        }
        // Of all the rows ticked, only ok.txt reaches the list.
        QCOMPARE(Navegador->Arquivos(), QStringList{QStringLiteral("./entrega//ok.txt")});
    }

    // A dated folder on the desktop; "Salvar como" starts in the destination, or in the nearest
    // folder above it that exists (here the home folder: this account has no desktop yet).
    void destino()
    {
        const QString Casa = fDir.filePath(QStringLiteral("casa-destino"));
        QVERIFY(QDir().mkpath(Casa));
        // Troca holds Casa in place of the home folder for the rest of the test. Casa has no
        // Desktop folder.
        const TTesteCasa Troca(Casa);
        TfrmArquivosDownload *Navegador = NavegadorAbrir();
        QVERIFY(Navegador);
        // The default destination is Casa/Desktop/ followed by today's date formatted as
        // yyyy_MM_dd.
        QCOMPARE(Navegador->DestinoLocal(),
                 Separado(Casa + QStringLiteral("/Desktop/") +
                          QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"))));

        const QString Baixados = fDir.filePath(QStringLiteral("Baixados"));
        QVERIFY(QDir().mkpath(Baixados));
        DestinoEscolher(Navegador, Baixados);
        // Exactly one dialog was shown for the chosen destination.
        QCOMPARE(fRespostas->ArquivosPerguntados.size(), 1);
        QCOMPARE(Navegador->DestinoLocal(), Separado(Baixados));
        // A cancelled dialog leaves the destination alone.
        QTest::mouseClick(TesteCampo<QPushButton>(Navegador, "btnAbrir"), Qt::LeftButton);
        QCOMPARE(Navegador->DestinoLocal(), Separado(Baixados));
        QVERIFY(TesteCampo<QPushButton>(Navegador, "btnAbrir")->isEnabled());
        // The first dialog started in Casa/Download, because Casa is the nearest existing folder.
        // The second started in the folder chosen before.
        QCOMPARE(fRespostas->DialogosInicio, (QStringList{Casa + QStringLiteral("/Download"),
                                                          Baixados + QStringLiteral("/Download")}));
    }

    // An account without a desktop folder: the default destination is made, desktop and all.
    void baixarSemAreaDeTrabalho()
    {
        const QString Casa = fDir.filePath(QStringLiteral("casa-sem-desktop"));
        QVERIFY(QDir().mkpath(Casa));
        const TTesteCasa Troca(Casa);
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        TfrmArquivosDownload *Navegador = NavegadorAbrir();
        QVERIFY(Navegador);
        Marcar(Grid(Navegador, "grdArquivos"), QStringLiteral("/"), QStringLiteral("x.txt"));
        // The default Desktop/date folder does not exist yet, and the run must make the whole
        // chain.
        TfrmProgressoDownload *Pagina = Baixar(Navegador);
        QVERIFY(Pagina);
        QVERIFY2(Erros().isEmpty(), qPrintable(Erros().join(QLatin1Char('\n'))));
        QCOMPARE(Pagina->lblSituacaoGeral()->text(),
                 QStringLiteral("O download foi realizado com sucesso"));
        QCOMPARE(TesteLer(Casa + QStringLiteral("/Desktop/") +
                          QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")) +
                          QStringLiteral("/x.txt")),
                 QByteArray("x"));
    }

    // The server refuses the browser's login although the login page's check passed (the
    // password changed meanwhile): said once, in words.
    void carregarErro()
    {
        // The login page passes with the right password. The browser's own login then reads
        // "errada".
        TfrmArquivosDownload *Navegador =
            NavegadorAbrir(TSSHDTeste::Porta(), QStringLiteral("errada"));
        QVERIFY(Navegador);
        // QTRY_COMPARE keeps polling until the single box has arrived.
        QTRY_COMPARE(fRespostas->Mensagens.size(), 1);
        QVERIFY2(fRespostas->Mensagens.at(0).Texto.startsWith(
                     QStringLiteral("O servidor de backup recusou o usuário ou a senha.")),
                 qPrintable(fRespostas->Mensagens.at(0).Texto));
        // Only the bits under 0xF0 are compared, against MB_ICONERROR.
        QCOMPARE(fRespostas->Mensagens.at(0).Flags & 0xF0, int(MB_ICONERROR));
        QVERIFY(!TesteCampo<QWidget>(Navegador, "panSituacao")->isHidden());
        QCOMPARE(TesteCampo<QLabel>(Navegador, "lblSituacao")->text(),
                 QStringLiteral("Fazendo login na nuvem"));
        // Loaded once: showing the page again does not retry.
        Navegador->hide();
        Navegador->show();
        QTest::qWait(200);
        QCOMPARE(fRespostas->Mensagens.size(), 1);
    }

    // The files ticked in both trees are fetched into the chosen folder. How each file is
    // fetched, named and unpacked is the job's test (tst_UTransferencia).
    void baixar()
    {
        // 3,145,735 bytes of random data, compared byte for byte after the run.
        const QByteArray Grande = TesteAleatorio(3 * 1024 * 1024 + 7);
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/um.txt"), "1");
        TSSHDTeste::Gravar(QStringLiteral("entrega/b/dois.txt"), "2");
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/grande.bin"), Grande);
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/outro.bin"), "o");

        TfrmArquivosDownload *Navegador = NavegadorAbrir();
        QVERIFY(Navegador);
        QTreeWidget *Entrega = Grid(Navegador, "grdArquivos");
        // Ticks every delivery file, across all categories.
        for (int c = 0; c < Entrega->topLevelItemCount(); ++c)
            for (int f = 0; f < Entrega->topLevelItem(c)->childCount(); ++f)
                Entrega->topLevelItem(c)->child(f)->setCheckState(0, Qt::Checked);
        TempCarregar(Navegador, QStringLiteral("dados"));
        Marcar(Grid(Navegador, "grdTemp"), QStringLiteral("/"), QStringLiteral("grande.bin"));
        // A destination one level below an existing folder is made by the run.
        const QString Saida = fDir.filePath(QStringLiteral("saida"));
        // Saida does not exist yet. fDir, its parent, does.
        DestinoEscolher(Navegador, Saida);

        // "Avançar" stays held while the run goes on, although the bar is full from the second
        // file.
        QList<bool> Habilitado;
        QTimer Vigia;
        // Whenever the run page reports downloading with PassoValor at 2 or more, records whether
        // "Avançar" is enabled. It must never be.
        connect(&Vigia, &QTimer::timeout, [&] {
            for (TfrmProgressoDownload *p : fPrincipal->findChildren<TfrmProgressoDownload *>())
                if (p->lblSituacaoGeral()->text() ==
                        QStringLiteral("Realizando o download do arquivo") &&
                    p->PassoValor() >= 2)
                    Habilitado << p->btnAvancar->isEnabled();
        });
        Vigia.start(0);
        TfrmProgressoDownload *Pagina = Baixar(Navegador);
        Vigia.stop();
        QVERIFY(Pagina);
        QCOMPARE(Pagina->lblSituacaoGeral()->text(),
                 QStringLiteral("O download foi realizado com sucesso"));
        QVERIFY2(Erros().isEmpty(), qPrintable(Erros().join(QLatin1Char('\n'))));
        QVERIFY(!Habilitado.isEmpty());
        QVERIFY(!Habilitado.contains(true));
        QCOMPARE(Navegador->DestinoLocal(), Separado(Saida));

        const QDir Pasta(Saida);
        // Files from a/ and b/ land directly in Saida beside x.txt and grande.bin.
        QCOMPARE(Pasta.entryList(QDir::Files, QDir::Name),
                 (QStringList{"dois.txt", "grande.bin", "um.txt", "x.txt"}));
        QCOMPARE(TesteLer(Pasta.filePath(QStringLiteral("grande.bin"))), Grande);

        // "Avançar" on a finished run leads to the end page.
        QTest::mouseClick(Pagina->btnAvancar, Qt::LeftButton);
        QVERIFY(Pagina->isHidden());
        QVERIFY(TPassos::PassoObter<TfrmTermino>()->isVisible());
    }

    // A failed run says so on the page, keeps the reason on its current-step line and leads back
    // to the browser, from where a new run succeeds once the cause is gone. What a failure
    // leaves in the folder is the job's test (tst_UTransferencia).
    void falha_data()
    {
        // Caso: 0 removes y.7z after the list loads, 1 packs y.7z with a password, 2 points the
        // destination two missing levels deep, 3 uses a second server that is stopped before the
        // run.
        QTest::addColumn<int>("Caso");
        QTest::newRow("arquivo removido depois da lista") << 0;
        QTest::newRow("7z com senha") << 1;
        QTest::newRow("destino sem pasta pai") << 2;
        QTest::newRow("servidor parado") << 3;
    }
    void falha()
    {
        QFETCH(int, Caso);
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        TSSHDTeste::Gravar(
            QStringLiteral("entrega/y.7z"),
            Arquivo7z(QStringLiteral("y.txt"), "y", Caso == 1 ? QStringLiteral("s") : QString()));
        std::unique_ptr<TSSHDExtra> Extra;
        if (Caso == 3) {
            SSHD_EXTRA_EXIGIR(); // stopped halfway
            Extra = std::make_unique<TSSHDExtra>();
            // Accepts the unknown host key the second server presents.
            fRespostas->Responder(IDYES); // the new server's key
        }
        TfrmArquivosDownload *Navegador =
            NavegadorAbrir(Extra ? Extra->Porta() : TSSHDTeste::Porta());
        QVERIFY(Navegador);
        QCOMPARE(Arvore(Grid(Navegador, "grdArquivos")), (TArvore{{"/", {"x.txt", "y.7z"}}}));
        Marcar(Grid(Navegador, "grdArquivos"), QStringLiteral("/"), QStringLiteral("x.txt"));
        Marcar(Grid(Navegador, "grdArquivos"), QStringLiteral("/"), QStringLiteral("y.7z"));
        QString Saida = fDir.filePath(QStringLiteral("falha%1").arg(Caso));
        if (Caso == 2)
            Saida += QStringLiteral("/nao/existe");
        DestinoEscolher(Navegador, Saida);
        // The file disappears after the tree listed it, so only the run finds it missing.
        if (Caso == 0)
            QVERIFY(QFile::remove(TSSHDTeste::Home() + QStringLiteral("/entrega/y.7z")));
        // For case 3 this stops the second server before the run starts. For the other cases Extra
        // is empty.
        Extra.reset();
        // Box count before the run. The failure must not add to it.
        const int Mensagens = int(fRespostas->Mensagens.size());

        TfrmProgressoDownload *Falhou = Baixar(Navegador);
        QVERIFY(Falhou);
        QCOMPARE(Falhou->lblSituacaoGeral()->text(),
                 QStringLiteral("Erro ao fazer o download do arquivo"));
        QVERIFY(Falhou->DownloadErro());
        QCOMPARE(fRespostas->Mensagens.size(), Mensagens); // consumed, not shown in a box
        // ... but its reason stays on the page.
        QVERIFY(Falhou->lblFalha()->isVisible());
        QVERIFY(!TesteTexto(Falhou->lblFalha()).isEmpty());
        if (Caso == 2)
            QVERIFY(TesteTexto(Falhou->lblFalha())
                        .startsWith(QStringLiteral("Erro ao criar o diretório de destino")));

        // Back to the browser as it was; a new run from there succeeds once the cause is gone.
        QTest::mouseClick(Falhou->btnAvancar, Qt::LeftButton);
        QVERIFY(Falhou->isHidden());
        QVERIFY(Navegador->isVisible());
        QCOMPARE(Arvore(Grid(Navegador, "grdArquivos")), (TArvore{{"/", {"x.txt", "y.7z"}}}));
        // Each case removes its cause: a plain y.7z is written again, an existing destination is
        // chosen, or the login page's port points back at the running server, which the next run
        // connects to.
        switch (Caso) {
        case 0:
        case 1:
            TSSHDTeste::Gravar(QStringLiteral("entrega/y.7z"),
                               Arquivo7z(QStringLiteral("y.txt"), "y"));
            break;
        case 2:
            Saida = fDir.filePath(QStringLiteral("falha2"));
            DestinoEscolher(Navegador, Saida);
            break;
        case 3:
            TesteCampo<QLineEdit>(TPassos::PassoObter<TfrmLoginBackup>(), "edtPorta")
                ->setText(QString::number(TSSHDTeste::Porta()));
            break;
        }
        TfrmProgressoDownload *Nova = Baixar(Navegador);
        QVERIFY(Nova);
        // A second run gets its own page, not the failed one.
        QVERIFY(Nova != Falhou);
        QCOMPARE(Nova->lblSituacaoGeral()->text(),
                 QStringLiteral("O download foi realizado com sucesso"));
        QCOMPARE(TesteLer(QDir(Saida).filePath(QStringLiteral("x.txt"))), QByteArray("x"));
        // y.txt comes from unpacking y.7z in the destination.
        QCOMPARE(TesteLer(QDir(Saida).filePath(QStringLiteral("y.txt"))), QByteArray("y"));
    }

    void nadaMarcado()
    {
        TfrmArquivosDownload *Navegador = NavegadorAbrir();
        QVERIFY(Navegador);
        // The root category shows with no files.
        QCOMPARE(Arvore(Grid(Navegador, "grdArquivos")), (TArvore{{"/", {}}}));
        const QString Saida = fDir.filePath(QStringLiteral("vazia"));
        DestinoEscolher(Navegador, Saida);
        TfrmProgressoDownload *Pagina = Baixar(Navegador);
        QVERIFY(Pagina);
        QCOMPARE(Pagina->lblSituacaoGeral()->text(),
                 QStringLiteral("O download foi realizado com sucesso"));
        // Even with nothing ticked, the run makes the destination and leaves it empty.
        QVERIFY(QDir(Saida).exists());
        QVERIFY(QDir(Saida).isEmpty());
    }
};

QTEST_MAIN(tst_fArquivosDownload)
#include "tst_fArquivosDownload.moc"
