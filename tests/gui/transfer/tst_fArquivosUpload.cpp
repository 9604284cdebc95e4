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
    std::unique_ptr<QWidget> fPrincipal;
    std::unique_ptr<TTesteRespostas> fRespostas;

    // Senha: what the page's own login finds, after the login page's check passed (a
    // password changed meanwhile).
    TfrmArquivosUpload *PaginaAbrir(const QString &Senha = TSSHDTeste::Senha())
    {
        TfrmLoginBackup *Login = LoginPreencher(TSSHDTeste::Porta(), TSSHDTeste::Senha());
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        TesteCampo<QLineEdit>(Login, "edtSenha")->setText(Senha);
        return TPassos::PassoObter<TfrmArquivosUpload>();
    }

    // Item names inside an archive, as 7-Zip lists them.
    static QStringList Conteudo(const QString &Arquivo)
    {
        const TExecResultado R = TExecUtils::ExecuteAndWait(
            T7Zip::ProgramaLocalizar(),
            {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), Arquivo},
            QString(), false);
        QStringList Nomes;
        for (const QString &Linha : R.Saida.split(QLatin1Char('\n')))
            if (Linha.startsWith(QStringLiteral("Path = ")))
                Nomes << Linha.mid(7).trimmed();
        Nomes.sort();
        return Nomes;
    }

    QString Remoto() const { return TSSHDTeste::Home() + QStringLiteral("/dados/temp/temp.7z"); }

private slots:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        QVERIFY(fTemp.isValid());
        qputenv("TMPDIR", QFile::encodeName(fTemp.path()));
        fPrincipal = std::make_unique<QWidget>();
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
    }

    void init()
    {
        TestePassosReiniciar(fPrincipal.get());
        fRespostas = std::make_unique<TTesteRespostas>();
        TPassos::PassoIncluir<TfrmLoginBackup>();
        TPassos::PassoIncluir<TfrmArquivosUpload>();
        QDir(TSSHDTeste::Home() + QStringLiteral("/dados")).removeRecursively();
        QDir(fTemp.path()).removeRecursively();
        QDir().mkpath(fTemp.path());
    }

    void cleanup()
    {
        qDeleteAll(fPrincipal->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        fRespostas.reset();
    }

    void soltar()
    {
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        QVERIFY(!Pagina->btnAvancar->isEnabled());
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblDiretorio")->text(), QStringLiteral("/temp/"));
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(), QString());

        const QString Um = fDir.filePath(QStringLiteral("um/nota fiscal.xml"));
        const QString Outro = fDir.filePath(QStringLiteral("outro/nota fiscal.xml"));
        const QString Pasta = fDir.filePath(QStringLiteral("pasta ção"));
        TesteGravar(Um, "1");
        TesteGravar(Outro, "2");
        TesteGravar(Pasta + QStringLiteral("/dentro.txt"), "d");
        QVERIFY(TesteSoltar(Pagina, {Um, Pasta + QLatin1Char('/')}));
        // A repeat is refused with its own box, the others of the same drop still go in.
        QVERIFY(TesteSoltar(Pagina, {Outro, Um}));
        QCOMPARE(fRespostas->Mensagens.size(), 1);
        QCOMPARE(fRespostas->Mensagens.at(0).Texto, QStringLiteral("O arquivo já foi adicionado"));
        QCOMPARE(fRespostas->Mensagens.at(0).Titulo, TAplicacao::Titulo());
        QCOMPARE(fRespostas->Mensagens.at(0).Flags, 64);
        QCOMPARE(TesteColuna(Pagina, 0),
                 (QStringList{"nota fiscal.xml", "pasta ção", "nota fiscal.xml"}));
        QCOMPARE(TesteColuna(Pagina, 1),
                 (QStringList{QDir::toNativeSeparators(Um), QDir::toNativeSeparators(Pasta),
                              QDir::toNativeSeparators(Outro)}));
        QCOMPARE(Pagina->Arquivos(), TesteColuna(Pagina, 1));

        // Only local files are taken.
        QMimeData Texto;
        Texto.setText(QStringLiteral("nada"));
        QDragEnterEvent Entrada(QPoint(10, 10), Qt::CopyAction, &Texto, Qt::LeftButton,
                                Qt::NoModifier);
        QCoreApplication::sendEvent(Pagina, &Entrada);
        QVERIFY(!Entrada.isAccepted());
    }

    void enviar()
    {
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
            if (Vistos.isEmpty() || Vistos.last() != Situacao->text())
                Vistos << Situacao->text();
            if (Situacao->text() == QStringLiteral("Enviando o backup para a nuvem")) {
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
        QCOMPARE(Vistos.count(QStringLiteral("Compactando os arquivos...")), 1);
        QVERIFY(!Pagina->Ocupado());
        QVERIFY(Pagina->btnAvancar->isEnabled());

        // Sending again sends the whole list (what a send packs and where it goes is the job's
        // test, tst_UTransferencia).
        const QString Novo = fDir.filePath(QStringLiteral("envio/novo.bin"));
        TesteGravar(Novo, "n");
        QVERIFY(TesteSoltar(Pagina, {Novo}));
        QTest::mouseClick(Enviar, Qt::LeftButton);
        QCOMPARE(Situacao->text(),
                 QStringLiteral("Arquivo enviado com sucesso: ./dados/temp/temp.7z"));
        QCOMPARE(Conteudo(Remoto()),
                 (QStringList{"novo.bin", "pasta", "pasta/a.txt", "relatório.txt"}));
    }

    // No base directory and no file: the page names where the (empty) archive went.
    void enviarVazio()
    {
        QDir(TSSHDTeste::Home() + QStringLiteral("/temp")).removeRecursively();
        TSSHDTeste::Gravar(QStringLiteral("temp/.manter"), "");
        TfrmArquivosUpload *Pagina = PaginaAbrir();
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnEnviar"), Qt::LeftButton);
        QVERIFY2(fRespostas->Mensagens.isEmpty(), qPrintable(fRespostas->Mensagens.value(0).Texto));
        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(),
                 QStringLiteral("Arquivo enviado com sucesso: .//temp/temp.7z"));
        QVERIFY(Pagina->btnAvancar->isEnabled());
        QDir(TSSHDTeste::Home() + QStringLiteral("/temp")).removeRecursively();
    }

    // The status line keeps its last text; errors come in a box, the old temp.7z that cannot be
    // replaced only on the status line; "Avançar" stays off. What was sent: tst_UTransferencia.
    void enviarErros_data()
    {
        QTest::addColumn<QString>("Senha");
        QTest::addColumn<bool>("TempBloqueado");
        QTest::addColumn<QString>("Situacao");
        QTest::addColumn<QString>("Mensagem");
        QTest::newRow("senha errada") << "errada" << false << "Fazendo login na nuvem"
                                      << "O servidor de backup recusou o usuário ou a senha.";
        QTest::newRow("pasta remota ausente")
            << TSSHDTeste::Senha() << false << "Enviando o backup para a nuvem"
            << "";
        QTest::newRow("temp.7z não removível")
            << TSSHDTeste::Senha() << true
            << "Não foi possível substituir o arquivo de atualização existente" << QString();
    }
    void enviarErros()
    {
        QFETCH(QString, Senha);
        QFETCH(bool, TempBloqueado);
        QFETCH(QString, Situacao);
        QFETCH(QString, Mensagem);
        if (TempBloqueado) // a folder in its place cannot be removed as a file
            TesteGravar(fTemp.filePath(QStringLiteral("temp.7z/x")), "x");
        TfrmArquivosUpload *Pagina = PaginaAbrir(Senha);
        const QString Arquivo = fDir.filePath(QStringLiteral("erro.txt"));
        TesteGravar(Arquivo, "e");
        QVERIFY(TesteSoltar(Pagina, {Arquivo}));
        QTest::keyClicks(TesteCampo<QLineEdit>(Pagina, "edtBase"), QStringLiteral("dados/"));
        QTest::mouseClick(TesteCampo<QPushButton>(Pagina, "btnEnviar"), Qt::LeftButton);

        QCOMPARE(TesteCampo<QLabel>(Pagina, "lblSituacao")->text(), Situacao);
        if (Mensagem.isNull()) {
            QVERIFY(fRespostas->Mensagens.isEmpty());
        } else {
            QCOMPARE(fRespostas->Mensagens.size(), 1);
            QVERIFY2(fRespostas->Mensagens.at(0).Texto.contains(Mensagem),
                     qPrintable(fRespostas->Mensagens.at(0).Texto));
            QCOMPARE(fRespostas->Mensagens.at(0).Flags & 0xF0, int(MB_ICONERROR));
        }
        QVERIFY(!Pagina->btnAvancar->isEnabled());
        QVERIFY(TesteCampo<QPushButton>(Pagina, "btnEnviar")->isEnabled());
    }
};

QTEST_MAIN(tst_fArquivosUpload)
#include "tst_fArquivosUpload.moc"
