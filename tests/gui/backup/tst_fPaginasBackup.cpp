/*
 * Qt Test suite for the backup pages: the database login, the backup server login and the file
 * list. A parentless widget and one temporary folder are shared by every test. Before each test,
 * `init` restarts the step sequence on that widget and points the configuration at a file nobody
 * creates, so pages show their defaults. A test that needs settings writes its own ini and calls
 * `ArquivoDefinir` before building the page. Pages are built standalone, except in
 * `loginEnterERegistros`, which goes through `TPassos` to check focus movement and page changes.
 */
#include "UAplicacao.h"
#include "UConfiguracao.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "UTesteShell.h"
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"

#include "UEstado.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Writes `Conteudo` to `Caminho`, replacing any earlier file there. It aborts the whole run if the
// file cannot be opened, since every check that follows needs the file to exist.
void Criar(const QString &Caminho, const QByteArray &Conteudo = "x")
{
    // Creates nested parents such as "um/" for "um/relatorio.txt"; a failure here only shows up at
    // the open below.
    QDir().mkpath(QFileInfo(Caminho).path());
    QFile f(Caminho);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("não foi possível criar %s", qPrintable(Caminho));
    f.write(Conteudo);
}
} // namespace

class tst_fPaginasBackup : public QObject
{
    Q_OBJECT

private:
    // Created once and removed when the test object is destroyed, so files written by earlier
    // tests are still there in later ones.
    QTemporaryDir fDir;
    // Survives across tests because each `init` hands it to the step sequence again.
    std::unique_ptr<QWidget> fPrincipal;

private Q_SLOTS:
    void initTestCase()
    {
        // If this fails in `initTestCase`, Qt Test runs none of the test functions.
        QVERIFY(fDir.isValid());
        fPrincipal = std::make_unique<QWidget>();
    }

    void init()
    {
        TestePassosReiniciar(fPrincipal.get());
        // Runs before every test function and every data row, undoing the file set by the previous
        // test.
        TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("nao-existe.ini")));
    }

    void cleanupTestCase() { TConfiguracao::ArquivoDefinir(QString()); }

    void loginPadroes()
    {
        TfrmLoginBD BD;
        const TBDUsuario U = BD.BDUsuario();
        QCOMPARE(U.Empresa(), QString());
        QCOMPARE(U.BD(), QString());
        QCOMPARE(U.Host(), QStringLiteral("localhost"));
        QCOMPARE(U.Porta(), QStringLiteral("3306"));
        QCOMPARE(U.Usuario(), QString());
        QCOMPARE(U.Senha(), QString());
        auto *Bancos = TesteCampo<QComboBox>(&BD, "edtBD");
        // Six names, editable so a name outside the list can be typed, as `loginEnterERegistros`
        // does.
        QCOMPARE(Bancos->count(), 6);
        QVERIFY(Bancos->isEditable());
        QCOMPARE(TesteCampo<QLineEdit>(&BD, "edtSenha")->echoMode(), QLineEdit::Password);

        TfrmLoginBackup Backup;
        const TBackupUsuario B = Backup.BackupUsuario();
        QCOMPARE(B.Host(), QString::fromLatin1(TfrmLoginBackup::ServidorPadrao));
        QCOMPARE(B.Porta(), QStringLiteral("22"));
        QCOMPARE(B.PortaNumero(), 22);
        QCOMPARE(B.Usuario(), QString());
        QCOMPARE(B.Senha(), QString());
        QCOMPARE(TesteCampo<QLineEdit>(&Backup, "edtSenha")->echoMode(), QLineEdit::Password);
    }

    void loginIni()
    {
        const QString Ini = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        // Example traced by the expected list: "orva_a, orva_b,,orva_c " gives three items, so
        // entries are split on commas, trimmed, and empty ones are dropped.
        Criar(Ini, "[orvasuporte]\nbancosdados=\"orva_a, orva_b,,orva_c \"\nBDHost=10.0.0.5\n"
                   "BDPorta=3307\nServidorBackup=copia.exemplo\nServidorBackupPorta=2222\n");
        TConfiguracao::ArquivoDefinir(Ini);
        TfrmLoginBD BD;
        auto *Bancos = TesteCampo<QComboBox>(&BD, "edtBD");
        QStringList Itens;
        for (int i = 0; i < Bancos->count(); ++i)
            Itens << Bancos->itemText(i);
        QCOMPARE(Itens, QStringList({QStringLiteral("orva_a"), QStringLiteral("orva_b"),
                                     QStringLiteral("orva_c")}));
        QCOMPARE(BD.BDUsuario().BD(), QString()); // nothing picked yet
        QCOMPARE(BD.BDUsuario().Host(), QStringLiteral("10.0.0.5"));
        QCOMPARE(BD.BDUsuario().Porta(), QStringLiteral("3307"));
        TfrmLoginBackup Backup;
        QCOMPARE(Backup.BackupUsuario().Host(), QStringLiteral("copia.exemplo"));
        QCOMPARE(Backup.BackupUsuario().PortaNumero(), 2222);
    }

    // The page says which MySQL programs the run will use; with none, or a bad setting, it
    // says what to do before the user types anything.
    void loginProgramas_data()
    {
        QTest::addColumn<QString>("Pasta"); // MySQLPasta, under the test's folder; empty: none
        QTest::addColumn<QString>("Linha");
        QTest::addColumn<QString>("Falha"); // how lblFalha starts; empty: hidden
        // "cliente/bin" is relative and is expected as the test folder plus "cliente/bin", i.e. it
        // is resolved against the ini's folder.
        QTest::newRow("configurada") << "cliente/bin"
                                     << "Programas do MySQL: %1/cliente/bin"
                                     << "";
        // PATH holds only the test folder root, while the programs sit in "cliente/bin", so
        // without `MySQLPasta` nothing is found.
        QTest::newRow("nenhum") << ""
                                << "Programas do MySQL: não encontrados."
                                << "Não foi possível localizar o mysqldump.exe. Instale o "
                                   "cliente do MySQL ou do MariaDB, ou informe a pasta que "
                                   "contém o mysqldump.exe e o mysql.exe na chave MySQLPasta";
        // The failure text must name the key, its value, the ini path and the resolved folder.
        QTest::newRow("configuração inválida")
            << "nao-existe"
            << "Programas do MySQL: a configuração MySQLPasta não é válida."
            << "A configuração MySQLPasta=nao-existe em %1/OrvaSuporte.ini não é válida: a "
               "pasta %1/nao-existe não existe.";
    }

    void loginProgramas()
    {
        QFETCH(QString, Pasta);
        QFETCH(QString, Linha);
        QFETCH(QString, Falha);
        QTemporaryDir Raiz;
        // Fills %1 with the test folder and converts separators only when %1 is present, so
        // expected texts match the native paths the page shows.
        const auto Nativo = [&Raiz](const QString &Texto) {
            return Texto.contains(QStringLiteral("%1"))
                       ? QDir::toNativeSeparators(Texto.arg(Raiz.path()))
                       : Texto;
        };
        // Both `mysqldump` and `mysql` stubs are made, with ".exe" on Windows, and marked
        // executable so a lookup that checks this still finds them.
        for (const char *Nome : {"cliente/bin/mysqldump", "cliente/bin/mysql"}) {
#ifdef Q_OS_WIN
            const QString Programa =
                Raiz.filePath(QString::fromLatin1(Nome) + QStringLiteral(".exe"));
#else
            const QString Programa = Raiz.filePath(QString::fromLatin1(Nome));
#endif
            Criar(Programa, "#!/bin/sh\n");
            QFile::setPermissions(Programa, QFile::permissions(Programa) | QFileDevice::ExeOwner);
        }
        const QString Ini = Raiz.filePath(QStringLiteral("OrvaSuporte.ini"));
        // The `MySQLPasta` line is written only when the row gives a folder.
        Criar(Ini, Pasta.isEmpty() ? QByteArray("[OrvaSuporte]\n")
                                   : "[OrvaSuporte]\nMySQLPasta=" + Pasta.toUtf8() + '\n');
        TConfiguracao::ArquivoDefinir(Ini);
        const QByteArray Path = qgetenv("PATH");
        // QCOMPARE returns early on failure; the guard still restores PATH, so later tests see the
        // real one.
        const auto Voltar = qScopeGuard([&Path] { qputenv("PATH", Path); });
        qputenv("PATH", QFile::encodeName(Raiz.path()));

        TfrmLoginBD BD;
        QCOMPARE(TesteCampo<QLabel>(&BD, "lblProgramas")->text(), Nativo(Linha));
        auto *lblFalha = TesteCampo<QLabel>(&BD, "lblFalha");
        QCOMPARE(lblFalha->isHidden(), Falha.isEmpty());
        if (!Falha.isEmpty())
            QVERIFY2(TesteTexto(lblFalha).startsWith(Nativo(Falha)),
                     qPrintable(TesteTexto(lblFalha)));
    }

    // Types into each field as a user would, ending each with Enter, then moves on; the
    // records read later hold what was left in the fields.
    void loginEnterERegistros()
    {
        TPassos::PassoIncluir<TfrmLoginBD>();
        TPassos::PassoIncluir<TfrmLoginBackup>();
        TPassos::PassoIncluir<TfrmLoginBD>(); // a third page keeps the program from ending
        TPassos::Avancar(nullptr);
        auto *BD = TPassos::PassoObter<TfrmLoginBD>();
        // Focus moves and key events need the page shown and active, so both are awaited before
        // typing.
        QVERIFY(QTest::qWaitForWindowExposed(BD));
        BD->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(BD));

        // The password holds spaces, "#" and a quote, checking that it comes back exactly as
        // typed.
        const struct
        {
            const char *Nome;
            QString Texto;
        } Campos[] = {{"edtEmpresa", QStringLiteral("Minha Empresa")},
                      {"edtBD", QStringLiteral("orva_fora_da_lista")},
                      {"edtHost", QStringLiteral("127.0.0.9")},
                      {"edtPorta", QStringLiteral("3310")},
                      {"edtUsuario", QStringLiteral("joao")},
                      {"edtSenha", QStringLiteral("s e#n\"ha")}};
        // From here, each Enter must carry focus to the next entry of `Campos`, in table order.
        TesteCampo<QLineEdit>(BD, "edtEmpresa")->setFocus();
        for (const auto &C : Campos) {
            QWidget *Alvo = BD->findChild<QWidget *>(QString::fromLatin1(C.Nome));
            // Waits up to the QTRY timeout and accepts the field, its focus proxy or a child, so a
            // composite field passes whichever part holds focus.
            QTRY_VERIFY2(QApplication::focusWidget() == Alvo ||
                             QApplication::focusWidget() == Alvo->focusProxy() ||
                             QApplication::focusWidget()->parentWidget() == Alvo,
                         C.Nome);
            QWidget *Foco = QApplication::focusWidget();
            // Replaces preset text such as "localhost" or "3306" instead of appending to it.
            if (auto *Edit = qobject_cast<QLineEdit *>(Foco))
                Edit->selectAll();
            QTest::keyClicks(Foco, C.Texto);
            QTest::keyClick(Foco, Qt::Key_Return);
            QVERIFY(BD->isVisible());
            // Enter moves focus only: the page stays visible and the current step stays 1.
            QCOMPARE(TPassos::PassoAtual(), 1);
        }
        // After the last field, Enter lands on the advance button.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(BD->btnAvancar));
        QVERIFY(!TEstado::CancelamentoPedido());

        // Nothing listens there: the login is tried on leaving, and the page stays.
        QTest::mouseClick(BD->btnAvancar, Qt::LeftButton);
        QVERIFY(BD->isVisible());
        QVERIFY(TesteCampo<QLabel>(BD, "lblFalha")->isVisible());
        TPassos::Avancar(BD); // on, as if the server had answered
        auto *Backup = TPassos::PassoObter<TfrmLoginBackup>();
        QVERIFY(Backup->isVisible());
        auto *Host = TesteCampo<QLineEdit>(Backup, "edtHost");
        Host->selectAll();
        QTest::keyClicks(Host, QStringLiteral("127.0.0.1"));
        // The keypad Enter key is checked here, alongside Return above.
        QTest::keyClick(Host, Qt::Key_Enter);
        auto *Porta = TesteCampo<QLineEdit>(Backup, "edtPorta");
        Porta->selectAll();
        QTest::keyClicks(Porta, QStringLiteral("1"));
        auto *Usuario = TesteCampo<QLineEdit>(Backup, "edtUsuario");
        // `edtUsuario` starts empty (see `loginPadroes`), so no selection is needed before typing.
        QTest::keyClicks(Usuario, QStringLiteral("conta"));
        QTest::keyClick(Usuario, Qt::Key_Enter);
        QVERIFY(Backup->isVisible());
        // Typed with no Enter; the leading and trailing spaces must survive.
        QTest::keyClicks(TesteCampo<QLineEdit>(Backup, "edtSenha"), QStringLiteral(" segredo "));
        QTest::mouseClick(Backup->btnAvancar, Qt::LeftButton);
        QVERIFY(Backup->isVisible());
        QVERIFY(TesteCampo<QLabel>(Backup, "lblFalha")->isVisible());

        // Even after failed attempts, the records hold what was typed, including a database name
        // that is not in the list.
        const TBDUsuario U = TPassos::PassoObter<TfrmLoginBD>()->BDUsuario();
        QCOMPARE(U.Empresa(), Campos[0].Texto);
        QCOMPARE(U.BD(), Campos[1].Texto);
        QCOMPARE(U.Host(), Campos[2].Texto);
        QCOMPARE(U.Porta(), Campos[3].Texto);
        QCOMPARE(U.Usuario(), Campos[4].Texto);
        QCOMPARE(U.Senha(), Campos[5].Texto);
        const TBackupUsuario B = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
        QCOMPARE(B.Usuario(), QStringLiteral("conta"));
        QCOMPARE(B.Senha(), QStringLiteral(" segredo ")); // untrimmed
    }

    void portaNumero_data()
    {
        QTest::addColumn<QString>("Porta");
        QTest::addColumn<int>("Numero"); // 0: refused
        QTest::newRow("padrão") << QStringLiteral("22") << 22;
        QTest::newRow("máxima") << QStringLiteral("65535") << 65535;
        // Zero is refused just as 65536 is, so only 1 to 65535 is accepted.
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("acima") << QStringLiteral("65536") << 0;
        QTest::newRow("negativa") << QStringLiteral("-22") << 0;
        QTest::newRow("texto") << QStringLiteral("ssh") << 0;
        QTest::newRow("vazia") << QString() << 0;
    }
    void portaNumero()
    {
        QFETCH(QString, Porta);
        QFETCH(int, Numero);
        // Only the port string varies; the other arguments are fixed placeholders.
        const TBackupUsuario U(QStringLiteral("h"), Porta, QStringLiteral("u"),
                               QStringLiteral("s"));
        // A non-zero `Numero` expects a conversion. Zero expects an `EOrvaErro` whose message
        // mentions "porta".
        if (Numero) {
            QCOMPARE(U.PortaNumero(), Numero);
            return;
        }
        try {
            U.PortaNumero();
            // Reached only when `PortaNumero` returns instead of throwing.
            QFAIL("porta inválida aceita");
        } catch (const EOrvaErro &E) {
            QVERIFY2(E.Mensagem().contains(QStringLiteral("porta")), qPrintable(E.Mensagem()));
        }
    }

    void arquivosSoltar()
    {
        TTesteRespostas Respostas;
        const QString A = fDir.filePath(QStringLiteral("um/relatorio.txt"));
        const QString A2 = fDir.filePath(QStringLiteral("dois/relatorio.txt"));
        const QString Pasta = fDir.filePath(QStringLiteral("fotos"));
        Criar(A);
        Criar(A2);
        Criar(Pasta + QStringLiteral("/sub/f.jpg"));

        TfrmArquivosBackup Pagina;
        QStringList Obtidos{QStringLiteral("antes")};
        // `ArquivosObter` appends to the list: with an empty page, "antes" is all that remains.
        Pagina.ArquivosObter(Obtidos);
        QCOMPARE(Obtidos, QStringList{QStringLiteral("antes")});

        const QUrl Web(QStringLiteral("https://exemplo.com/x.txt"));
        // A drop holding only a non-local URL adds nothing and is refused.
        QVERIFY(!TesteSoltar(&Pagina, QList<QUrl>{Web}));
        QVERIFY(TesteSoltar(&Pagina, {A, Pasta}));
        // Accepted because A2 is new, although it has the same name as A in another folder. A is a
        // repeat and draws the single message, and the web URL is skipped.
        QVERIFY(TesteSoltar(&Pagina,
                            QList<QUrl>{QUrl::fromLocalFile(A2), QUrl::fromLocalFile(A), Web}));
        QCOMPARE(Respostas.Mensagens.size(), 1);
        QCOMPARE(Respostas.Mensagens[0].Texto, QStringLiteral("O arquivo já foi adicionado"));
        QCOMPARE(Respostas.Mensagens[0].Titulo, TAplicacao::Titulo());
        QCOMPARE(Respostas.Mensagens[0].Flags, int(MB_ICONINFORMATION));

        // Rows keep the order they were added in; column 1 holds native full paths and column 0
        // holds only the names.
        const QStringList Caminhos{QDir::toNativeSeparators(A), QDir::toNativeSeparators(Pasta),
                                   QDir::toNativeSeparators(A2)};
        QCOMPARE(TesteColuna(&Pagina, 1), Caminhos);
        QCOMPARE(TesteColuna(&Pagina, 0),
                 QStringList({QStringLiteral("relatorio.txt"), QStringLiteral("fotos"),
                              QStringLiteral("relatorio.txt")}));
        Pagina.ArquivosObter(Obtidos);
        // Appended after "antes": 1 + 3 = 4 entries.
        QCOMPARE(Obtidos, QStringList{QStringLiteral("antes")} + Caminhos);
    }

    // "+" adds several files at once or a folder, through the dialogs, as a drop would: a
    // repeat is refused, a cancelled dialog adds nothing. Its dialogs start on the desktop, then
    // where the last listed item is.
    void arquivosIncluir()
    {
        TTesteRespostas Respostas;
        // Sets a home under the test folder, so the expected desktop is "casa/Desktop".
        const TTesteCasa Casa(fDir.filePath(QStringLiteral("casa")));
        const QString Desktop = fDir.filePath(QStringLiteral("casa/Desktop"));
        QVERIFY(QDir().mkpath(Desktop));
        const QString A = fDir.filePath(QStringLiteral("mais/a.txt"));
        const QString B = fDir.filePath(QStringLiteral("mais/b.txt"));
        const QString Pasta = fDir.filePath(QStringLiteral("mais/pasta ção"));
        Criar(A);
        Criar(B);
        Criar(Pasta + QStringLiteral("/c.txt"));

        TfrmArquivosBackup Pagina;
        QCOMPARE(TesteCampo<QPushButton>(&Pagina, "btnIncluir")->text(), QStringLiteral("+"));
        // Nothing is queued in `Respostas`, so both dialogs come back empty and the list stays
        // empty.
        TesteIncluir(&Pagina, "actArquivos");
        TesteIncluir(&Pagina, "actPasta");
        QCOMPARE(TesteColuna(&Pagina, 1), QStringList());
        // B is listed first so that the later answer {A, B} holds one repeat.
        QVERIFY(TesteSoltar(&Pagina, {B}));
        Respostas.ArquivosResponder({A, B});
        TesteIncluir(&Pagina, "actArquivos");
        // The trailing "/" is dropped: Pasta is listed once, and the plain answer at the next call
        // is the second repeat.
        Respostas.PastaResponder(Pasta + QLatin1Char('/')); // as a dialog may give it
        TesteIncluir(&Pagina, "actPasta");
        Respostas.PastaResponder(Pasta);
        TesteIncluir(&Pagina, "actPasta");

        QCOMPARE(TesteColuna(&Pagina, 1),
                 (QStringList{QDir::toNativeSeparators(B), QDir::toNativeSeparators(A),
                              QDir::toNativeSeparators(Pasta)}));
        QCOMPARE(TesteColuna(&Pagina, 0), (QStringList{"b.txt", "a.txt", "pasta ção"}));
        QCOMPARE(Respostas.Mensagens.size(), 2);
        for (const TTesteRespostas::TMensagem &M : Respostas.Mensagens) {
            QCOMPARE(M.Texto, QStringLiteral("O arquivo já foi adicionado"));
            QCOMPARE(M.Flags, int(MB_ICONINFORMATION));
        }
        QCOMPARE(Respostas.ArquivosPerguntados,
                 (QStringList{"Adicionar arquivos", "Adicionar pasta", "Adicionar arquivos",
                              "Adicionar pasta", "Adicionar pasta"}));
        const QString Mais = fDir.filePath(QStringLiteral("mais"));
        // The first two dialogs start on the desktop while the list is empty. Later ones start in
        // the folder holding the last item: with "mais/pasta ção" last, the start is "mais", not
        // the folder itself.
        QCOMPARE(Respostas.DialogosInicio, (QStringList{Desktop, Desktop, Mais, Mais, Mais}));
    }

    void arquivosRemover()
    {
        TfrmArquivosBackup Pagina;
        QStringList Caminhos;
        for (const char *Nome : {"a.txt", "b.txt", "c.txt"})
            Caminhos << fDir.filePath(QString::fromLatin1(Nome));
        QVERIFY(TesteSoltar(&Pagina, Caminhos));
        for (QString &Caminho : Caminhos)
            Caminho = QDir::toNativeSeparators(Caminho); // as the grid shows them
        auto *Grade = TesteCampo<QTableWidget>(&Pagina, "grdArquivos");
        auto *Remover = TesteCampo<QPushButton>(&Pagina, "btnRemover");
        QCOMPARE(Remover->text(), QStringLiteral("-"));
        // With no current row, "-" removes nothing.
        Grade->setCurrentCell(-1, -1);
        QTest::mouseClick(Remover, Qt::LeftButton);
        QCOMPARE(TesteColuna(&Pagina, 1), Caminhos);

        // Row 1 is removed, and the advance button stays enabled with two rows left.
        Grade->setCurrentCell(1, 0);
        QTest::mouseClick(Remover, Qt::LeftButton);
        QCOMPARE(TesteColuna(&Pagina, 1), QStringList({Caminhos[0], Caminhos[2]}));
        QVERIFY(Pagina.btnAvancar->isEnabled());
    }

    void arquivosCaminhoLongo()
    {
        QString Longo = fDir.path();
        // Each step appends "/pasta_com_nome_comprido_" plus the current length. For example, a
        // 40-character start becomes 67 characters after one step, and steps repeat until there
        // are at least 300.
        while (Longo.size() < 300)
            Longo += QStringLiteral("/pasta_com_nome_comprido_%1").arg(Longo.size());
        Longo += QStringLiteral("/arquivo final.txt");
        Criar(Longo);
        TfrmArquivosBackup Pagina;
        QVERIFY(TesteSoltar(&Pagina, {Longo}));
        QStringList Obtidos;
        Pagina.ArquivosObter(Obtidos);
        // The full long path is kept untouched, while column 0 shows only the last part.
        QCOMPARE(Obtidos, QStringList{QDir::toNativeSeparators(Longo)});
        QCOMPARE(TesteColuna(&Pagina, 0), QStringList{QStringLiteral("arquivo final.txt")});
    }
};

// Creates the application and runs each private slot as a test. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_fPaginasBackup)
#include "tst_fPaginasBackup.moc"
