/*
 * Drives the upload page against the test server. Files and folders enter its list by dropping or
 * through the "+" actions, and the list together with the base folder decides whether "Enviar" is
 * enabled. A send packs the list into temp.7z in the run's private folder and stores it as
 * ./<base>/temp/temp.7z on the server. initTestCase points TMPDIR at fTemp. init registers the
 * page and clears the server's dados, fTemp and the run's private folder, so no earlier temp.7z
 * carries over. Conteudo lists an archive with the 7-Zip program to check what a send put on the
 * server. Failures are read from the page's labels, and no message box may appear except for the
 * repeat warning.
 */
#include "U7Zip.h"
#include "UAplicacao.h"
#include "UExecUtils.h"
#include "ULibSSH2.h"
#include "UMensagem.h"
#include "UTesteShell.h"
#include "UTesteTransfer.h"
#include "fArquivosUpload.h"

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

class tst_fArquivosUpload : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    QTemporaryDir fTemp; // the program's temporary folder, where temp.7z is made
    // Parent of the pages created by TransferenciaIniciar.
    std::unique_ptr<QWidget> fPrincipal;
    // Records boxes and hands out the answers queued for file and folder dialogs.
    std::unique_ptr<TTesteRespostas> fRespostas;

    // Senha: what the page's own login finds, after the login page's check passed (a
    // password changed meanwhile).
    TfrmArquivosUpload *PaginaAbrir(const QString &Senha = TSSHDTeste::Senha())
    {
        // Always passes the login page with the right password. The Senha given is written into
        // its field afterwards.
        TfrmLoginBackup *Login = LoginPreencher(TSSHDTeste::Porta(), TSSHDTeste::Senha());
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        TesteCampo<QLineEdit>(Login, "edtSenha")->setText(Senha);
        // Returned at once: the page does nothing with the server until "Enviar".
        return TPassos::PassoObter<TfrmArquivosUpload>();
    }

    // Fields of the login page. The upload page's own login reads them again at send time, so
    // tests change them after leaving that page.
    static QLineEdit *LoginCampo(const char *Nome)
    {
        return TesteCampo<QLineEdit>(TPassos::PassoObter<TfrmLoginBackup>(), Nome);
    }

    // Item names inside an archive, as 7-Zip lists them: read in UTF-8 (Windows' console code
    // page would garble accents) and with "/" between folders (Windows' 7-Zip shows backslashes).
    static QStringList Conteudo(const QString &Arquivo)
    {
        TExecOpcoes Opcoes;
        QByteArray Bruta;
        // Collects the program's output as it arrives, chunk by chunk.
        Opcoes.Saida = [&Bruta](const QByteArray &Bloco) { Bruta += Bloco; };
        // "l" lists, "-slt" prints one "Path = " line per item, "-ba" drops the header and
        // "-sccUTF-8" sets the output charset.
        TExecUtils::ExecuteAndWait(T7Zip::ProgramaLocalizar(),
                                   {QStringLiteral("l"), QStringLiteral("-slt"),
                                    QStringLiteral("-ba"), QStringLiteral("-sccUTF-8"), Arquivo},
                                   QString(), false, Opcoes);
        QStringList Nomes;
        for (const QString &Linha : QString::fromUtf8(Bruta).split(QLatin1Char('\n')))
            if (Linha.startsWith(QStringLiteral("Path = ")))
                Nomes << QDir::fromNativeSeparators(Linha.mid(7).trimmed());
        // Sorted, so comparisons do not depend on the order of items in the archive.
        Nomes.sort();
        return Nomes;
    }

    // The test server's home is a local folder, so the uploaded archive is read straight from
    // disk.
    QString Remoto() const { return TSSHDTeste::Home() + QStringLiteral("/dados/temp/temp.7z"); }

private slots:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        QVERIFY(fTemp.isValid());
        // Set before any page exists, so the program's temporary folder is fTemp.
        qputenv("TMPDIR", QFile::encodeName(fTemp.path()));
        fPrincipal = std::make_unique<QWidget>();
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
    }

    void init()
    {
        TransferenciaIniciar(fPrincipal.get(), fRespostas);
        TPassos::PassoIncluir<TfrmArquivosUpload>();
        QDir(TSSHDTeste::Home() + QStringLiteral("/dados")).removeRecursively();
        QDir(fTemp.path()).removeRecursively();
        QDir().mkpath(fTemp.path());
        // temp.7z is made in the run's private folder.
        QDir(TExecUtils::PastaExecucao()).removeRecursively();
    }

    void cleanup() { TransferenciaEncerrar(fPrincipal.get(), fRespostas); }

    void soltar()
    {
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        // With an empty list, "Avançar" starts disabled.
        QVERIFY(!Pagina->btnAvancar->isEnabled());
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblDiretorio")->text(), QStringLiteral("/temp/"));
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(), QString());

        const QString Um = fDir.filePath(QStringLiteral("um/nota fiscal.xml"));
        const QString Outro = fDir.filePath(QStringLiteral("outro/nota fiscal.xml"));
        const QString Pasta = fDir.filePath(QStringLiteral("pasta ção"));
        TesteGravar(Um, "1");
        TesteGravar(Outro, "2");
        TesteGravar(Pasta + QStringLiteral("/dentro.txt"), "d");
        // A folder dropped with a trailing "/" is listed by its name, "pasta ção", and by its path
        // without that slash.
        QVERIFY(TesteSoltar(Pagina, {Um, Pasta + QLatin1Char('/')}));
        // A repeat is refused with its own box, the others of the same drop still go in.
        QVERIFY(TesteSoltar(Pagina, {Outro, Um}));
        QCOMPARE(fRespostas->Mensagens.size(), 1);
        QCOMPARE(fRespostas->Mensagens.at(0).Texto, QStringLiteral("O arquivo já foi adicionado"));
        QCOMPARE(fRespostas->Mensagens.at(0).Titulo, TAplicacao::Titulo());
        // The flag value of the repeat box.
        QCOMPARE(fRespostas->Mensagens.at(0).Flags, 64);
        // Rows keep arrival order across drops: Um, Pasta, Outro.
        QCOMPARE(TesteColuna(Pagina, 0),
                 (QStringList{"nota fiscal.xml", "pasta ção", "nota fiscal.xml"}));
        QCOMPARE(TesteColuna(Pagina, 1),
                 (QStringList{QDir::toNativeSeparators(Um), QDir::toNativeSeparators(Pasta),
                              QDir::toNativeSeparators(Outro)}));
        // Arquivos returns column 1, with native separators.
        QCOMPARE(Pagina->Arquivos(), TesteColuna(Pagina, 1));

        // Only local files are taken.
        QMimeData Texto;
        Texto.setText(QStringLiteral("nada"));
        // A drag that carries only text is not accepted.
        QDragEnterEvent Entrada(QPoint(10, 10), Qt::CopyAction, &Texto, Qt::LeftButton,
                                Qt::NoModifier);
        QCoreApplication::sendEvent(Pagina, &Entrada);
        QVERIFY(!Entrada.isAccepted());
    }

    void enviar()
    {
        // .manter makes dados/temp exist on the server.
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/.manter"), "");
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        const QString Arquivo = fDir.filePath(QStringLiteral("envio/relatório.txt"));
        const QString Pasta = fDir.filePath(QStringLiteral("envio/pasta"));
        TesteGravar(Arquivo, "conteúdo");
        TesteGravar(Pasta + QStringLiteral("/a.txt"), "a");
        QVERIFY(TesteSoltar(Pagina, {Arquivo, Pasta}));
        QTest::keyClicks(TesteCampo<QLineEdit>(Pagina, "edtBase"), QStringLiteral("dados"));
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblDiretorio")->text(), QStringLiteral("dados/temp/"));

        auto *Enviar = TesteCampo<QPushButton>(Pagina, "btnEnviar");
        auto *Situacao = TesteCampo<QLabel>(Pagina, "lblSituacao");
        QStringList Vistos;
        // The page is held while the send runs: a second click on "Enviar" starts nothing.
        QList<bool> Ocupada;
        QTimer Vigia;
        connect(&Vigia, &QTimer::timeout, [&] {
            // Records each status text once per change, so the sequence of steps can be checked.
            if (Vistos.isEmpty() || Vistos.last() != Situacao->text())
                Vistos << Situacao->text();
            if (Situacao->text() == QStringLiteral("Enviando o backup para a nuvem")) {
                // On the first tick that shows the sending status, "Enviar" is clicked again. From
                // then on every tick records Ocupado.
                if (Ocupada.isEmpty())
                    QTest::mouseClick(Enviar, Qt::LeftButton);
                Ocupada << Pagina->Ocupado();
            }
        });
        Vigia.start(0);
        QTest::mouseClick(Enviar, Qt::LeftButton);
        Vigia.stop();
        QVERIFY2(fRespostas->Mensagens.isEmpty(), qPrintable(fRespostas->Mensagens.value(0).Texto));
        QCOMPARE(Situacao->text(),
                 QStringLiteral("Arquivo enviado com sucesso: ./dados/temp/temp.7z"));
        QVERIFY(Vistos.contains(QStringLiteral("Compactando os arquivos...")));
        QVERIFY(Vistos.contains(QStringLiteral("Fazendo login na nuvem")));
        QVERIFY(!Ocupada.isEmpty());
        QVERIFY(!Ocupada.contains(false));
        // A single compaction shows that the second click started nothing.
        QCOMPARE(Vistos.count(QStringLiteral("Compactando os arquivos...")), 1);
        QVERIFY(!Pagina->Ocupado());
        QVERIFY(Pagina->btnAvancar->isEnabled());

        // A change of the list clears the status; sending again sends the whole list (what a
        // send packs and where it goes is the job's test, tst_UTransferencia).
        const QString Novo = fDir.filePath(QStringLiteral("envio/novo.bin"));
        TesteGravar(Novo, "n");
        // The answer for the file dialog of "actArquivos" is queued before the action runs.
        fRespostas->ArquivosResponder({Novo});
        TesteIncluir(Pagina, "actArquivos");
        // Any change to the list empties the status line.
        QCOMPARE(Situacao->text(), QString());
        QTest::mouseClick(Enviar, Qt::LeftButton);
        QCOMPARE(Situacao->text(),
                 QStringLiteral("Arquivo enviado com sucesso: ./dados/temp/temp.7z"));
        // The second send packs the whole list: the earlier file and folder plus novo.bin. The
        // folder appears as its own item and as its file "pasta/a.txt".
        QCOMPARE(Conteudo(Remoto()),
                 (QStringList{"novo.bin", "pasta", "pasta/a.txt", "relatório.txt"}));
        // Row 0 is relatório.txt. Removing it leaves the folder and novo.bin.
        TesteCampo<QTableWidget>(Pagina, "grdArquivos")->setCurrentCell(0, 0);
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnRemover"), Qt::LeftButton);
        QCOMPARE(Situacao->text(), QString());
        QCOMPARE(Pagina->Arquivos(),
                 (QStringList{QDir::toNativeSeparators(Pasta), QDir::toNativeSeparators(Novo)}));
        QVERIFY(Pagina->btnAvancar->isEnabled());
    }

    // "+" on this page feeds the same list, with the same repeat check, as dropping does.
    void incluir()
    {
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        QCOMPARE(TesteCampo<QPushButton>(Pagina, "btnIncluir")->text(), QStringLiteral("+"));
        const QString A = fDir.filePath(QStringLiteral("mais/a.txt"));
        const QString B = fDir.filePath(QStringLiteral("mais/b.txt"));
        const QString Pasta = fDir.filePath(QStringLiteral("mais/pasta"));
        TesteGravar(A, "a");
        TesteGravar(B, "b");
        TesteGravar(Pasta + QStringLiteral("/c.txt"), "c");
        QVERIFY(TesteSoltar(Pagina, {A}));
        // A is already listed, so only B is added and one repeat box appears.
        fRespostas->ArquivosResponder({A, B});
        TesteIncluir(Pagina, "actArquivos");
        fRespostas->PastaResponder(Pasta);
        TesteIncluir(Pagina, "actPasta");
        QCOMPARE(Pagina->Arquivos(),
                 (QStringList{QDir::toNativeSeparators(A), QDir::toNativeSeparators(B),
                              QDir::toNativeSeparators(Pasta)}));
        QCOMPARE(fRespostas->Mensagens.size(), 1);
        QCOMPARE(fRespostas->Mensagens.at(0).Texto, QStringLiteral("O arquivo já foi adicionado"));
    }

    // "Enviar" needs files and a base directory: an empty list no longer replaces the server's
    // temp.7z with an empty archive, a blank base no longer writes into /temp/.
    void enviarHabilitado_data()
    {
        QTest::addColumn<bool>("ComArquivos");
        QTest::addColumn<QString>("Base");
        QTest::addColumn<bool>("Habilitado");
        QTest::newRow("nada") << false << QString() << false;
        QTest::newRow("só a base") << false << "dados" << false;
        QTest::newRow("só arquivos") << true << QString() << false;
        // A base made of spaces counts as blank.
        QTest::newRow("base em branco") << true << "   " << false;
        QTest::newRow("arquivos e base") << true << "dados" << true;
    }
    void enviarHabilitado()
    {
        QFETCH(bool, ComArquivos);
        QFETCH(QString, Base);
        QFETCH(bool, Habilitado);
        // Emptied for each row, so a temp.7z from one row cannot satisfy another.
        QDir(TSSHDTeste::Home() + QStringLiteral("/temp")).removeRecursively();
        TSSHDTeste::Gravar(QStringLiteral("temp/.manter"), "");
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        auto *Enviar = TesteCampo<QPushButton>(Pagina, "btnEnviar");
        QVERIFY(!Enviar->isEnabled());
        if (ComArquivos) {
            const QString Arquivo = fDir.filePath(QStringLiteral("habilitado.txt"));
            TesteGravar(Arquivo, "h");
            QVERIFY(TesteSoltar(Pagina, {Arquivo}));
        }
        QTest::keyClicks(TesteCampo<QLineEdit>(Pagina, "edtBase"), Base);
        QCOMPARE(Enviar->isEnabled(), Habilitado);
        if (!Habilitado) {
            // Clicking the disabled button sets no status and writes no temp.7z.
            QTest::mouseClick(Enviar, Qt::LeftButton);
            QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(), QString());
            QVERIFY(!QFileInfo::exists(TSSHDTeste::Home() + QStringLiteral("/temp/temp.7z")));
        }
        // Emptied again, the list disables it again.
        if (ComArquivos) {
            TesteCampo<QTableWidget>(Pagina, "grdArquivos")->setCurrentCell(0, 0);
            QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnRemover"), Qt::LeftButton);
            // Removing the only file disables "Enviar" again, whatever the base.
            QVERIFY(!Enviar->isEnabled());
        }
        QDir(TSSHDTeste::Home() + QStringLiteral("/temp")).removeRecursively();
    }

    // A failed send is told on the page, in words that say what to do, and no box comes up;
    // the list stays for another "Enviar". Where the cause is mended on the login page,
    // "Tentar novamente" is offered. An old temp.7z that cannot be replaced is said on the
    // status line only. What was sent: tst_UTransferencia.
    void enviarErros_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Situacao");
        // Each listed part must appear in lblFalha. An empty list means lblFalha stays hidden.
        QTest::addColumn<QStringList>("Falha"); // parts of the failure's text; empty: none shown
        QTest::addColumn<bool>("Repetir");
        const QString Falhou = QStringLiteral("Os arquivos não foram enviados.");
        QTest::newRow("senha errada")
            << "senha" << Falhou
            << QStringList{"O servidor de backup recusou o usuário ou a senha",
                           "Authentication by password failed."}
            << true;
        QTest::newRow("servidor parado")
            << "parado" << Falhou << QStringList{"Não foi possível conectar ao servidor de backup"}
            << true;
        QTest::newRow("pasta remota ausente")
            << "pasta" << Falhou
            << QStringList{"não aceitou o arquivo \"./dados/temp/temp.7z\"",
                           "Confira se a pasta \"./dados/temp/\" existe"}
            << false;
        QTest::newRow("temp.7z não removível")
            << "temp"
            << "Não foi possível substituir o arquivo de atualização existente" << QStringList()
            << false;
    }
    void enviarErros()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Situacao);
        QFETCH(QStringList, Falha);
        QFETCH(bool, Repetir);
        // A folder named temp.7z stands where the archive is made.
        if (Caso == QLatin1String("temp")) // a folder in its place cannot be removed as a file
            TesteGravar(TExecUtils::PastaExecucao() + QStringLiteral("/temp.7z/x"), "x");
        // For "pasta", dados/temp is left missing on the server.
        if (Caso != QLatin1String("pasta"))
            TSSHDTeste::Gravar(QStringLiteral("dados/temp/.manter"), "");
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        // The login changed after the login page was left.
        if (Caso == QLatin1String("senha"))
            LoginCampo("edtSenha")->setText(QStringLiteral("errada"));
        if (Caso == QLatin1String("parado"))
            LoginCampo("edtPorta")->setText(QStringLiteral("1"));
        // Native separators, because Arquivos holds native paths.
        const QString Arquivo = QDir::toNativeSeparators(fDir.filePath(QStringLiteral("erro.txt")));
        TesteGravar(Arquivo, "e");
        QVERIFY(TesteSoltar(Pagina, {Arquivo}));
        QTest::keyClicks(TesteCampo<QLineEdit>(Pagina, "edtBase"), QStringLiteral("dados/"));
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnEnviar"), Qt::LeftButton);

        QVERIFY2(fRespostas->Mensagens.isEmpty(), qPrintable(fRespostas->Mensagens.value(0).Texto));
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(), Situacao);
        auto *lblFalha = TesteCampo<QLabel>(Pagina, "lblFalha");
        QCOMPARE(lblFalha->isHidden(), Falha.isEmpty());
        for (const QString &Parte : Falha)
            QVERIFY2(TesteTexto(lblFalha).contains(Parte), qPrintable(TesteTexto(lblFalha)));
        QCOMPARE(!TesteCampo<QPushButton>(Pagina, "btnTentarNovamente")->isHidden(), Repetir);
        QCOMPARE(Pagina->Arquivos(), QStringList{Arquivo});
        // After a failure "Avançar" stays disabled while "Enviar" is enabled again.
        QVERIFY(!Pagina->btnAvancar->isEnabled());
        QVERIFY(TesteCampo<QPushButton>(Pagina, "btnEnviar")->isEnabled());
    }

    // "Tentar novamente" after a refused login: back on the login page with every field as it
    // was; its "Avançar" shows this same page with its list, and the send then goes through.
    void tentarNovamente()
    {
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/.manter"), "");
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        auto *Login = TPassos::PassoObter<TfrmLoginBackup>();
        // The password changes after the login page was passed, so the first send is refused.
        LoginCampo("edtSenha")->setText(QStringLiteral("errada"));
        const QString Arquivo = fDir.filePath(QStringLiteral("de novo.txt"));
        TesteGravar(Arquivo, "d");
        QVERIFY(TesteSoltar(Pagina, {Arquivo}));
        QTest::keyClicks(TesteCampo<QLineEdit>(Pagina, "edtBase"), QStringLiteral("dados"));
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnEnviar"), Qt::LeftButton);
        auto *Tentar = TesteCampo<QPushButton>(Pagina, "btnTentarNovamente");
        QVERIFY(!Tentar->isHidden());

        // "Tentar novamente" goes back to the login page with every field as it was, including the
        // wrong password.
        QTest::mouseClick(Tentar, Qt::LeftButton);
        QVERIFY(Login->isVisible());
        QVERIFY(!Pagina->isVisible());
        QCOMPARE(LoginCampo("edtHost")->text(), TSSHDTeste::Host());
        QCOMPARE(LoginCampo("edtPorta")->text(), QString::number(TSSHDTeste::Porta()));
        QCOMPARE(LoginCampo("edtUsuario")->text(), TSSHDTeste::Usuario());
        QCOMPARE(LoginCampo("edtSenha")->text(), QStringLiteral("errada"));

        LoginCampo("edtSenha")->setText(TSSHDTeste::Senha());
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        // "Avançar" on the login page shows this same page, with its list and base kept and the
        // failure line and retry button hidden.
        QVERIFY(Pagina->isVisible());
        QCOMPARE(Pagina->Arquivos(), QStringList{QDir::toNativeSeparators(Arquivo)});
        QCOMPARE(TesteCampo<QLineEdit>(Pagina, "edtBase")->text(), QStringLiteral("dados"));
        QVERIFY(TesteCampo<QLabel>(Pagina, "lblFalha")->isHidden());
        QVERIFY(Tentar->isHidden());
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnEnviar"), Qt::LeftButton);
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(),
                 QStringLiteral("Arquivo enviado com sucesso: ./dados/temp/temp.7z"));
        // Only the one file went up in the archive.
        QCOMPARE(Conteudo(Remoto()), QStringList{"de novo.txt"});
        QVERIFY(fRespostas->Mensagens.isEmpty());
    }
};

QTEST_MAIN(tst_fArquivosUpload)
#include "tst_fArquivosUpload.moc"
