#include "UArvorePacote.h"
#include "UPastaPacote.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The rules behind the package check that need no package: the private working folder, the
// archive's listing against the disk, and names as Windows compares them.
class tst_UArvorePacote : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
    }

    // Each folder is new, random, private (in a private parent) and gone with its object; what
    // a killed run left is removed when the next one is made, a live run's folder is not.
    void PastaPrivada()
    {
        const QString Base = TPastaPacote::Base();
        QVERIFY(Base.startsWith(fPasta.filePath(QStringLiteral("dados/"))));
        const QFileDevice::Permissions SoDono =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QString Primeira;
        {
            const TPastaPacote Pasta;
            const TPastaPacote Outra;
            Primeira = Pasta.Caminho();
            QVERIFY(Primeira.startsWith(Base + QStringLiteral("/pacote_")));
            QVERIFY(Outra.Caminho() != Primeira);
            QCOMPARE(QFile::permissions(Primeira) & 0x7077, SoDono);
            QCOMPARE(QFile::permissions(Base) & 0x7077, SoDono);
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
        Breve.start(QStringLiteral("sleep"), {QStringLiteral("30")});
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
        Raiz.setAutoRemove(false);
        const auto Apagar = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("rm"), {"-rf", Raiz.path()});
        });
        TesteGravar(Raiz.filePath(QStringLiteral("a/manifesto.txt")), "x\n");
        QVERIFY(QDir().mkpath(Raiz.filePath(QStringLiteral("a/b"))));
        const QByteArray Caminho = QFile::encodeName(Raiz.filePath(QStringLiteral("a/"))) + Nome;
        const bool Feito =
            Tipo == 'd'   ? ::mkdir(Caminho.constData(), 0700) == 0
            : Tipo == 'l' ? ::symlink("/etc", Caminho.constData()) == 0
            : Tipo == 'p' ? ::mkfifo(Caminho.constData(), 0600) == 0
                          : ::close(::open(Caminho.constData(), O_CREAT | O_WRONLY, 0600)) == 0;
        QVERIFY(Feito);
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
};

QTEST_GUILESS_MAIN(tst_UArvorePacote)
#include "tst_UArvorePacote.moc"
