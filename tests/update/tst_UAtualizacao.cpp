/*
 * Tests the update runner end to end: a password-protected 7z package is built, opened with
 * TAtualizacao::Abrir against the version stored in the database's licenca table, and its tasks
 * are run with TAtualizacao::Executar. Abrir returns a TPacoteAberto whose Versao, Tarefas and
 * Lista are checked here and then passed on to Executar. The tests watch a run from inside through
 * two hooks. fRelato.Interromper receives each step text before that step's task runs, and
 * fPerguntas.AoMostrar is called when a file is shown. init resets the cancel state, the hooks,
 * the temporary folder and the database, so the cases do not depend on their order. Nearly every
 * case ends by checking that nothing is left unpacked.
 */
#include "UAtualizacao.h"
#include "UBDProgramasTeste.h"
#include "UEstado.h"
#include "UMariaDBTeste.h"
#include "UPacote.h"
#include "UPacoteTeste.h"
#include "UPastaPacote.h"
#include "UTesteBase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Writes a byte-order mark, then each UTF-16 code unit as its high byte followed by its low byte.
// For example, "ç" (U+00E7) becomes 0x00 0xE7. A character outside the BMP comes out as two units,
// because iterating a QString yields UTF-16 units.
QByteArray Utf16Be(const QString &Texto)
{
    QByteArray Bytes("\xFE\xFF", 2);
    for (const QChar C : Texto) {
        Bytes += char(C.unicode() >> 8);
        Bytes += char(C.unicode() & 0xFF);
    }
    return Bytes;
}

// Builds the step texts the tests expect in the report, one per task in the given order. They are
// compared with fRelato.Etapas and used to recognise steps inside the hooks.
QStringList Passos(const QStringList &Tarefas)
{
    QStringList Textos;
    for (const QString &Tarefa : Tarefas)
        Textos << QStringLiteral("Executando a atualização ") + Tarefa;
    return Textos;
}
} // namespace

class tst_UAtualizacao : public QObject
{
    Q_OBJECT

private:
    // Holds the built packages, the data home, the temporary folder and the marker files, and is
    // removed along with the fixture.
    QTemporaryDir fPasta;
    QString fTemp; // the shared temporary folder: nothing of ours may land there
    // Null when the MySQL programs are missing. init then skips every case except
    // executarPrograma.
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    // Both test doubles are replaced in init, so hooks and records set by one case never reach the
    // next.
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;
    // Counts the packages built so far, giving names such as pacote1.7z, pacote2.7z, and so on, so
    // that no package overwrites another.
    int fPacotes = 0;

    // Encrypts the package with the built-in package password unless told otherwise. If 7zz fails,
    // the whole run stops through qFatal, because no case can go on without its package.
    QString Pacote(const TPacoteConteudo &Conteudo, const QString &Senha = TPacote::Senha())
    {
        const QString Nome = fPasta.filePath(QStringLiteral("pacote%1.7z").arg(++fPacotes));
        if (!PacoteCriar(Nome, Conteudo, Senha))
            qFatal("7zz could not build %s", qPrintable(Nome));
        return Nome;
    }

    // Reads the table's columns from information_schema in declaration order, comma-joined. For
    // example, after 002.sql has run, produto gives "id,preco".
    QString Colunas(const QString &Tabela)
    {
        return fBanco
            ->AdminExecutar(QStringLiteral("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY "
                                           "ORDINAL_POSITION) FROM information_schema.COLUMNS "
                                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'")
                                .arg(Tabela),
                            fBD)
            .trimmed();
    }

    // Package folders in the user's private folder, and anything at all in the shared one.
    QStringList Desempacotados() const
    {
        // Lists hidden entries too, so a leftover dot-file still counts. An empty result means the
        // run cleaned up after itself.
        return QDir(TPastaPacote::Base())
                   .entryList({QStringLiteral("pacote_*")},
                              QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) +
               QDir(fTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The one package folder of the run going on.
    QString PastaDaExecucao() const
    {
        // Gives a path only while exactly one package folder exists; otherwise it returns empty,
        // so a later read fails instead of reading from the wrong run. The trailing "/pacote/"
        // lets a task's file name be appended directly.
        const QStringList Pastas = Desempacotados();
        return Pastas.size() == 1 ? TPastaPacote::Base() + QLatin1Char('/') + Pastas.constFirst() +
                                        QStringLiteral("/pacote/")
                                  : QString();
    }

    // Runs a package's tasks for the installed 4.0.2; the error's text, "" when all ran.
    QString Rodar(const TPacoteConteudo &Conteudo)
    {
        // Abrir runs outside TesteErro, and its result is dereferenced directly, so only the
        // execution's error text is returned. All the opened tasks are passed on unchanged.
        const TAtualizacao::TPacoteAberto Aberto =
            *TAtualizacao::Abrir(Pacote(Conteudo), fBanco->Login(fBD), fPerguntas);
        return TesteErro([&] {
            TAtualizacao::Executar(Aberto, Aberto.Tarefas, fBanco->Login(fBD), fPerguntas, fRelato);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        // With the temporary folder redirected into the fixture, anything the code under test
        // leaves there shows up in Desempacotados.
        fTemp = fPasta.filePath(QStringLiteral("tmp"));
        QVERIFY(TesteTemporariaDefinir(fTemp));
        // Set before any TPastaPacote is made, so package folders are created under the fixture
        // and not in the user's real data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
        // Opening a package asks the database for the installed version: without the MySQL
        // programs only the program tasks can run.
        if (!BDProgramasAusentes().isEmpty())
            return;
        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("atualizacao"));
    }

    void init()
    {
        // Clears any cancellation requested by an earlier parar row, which would otherwise stop
        // the next run at once.
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        // The packages here are unsigned (signatures: tst_UAssinatura): opened on the user's word.
        fPerguntas.Confirmacao = true;
        fRelato = TRelatoTeste();
        // Emptied and recreated before each case, so the final Desempacotados check sees only that
        // case's leftovers.
        QDir(fTemp).removeRecursively();
        QVERIFY(QDir().mkpath(fTemp));
        if (!fBanco) {
            // executarPrograma needs no database. Every other case is skipped when the MySQL
            // programs are absent.
            if (qstrcmp(QTest::currentTestFunction(), "executarPrograma") != 0)
                ORVA_BD_PROGRAMAS_EXIGIR();
            return;
        }
        // Each case starts from an empty database holding only the installed version.
        fBanco->AdminExecutar(QStringLiteral("DROP DATABASE `%1`; CREATE DATABASE `%1`; USE `%1`; "
                                             "CREATE TABLE licenca (versao VARCHAR(20)); "
                                             "INSERT INTO licenca VALUES ('4.0.2');")
                                  .arg(fBD));
    }

    void cleanupTestCase()
    {
        if (fBanco)
            fBanco->BancoRemover(fBD);
    }

    // The tasks for the installed version; nothing stays unpacked once the package is open.
    void abrir_data()
    {
        QTest::addColumn<QByteArray>("Manifesto");
        QTest::addColumn<QString>("Versao");
        QTest::addColumn<QString>("Lista");
        QTest::newRow("exemplo com 4.0.2")
            << QByteArray("#4.0.0#\r\n* ajuste.config\r\n4.0.2 corrige.sql\r\n"
                          "4.0.3 tabelas.sql\r\n4.1 instalador.exe\r\n")
            << "4.0.2"
            << "ajuste.config\ntabelas.sql\ninstalador.exe";
        QTest::newRow("UTF-16 BE com 4.0.2.5")
            << Utf16Be(QStringLiteral("#4.0.0#\n4.0.2 x.sql\n4.0.2.6 y.sql\n4.0.10 z.sql\n"
                                      "* leia-me ção.txt"))
            << "4.0.2.5"
            << "y.sql\nz.sql\nleia-me ção.txt";
        // A header with no lines after it yields no tasks, and so an empty joined text.
        QTest::newRow("so o cabecalho") << QByteArray("#4.0.0#\n") << "4.0.2"
                                        << "";
        // A header other than #4.0.0# makes the manifest a simple list: every line becomes a task
        // word for word, header included, and the installed version "9" plays no part.
        QTest::newRow("simples") << QByteArray("#4.0.1#\n4.0.0 a.sql") << "9"
                                 << "#4.0.1#\n4.0.0 a.sql";
    }
    void abrir()
    {
        QFETCH(QByteArray, Manifesto);
        QFETCH(QString, Versao);
        QFETCH(QString, Lista);
        // The argument is the VALUES list inserted into licenca.
        fBanco->LicencaDefinir(QStringLiteral("('%1')").arg(Versao), fBD);
        // tabelas.sql is packed beside the manifest, so Lista must cover every file, not only the
        // manifest.
        const TAtualizacao::TPacoteAberto Aberto = *TAtualizacao::Abrir(
            Pacote({{"manifesto.txt", Manifesto}, {"tabelas.sql", "SELECT 1;\n"}}),
            fBanco->Login(fBD), fPerguntas);
        QCOMPARE(Aberto.Versao, Versao);
        QCOMPARE(Aberto.Tarefas.join(QLatin1Char('\n')), Lista);

        // Abrir unpacks only for the length of the call; nothing may remain once the package is
        // open.
        QCOMPARE(Desempacotados(), QStringList());
        // The run is held to what was opened: every file and its SHA-256.
        QVERIFY(Aberto.Lista.contains("  manifesto.txt\n"));
        QVERIFY(Aberto.Lista.endsWith(
            QCryptographicHash::hash("SELECT 1;\n", QCryptographicHash::Sha256).toHex() +
            "  tabelas.sql\n"));
    }

    // Nothing is unpacked before the version is known; a bad manifest line leaves the tasks
    // accepted before it in Parcial.
    void abrirFalhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Mensagem"); // how the error's text begins
        QTest::addColumn<QStringList>("Parcial");
        QTest::newRow("outra senha") << "senha"
                                     << "Senha incorreta" << QStringList();
        QTest::newRow("sem manifesto")
            << "manifesto"
            << "O arquivo de manifesto não foi encontrado" << QStringList();
        QTest::newRow("licenca com duas linhas")
            << "licenca"
            << "Não foi possível obter a versão do usuário" << QStringList();
        // Here the message is followed by a line break, so the database's own cause comes after it
        // on a new line.
        QTest::newRow("login do banco recusado") << "login"
                                                 << "Não foi possível obter a versão do usuário\n"
                                                 << QStringList();
        QTest::newRow("manifesto vazio") << "vazio"
                                         << "O arquivo de manifesto está vazio" << QStringList();
        QTest::newRow("versao invalida")
            << "versao"
            << "Versão inválida na linha 3 do manifesto: '4.x.1'" << QStringList{"b.sql"};
    }
    void abrirFalhas()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Mensagem);
        QFETCH(QStringList, Parcial);
        // Not const, because the "login" case swaps in a wrong password below.
        TBDUsuario Login = fBanco->Login(fBD);
        QString Arquivo;
        if (Caso == QLatin1String("senha"))
            Arquivo = Pacote({{"manifesto.txt", "b.sql\n"}}, QStringLiteral("Outra-Senha-99"));
        else if (Caso == QLatin1String("manifesto"))
            Arquivo = Pacote({{"leia-me.txt", "b.sql\n"}});
        else if (Caso == QLatin1String("vazio"))
            Arquivo = Pacote({{"manifesto.txt", ""}});
        else if (Caso == QLatin1String("versao"))
            Arquivo = Pacote({{"manifesto.txt", "#4.0.0#\n5 b.sql\n4.x.1 c.sql\n5 d.sql\n"}});
        else
            Arquivo = Pacote({{"manifesto.txt", "b.sql\n"}});
        // Two rows in licenca leave no single installed version to read.
        if (Caso == QLatin1String("licenca"))
            fBanco->LicencaDefinir(QStringLiteral("('4.0.2'), ('4.0.3')"), fBD);
        if (Caso == QLatin1String("login"))
            Login = TBDUsuario(Login.Empresa(), Login.BD(), Login.Host(), Login.Porta(),
                               Login.Usuario(), QStringLiteral("errada"));

        // Abrir's optional fourth argument receives the tasks accepted before an error.
        QStringList Obtido;
        const QString Erro =
            TesteErro([&] { TAtualizacao::Abrir(Arquivo, Login, fPerguntas, &Obtido); });
        QVERIFY2(Erro.startsWith(Mensagem), qPrintable(Erro));
        QCOMPARE(Obtido, Parcial);
        // Failures clean up too, whichever step failed.
        QCOMPARE(Desempacotados(), QStringList());
    }

    // Scripts in order with their effects in the database, the program awaited, the settings
    // file shown, other files only counted; each step reported before its task runs.
    void executar()
    {
        // Against 4.0.2, the tasks 4.0.3 and 4.1 are newer and run, "*" lines always run, and
        // 4.0.1 velho.sql is older and is skipped. The task line keeps its backslash, while the
        // file is stored as scripts/002.sql.
        const QString Manifesto = QStringLiteral(
            "#4.0.0#\n4.0.3 001.sql\n* scripts\\002.sql\n4.1 atualiza.exe\n* ajuste.config\n"
            "* leia-me.txt\n4.0.1 velho.sql\n");
        const TAtualizacao::TPacoteAberto Aberto = *TAtualizacao::Abrir(
            Pacote(
                {{"manifesto.txt", Manifesto.toUtf8()},
                 {"001.sql", "CREATE TABLE produto (id INT PRIMARY KEY);\n"},
                 {"scripts/002.sql", "ALTER TABLE produto ADD COLUMN preco DECIMAL(10,2);\n"},
                 {"velho.sql", "CREATE TABLE velho (id INT);\n"},
                 // Writes only after a pause: there at the next step only if it was awaited.
                 {"atualiza.exe", "#!/bin/sh\nsleep 0.5\npwd > \"$(dirname \"$0\")/pasta.txt\"\n"},
                 {"ajuste.config", "servidor=localhost\n"},
                 {"leia-me.txt", "Leia-me\n"}}),
            fBanco->Login(fBD), fPerguntas);
        // The expected tasks are the manifest's lines in order, with velho.sql left out.
        const QStringList Tarefas{"001.sql", "scripts\\002.sql", "atualiza.exe", "ajuste.config",
                                  "leia-me.txt"};
        QCOMPARE(Aberto.Tarefas, Tarefas);

        QString ColunasAntes;
        QByteArray PastaAntes;
        // Each step text arrives before its task runs. At 002.sql's step, 001.sql has made produto
        // but the column has not been added yet. At ajuste.config's step, pasta.txt exists only if
        // the program was awaited.
        fRelato.Interromper = [&](const QString &Texto) {
            if (Texto.endsWith(QStringLiteral("002.sql")))
                ColunasAntes = Colunas(QStringLiteral("produto"));
            else if (Texto.endsWith(QStringLiteral("ajuste.config")))
                PastaAntes = TesteLer(PastaDaExecucao() + QStringLiteral("pasta.txt"));
        };
        QString PassoNoVisor, Config;
        // Runs while the settings file is shown. It records the current step and checks that the
        // file is still on disk, with its packed content, in this run's folder.
        fPerguntas.AoMostrar = [&](const QString &) {
            PassoNoVisor = fRelato.Etapas.last();
            Config = PastaDaExecucao() + QStringLiteral("ajuste.config");
            QCOMPARE(TesteLer(Config), QByteArray("servidor=localhost\n"));
        };
        // TesteErro gives an empty text when the call raised nothing.
        QCOMPARE(TesteErro([&] {
                     TAtualizacao::Executar(Aberto, Aberto.Tarefas, fBanco->Login(fBD), fPerguntas,
                                            fRelato);
                 }),
                 QString());

        // leia-me.txt gets a step of its own even though it is only counted.
        QCOMPARE(fRelato.Etapas, Passos(Tarefas));
        QCOMPARE(ColunasAntes, QStringLiteral("id"));
        QCOMPARE(Colunas(QStringLiteral("produto")), QStringLiteral("id,preco"));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("velho"), fBD));
        // Run from the program's folder, and finished before the next task.
        QCOMPARE(PastaAntes.trimmed(), QFile::encodeName(QCoreApplication::applicationDirPath()));
        // Only the settings file is shown; leia-me.txt is not.
        QCOMPARE(fPerguntas.ArquivosMostrados, QStringList{Config});
        // The viewer opened during ajuste.config's own step, not after it.
        QCOMPARE(PassoNoVisor, Passos({QStringLiteral("ajuste.config")}).constFirst());
        // A successful run leaves nothing unpacked.
        QCOMPARE(Desempacotados(), QStringList());
    }

    // The first failing task ends the run; its step was counted, the tasks after it never run.
    void executarFalhas_data()
    {
        // Falha is the middle task. erro.sql has a SQL syntax error, falha.exe exits with 3, and
        // falta.exe is named in the manifest but never packed.
        QTest::addColumn<QString>("Falha");
        QTest::addColumn<QString>("Mensagem");
        QTest::newRow("sql com erro") << "erro.sql"
                                      << "ERROR 1064";
        QTest::newRow("exe com codigo 3")
            << "falha.exe"
            << "A atualização falha.exe terminou com o código de saída 3";
        QTest::newRow("exe que falta") << "falta.exe"
                                       << "O arquivo da tarefa \"falta.exe\" não está no pacote";
    }
    void executarFalhas()
    {
        QFETCH(QString, Falha);
        QFETCH(QString, Mensagem);
        // The manifest has no header, so all three lines are tasks whatever the installed version.
        const QString Erro = Rodar({{"manifesto.txt", "um.sql\n" + Falha.toUtf8() + "\ntres.sql\n"},
                                    {"um.sql", "CREATE TABLE um (id INT);\n"},
                                    {"erro.sql", "CREATE TABLE dois (id INT;\n"},
                                    {"tres.sql", "CREATE TABLE tres (id INT);\n"},
                                    {"falha.exe", "#!/bin/sh\nexit 3\n"}});
        QVERIFY2(Erro.contains(Mensagem), qPrintable(Erro));
        // The failing task's step was reported, and tres.sql never got one.
        QCOMPARE(fRelato.Etapas, Passos({QStringLiteral("um.sql"), Falha}));
        // Work done by tasks before the failure stays in the database.
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("um"), fBD));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("tres"), fBD));
        QCOMPARE(Desempacotados(), QStringList());
    }

    // A stop asked for at the viewer, as a step begins or while a program or a script runs:
    // the running task is not cut short (half an installer or half a script is worse than
    // waiting), and no task runs after it.
    void parar_data()
    {
        // Onde: "visor" stops from inside the viewer, "passo" stops when the step is reported, and
        // "durante" stops 200 ms into the task. Tarefa is the second task, between um.sql and
        // tres.sql.
        QTest::addColumn<QString>("Onde");
        QTest::addColumn<QString>("Tarefa"); // the second task
        QTest::newRow("no visor") << "visor"
                                  << "ajuste.config";
        QTest::newRow("no passo") << "passo"
                                  << "ajuste.config";
        QTest::newRow("durante o programa") << "durante"
                                            << "longo.exe";
        QTest::newRow("durante o script") << "durante"
                                          << "longo.sql";
    }
    void parar()
    {
        QFETCH(QString, Onde);
        QFETCH(QString, Tarefa);
        // Named after the data row, so one row's marker is never seen by another row.
        const QString Marca = fPasta.filePath(QStringLiteral("marca-") + QTest::currentDataTag());
        if (Onde == QLatin1String("visor"))
            fPerguntas.AoMostrar = [](const QString &) { TEstado::CancelamentoPedir(); };
        else
            fRelato.Interromper = [&](const QString &Texto) {
                // Only the second task's step triggers the stop.
                if (!Texto.endsWith(Tarefa))
                    return;
                if (Onde == QLatin1String("passo"))
                    TEstado::CancelamentoPedir();
                else // once the task is surely running
                    QTimer::singleShot(200, [] { TEstado::CancelamentoPedir(); });
            };
        const QString Erro =
            Rodar({{"manifesto.txt", "um.sql\n" + Tarefa.toUtf8() + "\ntres.sql\n"},
                   {"um.sql", "CREATE TABLE um (id INT);\n"},
                   {"ajuste.config", "a=b\n"},
                   {"longo.exe", "#!/bin/sh\nsleep 1\ntouch '" + QFile::encodeName(Marca) + "'\n"},
                   {"longo.sql", "DO SLEEP(1);\nCREATE TABLE dois (id INT);\n"},
                   {"tres.sql", "CREATE TABLE tres (id INT);\n"}});
        // TesteErro reports a cancellation as "<cancelado>", not as an error text.
        QCOMPARE(Erro, QStringLiteral("<cancelado>"));
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("um"), fBD));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("tres"), fBD));
        // The viewer opens only in the "visor" row; in the "passo" row the stop comes before
        // ajuste.config would be shown.
        QCOMPARE(fPerguntas.ArquivosMostrados.size(), Onde == QLatin1String("visor") ? 1 : 0);
        // The task that was running when the stop came ran to its end.
        if (Tarefa == QLatin1String("longo.exe"))
            QVERIFY(QFile::exists(Marca));
        if (Tarefa == QLatin1String("longo.sql"))
            QVERIFY(fBanco->TabelaExiste(QStringLiteral("dois"), fBD));
        QCOMPARE(Desempacotados(), QStringList());
    }

    // Program tasks run by a real program built for this system (a Windows .exe under Wine), by
    // its full path from the program's folder, one after another, each awaited; the first that
    // ends with a non-zero status stops the run, named with its status. No script: no database.
    void executarPrograma_data()
    {
        QTest::addColumn<QStringList>("Tarefas");
        QTest::addColumn<int>("Executadas");
        QTest::addColumn<QString>("Mensagem"); // empty: all ran
        QTest::newRow("todas") << QStringList{"atualiza.exe", "bin\\instala.exe"} << 2 << QString();
        QTest::newRow("codigo 3") << QStringList{"atualiza.exe", "falha3.exe", "bin\\instala.exe"}
                                  << 2
                                  << "A tarefa \"falha3.exe\" da atualização falhou. A tarefa "
                                     "seguinte não foi executada.\n\nA atualização falha3.exe "
                                     "terminou com o código de saída 3";
        QTest::newRow("codigo 255 no fim")
            << QStringList{"bin\\falha255.exe"} << 1
            << "A tarefa \"bin\\falha255.exe\" da atualização falhou.\n\nA atualização "
               "bin\\falha255.exe terminou com o código de saída 255";
    }
    void executarPrograma()
    {
        QFETCH(QStringList, Tarefas);
        QFETCH(int, Executadas);
        QFETCH(QString, Mensagem);
        // Every task's file is a copy of the program at ORVA_TAREFA. The checks below expect each
        // copy to append "<its file name> <working folder>" to the file named by
        // ORVA_TAREFA_MARCA.
        const QByteArray Programa = TesteLer(QStringLiteral(ORVA_TAREFA));
        TPacoteConteudo Conteudo{{"manifesto.txt", Tarefas.join(QLatin1Char('\n')).toUtf8()}};
        // Archive paths use "/", while the manifest keeps the "\" the runner has to translate.
        for (QString Tarefa : Tarefas)
            Conteudo << qMakePair(Tarefa.replace(QLatin1Char('\\'), QLatin1Char('/')), Programa);
        const QString Marca = fPasta.filePath(QStringLiteral("marca-") + QTest::currentDataTag());
        qputenv("ORVA_TAREFA_MARCA", QFile::encodeName(QDir::toNativeSeparators(Marca)));
        // The guard clears the variable on every exit, a failed QVERIFY included.
        const auto Limpar = qScopeGuard([] { qunsetenv("ORVA_TAREFA_MARCA"); });

        // Opened as an unsigned package is, without the version query.
        TAtualizacao::TPacoteAberto Aberto;
        // Versao stays empty, because no database is queried.
        Aberto.Arquivo = Pacote(Conteudo);
        Aberto.Tarefas = Tarefas;
        {
            // Pasta lives only inside this block, and the final check expects no package folder to
            // remain once Executar has run.
            const TPastaPacote Pasta;
            const QString Destino = Pasta.Caminho(QStringLiteral("pacote")) + QLatin1Char('/');
            // The empty third argument is passed as is; an unsigned package must come back with
            // Assinado false.
            QVERIFY(!TAtualizacao::Desempacotar(Aberto.Arquivo, Destino, {}).Assinado);
            // Records every file and its hash, as Abrir would, so that Executar holds the run to
            // this list.
            Aberto.Lista = TAssinatura::ListaMontar(Destino);
        }
        // As each step begins, the tasks before it have ended and left their mark.
        QList<int> Antes;
        // Counts the marker's lines at each step. The expected 0, 1, 2 show that each program had
        // finished before the next step began.
        fRelato.Interromper = [&](const QString &Texto) {
            if (Texto.startsWith(QStringLiteral("Executando a atualização ")))
                Antes << (QFileInfo::exists(Marca) ? int(TesteLer(Marca).count('\n')) : 0);
        };
        // Every login field is empty: program tasks must not touch the database.
        const TBDUsuario SemBanco({}, {}, {}, {}, {}, {});
        const QString Erro = TesteErro(
            [&] { TAtualizacao::Executar(Aberto, Tarefas, SemBanco, fPerguntas, fRelato); });
        QCOMPARE(Erro, Mensagem);

        QStringList Esperado, Passos;
        // Builds one marker line per program that ran: only the file name, so "bin\instala.exe"
        // gives "instala.exe", then a space and the native application folder.
        for (int i = 0; i < Executadas; ++i) {
            Esperado << QFileInfo(
                            QString(Tarefas.at(i)).replace(QLatin1Char('\\'), QLatin1Char('/')))
                                .fileName() +
                            QLatin1Char(' ') +
                            QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
            Passos << QStringLiteral("Executando a atualização ") + Tarefas.at(i);
        }
        QCOMPARE(
            QString::fromLocal8Bit(TesteLer(Marca)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            Esperado);
        QCOMPARE(fRelato.Etapas, Passos);
        // The expected counts are 0 up to Executadas - 1.
        QList<int> Ordem;
        for (int i = 0; i < Executadas; ++i)
            Ordem << i;
        QCOMPARE(Antes, Ordem);
        QCOMPARE(Desempacotados(), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_UAtualizacao)
#include "tst_UAtualizacao.moc"
