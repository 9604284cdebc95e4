#include "UArvorePacote.h"
#include "UAtualizacao.h"
#include "UConfiguracao.h"
#include "UPacote.h"
#include "UPacoteTeste.h"
#include "UPastaPacote.h"
#include "UTesteBase.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The rules behind the package check that need no package: the private working folder, the
// archive's listing against the disk, and names as Windows compares them.
class tst_UArvorePacote : public QObject
{
    Q_OBJECT

private:
    // Set for the copy of this test that PastaMorta starts and kills.
    static constexpr const char *Filho = "ORVA_PASTA_FILHO";
    QTemporaryDir fPasta;
    int fPacotes = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        // The run PastaMorta kills shares its parent's private folder.
        if (!qEnvironmentVariableIsSet(Filho))
            qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
        // No INI: the built-in package password holds.
        TConfiguracao::ArquivoDefinir(fPasta.filePath(QStringLiteral("nenhum.ini")));
    }

    // Each folder is new, random, private (in a private parent) and gone with its object; what
    // a killed run left is removed when the next one is made, a live run's folder is not.
    void PastaPrivada()
    {
        const QString Base = TPastaPacote::Base();
#ifndef Q_OS_WIN
        // Windows has no XDG_DATA_HOME: the folder is the Wine prefix's %LOCALAPPDATA%.
        QVERIFY(Base.startsWith(fPasta.filePath(QStringLiteral("dados/"))));
#endif
        const QFileDevice::Permissions SoDono =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QString Primeira;
        {
            const TPastaPacote Pasta;
            const TPastaPacote Outra;
            Primeira = Pasta.Caminho();
            QVERIFY(Primeira.startsWith(Base + QStringLiteral("/pacote_")));
            QVERIFY(Outra.Caminho() != Primeira);
#ifdef Q_OS_WIN
            // Windows keeps it private by the profile folder's access list, not by modes.
            Q_UNUSED(SoDono);
#else
            QCOMPARE(QFile::permissions(Primeira) & 0x7077, SoDono);
            QCOMPARE(QFile::permissions(Base) & 0x7077, SoDono);
#endif
            TesteGravar(Pasta.Caminho(QStringLiteral("pacote/a.sql")), "select 1;\n");
        }
        QVERIFY(!QFileInfo::exists(Primeira));
        QCOMPARE(QDir(Base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());

        // A run killed with its folder: its lock, as QLockFile writes it, names a process that
        // is gone.
        const QString Morta = Base + QStringLiteral("/pacote_morta1");
        QVERIFY(QDir().mkpath(Morta + QStringLiteral("/pacote")));
        QByteArray Trava;
        {
            QLockFile Propria(Morta + QStringLiteral("/trava"));
            QVERIFY(Propria.tryLock(0));
            Trava = TesteLer(Morta + QStringLiteral("/trava"));
        }
        QProcess Breve;
#ifdef Q_OS_WIN
        // Under Wine it must be a Windows program: this test itself, listing its cases.
        Breve.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
#else
        Breve.start(QStringLiteral("sleep"), {QStringLiteral("30")});
#endif
        QVERIFY(Breve.waitForStarted());
        const qint64 Morto = Breve.processId();
        Breve.kill();
        QVERIFY(Breve.waitForFinished());
        Trava = QByteArray::number(Morto) + Trava.mid(Trava.indexOf('\n'));
        TesteGravar(Morta + QStringLiteral("/trava"), Trava);
        QFile::setPermissions(Morta + QStringLiteral("/pacote"), QFileDevice::ReadOwner);
        const TPastaPacote Viva;
        QVERIFY(!QFileInfo::exists(Morta));
        {
            const TPastaPacote Seguinte;
            QVERIFY(QFileInfo::exists(Viva.Caminho()));
        }
        TPastaPacote::AbandonadasRemover();
        QVERIFY(QFileInfo::exists(Viva.Caminho(QStringLiteral("trava"))));
    }

    // A real run killed with its folder open, as the user's "End task" does (TerminateProcess on
    // Windows, SIGKILL here: nothing of the run's own cleaning happens) leaves the folder and
    // its lock; the next run's first folder removes it.
    void PastaMorta()
    {
        if (qEnvironmentVariableIsSet(Filho)) {
            const TPastaPacote Pasta;
            TesteGravar(Pasta.Caminho(QStringLiteral("pacote/a.sql")), "select 1;\n");
            TesteGravar(qEnvironmentVariable(Filho), Pasta.Caminho().toUtf8());
            QEventLoop().exec(); // until killed
            return;
        }
        const QString Aviso = fPasta.filePath(QStringLiteral("filho.txt"));
        const QString Temporaria = fPasta.filePath(QStringLiteral("tmp-filho"));
        QVERIFY(QDir().mkpath(Temporaria));
        QProcessEnvironment Ambiente = QProcessEnvironment::systemEnvironment();
        Ambiente.insert(QLatin1String(Filho), Aviso);
        for (const char *Nome : {"TMPDIR", "TMP", "TEMP"})
            Ambiente.insert(QLatin1String(Nome), QDir::toNativeSeparators(Temporaria));
        QProcess Execucao;
        Execucao.setProcessEnvironment(Ambiente);
        Execucao.start(QCoreApplication::applicationFilePath(), {QStringLiteral("PastaMorta")});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Aviso).size() > 0, 60000);
        const QString Deixada = QString::fromUtf8(TesteLer(Aviso));
        QVERIFY2(Deixada.startsWith(TPastaPacote::Base() + QLatin1Char('/')), qPrintable(Deixada));
        Execucao.kill();
        QVERIFY(Execucao.waitForFinished(30000));
        QCOMPARE(Execucao.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo(Deixada + QStringLiteral("/trava")).isFile());
        QCOMPARE(TesteLer(Deixada + QStringLiteral("/pacote/a.sql")), QByteArray("select 1;\n"));
        {
            const TPastaPacote Seguinte;
            QVERIFY(!QFileInfo::exists(Deixada));
        }
        QDir(Temporaria).removeRecursively();
    }

    // The walk sees every name as the disk holds it: one that is not UTF-8 (which Qt's own
    // walk skips), a link or a special file, anywhere below the root, refuses the tree.
    void Ler_data()
    {
        QTest::addColumn<QByteArray>("Nome");
        QTest::addColumn<char>("Tipo");
        QTest::addColumn<QString>("Motivo"); // empty: read
        QTest::newRow("comum") << QByteArray("b/c.sql") << 'f' << QString();
        QTest::newRow("nao UTF-8") << QByteArray("b/\xe9.exe") << 'f'
                                   << "o nome a/b/\\xe9.exe não é um texto UTF-8 válido";
        QTest::newRow("pasta nao UTF-8")
            << QByteArray("b/x\xff") << 'd' << "o nome a/b/x\\xff não é um texto UTF-8 válido";
        QTest::newRow("link") << QByteArray("b/etc") << 'l'
                              << "a/b/etc é um link, e um pacote não pode conter links";
        QTest::newRow("fifo") << QByteArray("b/fila") << 'p' << "a/b/fila não é um arquivo comum";
    }

    void Ler()
    {
        QFETCH(QByteArray, Nome);
        QFETCH(char, Tipo);
        QFETCH(QString, Motivo);
        QTemporaryDir Raiz;
#ifdef Q_OS_WIN
        // Windows names are UTF-16, and links and fifos of this kind need POSIX calls.
        if (Tipo != 'f' || QString::fromUtf8(Nome).toUtf8() != Nome)
            QSKIP("POSIX only: names that are not UTF-8, symbolic links and fifos");
        TesteGravar(Raiz.filePath(QStringLiteral("a/manifesto.txt")), "x\n");
        TesteGravar(Raiz.filePath(QStringLiteral("a/")) + QString::fromUtf8(Nome), QByteArray());
#else
        Raiz.setAutoRemove(false);
        const auto Apagar = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("rm"), {"-rf", Raiz.path()});
        });
        TesteGravar(Raiz.filePath(QStringLiteral("a/manifesto.txt")), "x\n");
        QVERIFY(QDir().mkpath(Raiz.filePath(QStringLiteral("a/b"))));
        const QByteArray Caminho = QFile::encodeName(Raiz.filePath(QStringLiteral("a/"))) + Nome;
        const bool Feito =
            Tipo == 'd' ? ::mkdir(Caminho.constData(), 0700) == 0
            : Tipo == 'l' ? ::symlink("/etc", Caminho.constData()) == 0
            : Tipo == 'p' ? ::mkfifo(Caminho.constData(), 0600) == 0
                          : ::close(::open(Caminho.constData(), O_CREAT | O_WRONLY, 0600)) == 0;
        QVERIFY(Feito);
#endif
        TArvorePacote::TConteudo Conteudo;
        const QString Mensagem = TesteErro([&] { Conteudo = TArvorePacote::Ler(Raiz.path()); });
        if (!Motivo.isEmpty()) {
            QVERIFY2(Mensagem.startsWith(Motivo), qPrintable(Mensagem));
            return;
        }
        QCOMPARE(Mensagem, QString());
        QCOMPARE(Conteudo.Arquivos, QSet<QString>({"a/manifesto.txt", "a/b/c.sql"}));
        QStringList Pastas = Conteudo.Pastas;
        Pastas.sort();
        QCOMPARE(Pastas, QStringList({"a", "a/b"}));
    }

    // The archive's own listing against what unpacking left on disk: any item more, less,
    // renamed or unreadable refuses it. Items ending in "/" are folders.
    void Listagem_data()
    {
        QTest::addColumn<QByteArrayList>("Itens");
        QTest::addColumn<QString>("Motivo"); // empty: accepted
        const QByteArrayList Igual = {"manifesto.txt", "scripts/", "scripts/a.sql"};
        QTest::newRow("igual") << Igual << QString();
        QTest::newRow("pasta nao listada")
            << QByteArrayList{"manifesto.txt", "scripts/a.sql"} << QString();
        QTest::newRow("item a mais") << Igual + QByteArrayList{"scripts/b.exe"}
                                     << "o item scripts/b.exe do pacote não corresponde";
        QTest::newRow("item repetido") << Igual + QByteArrayList{"scripts/a.sql"}
                                       << "o item scripts/a.sql do pacote não corresponde";
        QTest::newRow("arquivo fora da listagem")
            << QByteArrayList{"manifesto.txt", "scripts/"}
            << "o arquivo scripts/a.sql não consta da listagem";
        QTest::newRow("nome nao UTF-8") << Igual + QByteArrayList{"scripts/\xff.exe"}
                                        << "o nome scripts/\\xff.exe não é um texto UTF-8";
        QTest::newRow("caminho para fora")
            << Igual + QByteArrayList{"../a.sql"} << "o item ../a.sql do pacote não corresponde";
        QTest::newRow("pasta como arquivo")
            << QByteArrayList{"manifesto.txt", "scripts", "scripts/a.sql"}
            << "o item scripts do pacote não corresponde";
        QTest::newRow("pasta so no disco")
            << Igual + QByteArrayList{"vazia"} << "o item vazia do pacote não corresponde";
    }

    void Listagem()
    {
        QFETCH(QByteArrayList, Itens);
        QFETCH(QString, Motivo);
        const TArvorePacote::TConteudo Disco{{"manifesto.txt", "scripts/a.sql"}, {"scripts"}};
        QList<T7ZipItem> Listagem;
        for (QByteArray Item : Itens) {
            const bool Pasta = Item.endsWith('/');
            if (Pasta)
                Item.chop(1);
            Listagem.append({Item, Pasta});
        }
        const QString Mensagem =
            TesteErro([&] { TArvorePacote::ListagemConferir(Listagem, Disco); });
        // Paths are shown as the system writes them; raw bytes shown as \xNN are no path.
        if (!Motivo.contains(QStringLiteral("\\x")))
            Motivo = QDir::toNativeSeparators(Motivo);
        QVERIFY2(Motivo.isEmpty() ? Mensagem.isEmpty() : Mensagem.startsWith(Motivo),
                 qPrintable(Mensagem));
        // And a folder on disk that the listing does not account for.
        TArvorePacote::TConteudo ComVazia = Disco;
        ComVazia.Pastas << QStringLiteral("vazia");
        if (Motivo.isEmpty())
            QCOMPARE(TesteErro([&] { TArvorePacote::ListagemConferir(Listagem, ComVazia); }),
                     QStringLiteral("a pasta vazia não consta da listagem do pacote"));
    }

    // Paths Windows sees as one file or folder (letter case, trailing dots and blanks) are one
    // path to the check, on every system: packages are made for Windows customers.
    void NomesWindows_data()
    {
        QTest::addColumn<QStringList>("Caminhos");
        QTest::addColumn<QString>("Motivo"); // empty: accepted
        QTest::newRow("caixa") << QStringList{"manifesto.txt", "Manifesto.txt"}
                               << "manifesto.txt e Manifesto.txt são o mesmo nome no Windows";
        QTest::newRow("ponto no fim") << QStringList{"manifesto.txt", "manifesto.txt."}
                                      << "manifesto.txt e manifesto.txt. são o mesmo nome";
        QTest::newRow("espaco no fim")
            << QStringList{"a/x.sql", "a /y.sql"} << "a e a  são o mesmo nome no Windows";
        QTest::newRow("pasta em outra caixa") << QStringList{"Scripts/a.sql", "scripts/b.sql"}
                                              << "Scripts e scripts são o mesmo nome";
        QTest::newRow("acento em outra caixa")
            << QStringList{"ação.txt", "AÇÃO.TXT"} << "ação.txt e AÇÃO.TXT são o mesmo nome";
        QTest::newRow("distintos")
            << QStringList{"a.sql", "a.sql.bak", "b/a.sql", "ß.txt", "SS.txt", "a..b"} << QString();
    }

    void NomesWindows()
    {
        QFETCH(QStringList, Caminhos);
        QFETCH(QString, Motivo);
        const QString Mensagem = TesteErro([&] { TArvorePacote::WindowsConferir(Caminhos); });
        QCOMPARE(Mensagem.isEmpty(), Motivo.isEmpty());
        QVERIFY2(Mensagem.startsWith(Motivo), qPrintable(Mensagem));
        QCOMPARE(TArvorePacote::ChaveWindows(QStringLiteral("Scripts. /Ação.Txt. .")),
                 QStringLiteral("SCRIPTS/AÇÃO.TXT"));
    }

    // Names Windows takes for another file, a device or a stream, put in a package by renaming
    // its items in the archive: the real 7-Zip unpacks it into a real folder, and opening (as
    // for an unsigned package) refuses it. Nothing is lost on the way: every item's bytes are in
    // a file of the package's folder, nothing lands beside it, and on Windows every name there
    // is one Windows keeps (no device, no stream).
    void NomesWindowsDesempacotados_data()
    {
        QTest::addColumn<QStringList>("Nomes"); // the hostile items' names
        QTest::newRow("caixa") << QStringList{"Manifesto.txt"};
        QTest::newRow("ponto no fim") << QStringList{"manifesto.txt."};
        QTest::newRow("espaco no fim") << QStringList{"manifesto.txt "};
        QTest::newRow("pasta em outra caixa") << QStringList{"Scripts/b.sql"};
        QTest::newRow("CON") << QStringList{"CON"};
        QTest::newRow("nul.txt") << QStringList{"nul.txt"};
        QTest::newRow("COM1 numa pasta") << QStringList{"scripts/COM1.sql"};
        QTest::newRow("fluxo alternativo") << QStringList{"manifesto.txt:b"};
        QTest::newRow("reservados") << QStringList{"a<b>.sql", "c?.sql", "d|e*.sql"};
    }

    void NomesWindowsDesempacotados()
    {
        QFETCH(QStringList, Nomes);
        TPacoteConteudo Conteudo{{"manifesto.txt", "scripts\\a.sql\n"},
                                 {"scripts/a.sql", "select 1;\n"}};
        QStringList Renomear;
        for (qsizetype i = 0; i < Nomes.size(); ++i) {
            Conteudo << qMakePair(QStringLiteral("x%1").arg(i), "hostil " + QByteArray::number(i));
            Renomear << QStringLiteral("x%1").arg(i) << Nomes.at(i);
        }
        // Not named after the row: "CON.7z" is a device on Windows.
        const QString Arquivo = fPasta.filePath(QStringLiteral("nomes%1.7z").arg(++fPacotes));
        QVERIFY(PacoteCriar(Arquivo, Conteudo, TPacote::Senha()));
        QProcess Zip;
        Zip.start(Teste7Zip(), QStringList{"rn", "-bso0", "-bsp0", "-p", "--", Arquivo} + Renomear);
        Zip.write(TPacote::Senha().toUtf8() + '\n');
        Zip.closeWriteChannel();
        QVERIFY(Zip.waitForFinished(30000) && Zip.exitCode() == 0);
        QList<QByteArray> Listados;
        for (const T7ZipItem &Item : T7Zip().Listar(Arquivo, TPacote::Senha()))
            if (!Item.Pasta)
                Listados << Item.Caminho;
        QCOMPARE(Listados.size(), Conteudo.size());
        for (const QString &Nome : Nomes)
            QVERIFY2(Listados.contains(Nome.toUtf8()), qPrintable(Nome));

        const TPastaPacote Pasta;
        const QString Destino = Pasta.Caminho(QStringLiteral("pacote"));
        const QString Mensagem = TesteErro([&] {
            TAtualizacao::Desempacotar(Arquivo, Destino + QLatin1Char('/'), {});
            TAssinatura::ListaMontar(Destino);
        });
        QVERIFY2(!Mensagem.isEmpty(), "aberto");
#ifdef Q_OS_WIN
        // 7-Zip made each name safe on the way out ("_CON", "manifesto.txt_b", "Manifesto_1.txt",
        // or into the folder already there): the listed name is missing, and that is the reason.
        const bool Citado = std::any_of(Nomes.cbegin(), Nomes.cend(), [&](const QString &Nome) {
            return Mensagem.startsWith(
                QStringLiteral("O pacote de atualização foi recusado: o item ") +
                QDir::toNativeSeparators(Nome) + QStringLiteral(" do pacote"));
        });
        QVERIFY2(Citado, qPrintable(Mensagem));
#endif

        QCOMPARE(
            QDir(Pasta.Caminho())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList({"pacote", "trava"}));
        QList<QByteArray> Bytes;
        QStringList NoDisco;
        QDirIterator Item(Destino, QDir::Files | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        while (Item.hasNext()) {
            const QString Caminho = Item.next();
            Bytes << TesteLer(Caminho);
            NoDisco << QDir(Destino).relativeFilePath(Caminho);
        }
        QCOMPARE(NoDisco.size(), Conteudo.size());
        for (const auto &Item : std::as_const(Conteudo))
            QVERIFY2(Bytes.contains(Item.second), Item.second.constData());
#ifdef Q_OS_WIN
        for (const QString &Caminho : std::as_const(NoDisco))
            QVERIFY2(TArvorePacote::CaminhoProblema(Caminho).isEmpty(), qPrintable(Caminho));
#else
        // Here each name is a plain file name, kept as the archive has it.
        std::sort(Listados.begin(), Listados.end());
        QList<QByteArray> Vistos;
        for (const QString &Caminho : std::as_const(NoDisco))
            Vistos << Caminho.toUtf8();
        std::sort(Vistos.begin(), Vistos.end());
        QCOMPARE(Vistos, Listados);
#endif
    }
};

QTEST_GUILESS_MAIN(tst_UArvorePacote)
#include "tst_UArvorePacote.moc"
