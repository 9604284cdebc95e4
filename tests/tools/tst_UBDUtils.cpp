/*
 * Exercises TBDUtils against a MariaDB test server. initTestCase seeds a source database from
 * Semente when the client programs are present; the tests then dump it, restore it into a fresh
 * database and compare table checksums and stored objects, while TVigiaProcessos records every
 * client command line to check for leaked passwords. Other cases put fake shell programs alone on
 * PATH, through Falso and TCaminho, to drive failures, missing tools and cancellation. One case
 * mounts a small disk under a temporary HOME to fill it during the dump. fServidor, fOrigem and
 * fPasta are set up once and shared by every case.
 */
#include "TVigiaProcessos.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UConfiguracao.h"
#include "UDiscoTeste.h"
#include "UErro.h"
#include "UEstado.h"
#include "UMariaDBTeste.h"
#include "UNomeArquivo.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A database with what a customer's has: accents, NULLs, thousands of rows, a procedure,
// a function, a trigger and an event.
const char *const Semente = R"SQL(
CREATE TABLE clientes (
  id INT PRIMARY KEY AUTO_INCREMENT,
  nome VARCHAR(80) NOT NULL,
  cidade VARCHAR(60) NULL,
  saldo DECIMAL(12,2) NULL,
  nascimento DATE NULL
) ENGINE=InnoDB;
INSERT INTO clientes (nome, cidade, saldo, nascimento) VALUES
  ('João da Conceição', 'São Paulo', 1500.75, '1980-02-29'),
  ('Ângela Müller', NULL, NULL, NULL),
  ('Zé "Aspas" O''Brien \\ barra', 'Florianópolis', -3.10, '2001-12-31'),
  ('Ação ÇÃÕ ñ 😀', 'Maceió', 0, NULL);
CREATE TABLE pedidos (
  id INT PRIMARY KEY,
  cliente_id INT NULL,
  descricao TEXT NULL,
  valor DOUBLE NULL,
  criado DATETIME NOT NULL,
  KEY (cliente_id)
) ENGINE=InnoDB;
INSERT INTO pedidos
  SELECT seq, IF(seq % 7 = 0, NULL, 1 + seq % 4),
         IF(seq % 11 = 0, NULL, CONCAT('Pedido nº ', seq, ' – açúcar')),
         IF(seq % 13 = 0, NULL, seq * 1.25), '2024-03-15 14:05:09' + INTERVAL seq MINUTE
  FROM seq_1_to_5000;
CREATE TABLE registro (id INT AUTO_INCREMENT PRIMARY KEY, texto VARCHAR(100)) ENGINE=MyISAM;
INSERT INTO registro (texto) VALUES ('início');
CREATE TRIGGER pedidos_ai AFTER INSERT ON pedidos FOR EACH ROW
  INSERT INTO registro (texto) VALUES (CONCAT('pedido ', NEW.id));
DELIMITER //
CREATE PROCEDURE total_cliente(IN c INT, OUT t DOUBLE)
BEGIN
  SELECT SUM(valor) INTO t FROM pedidos WHERE cliente_id = c; -- soma é útil
END //
CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2 //
DELIMITER ;
CREATE EVENT limpeza ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE
  DO DELETE FROM registro WHERE id < 0;
)SQL";

// Reads the whole file as UTF-8. It is used to inspect dumps and the path that the fake tool
// records.
QString Ler(const QString &Nome)
{
    QFile Arquivo(Nome);
    Arquivo.open(QIODevice::ReadOnly);
    return QString::fromUtf8(Arquivo.readAll());
}

// A failing QVERIFY here returns only from this helper, but the test is still marked as failed.
void Gravar(const QString &Nome, const QByteArray &Dados, bool Executavel = false)
{
    QFile Arquivo(Nome);
    QVERIFY(Arquivo.open(QIODevice::WriteOnly));
    Arquivo.write(Dados);
    Arquivo.close();
    // Adds the owner execute bit so that a script starting with a shebang can be launched from
    // PATH.
    if (Executavel)
        QFile::setPermissions(Nome, QFile::permissions(Nome) | QFileDevice::ExeOwner);
}

// The message for a program found nowhere, with what to do about it.
QString Ausente(const char *Exe)
{
    // The tests compare error messages with endsWith against this exact text, so it must match
    // TBDUtils word for word. %2 is the configuration file shown with native separators.
    return QStringLiteral("Não foi possível localizar o %1. Instale o cliente do MySQL ou do "
                          "MariaDB, ou informe a pasta que contém o mysqldump.exe e o mysql.exe "
                          "na chave MySQLPasta da seção [OrvaSuporte] do arquivo %2.")
        .arg(QLatin1String(Exe), QDir::toNativeSeparators(TConfiguracao::Arquivo()));
}

// Sets PATH for one test and puts it back.
class TCaminho
{
public:
    // Keeps the old PATH and puts it back in the destructor, so it is restored even when a QVERIFY
    // returns early or an exception leaves the test.
    explicit TCaminho(const QString &Novo) : fAntigo(qgetenv("PATH"))
    {
        // Replaces PATH entirely rather than prepending. Only the given folder is searched, so an
        // empty folder makes every tool unfindable.
        qputenv("PATH", Novo.toLocal8Bit());
    }
    ~TCaminho() { qputenv("PATH", fAntigo); }

private:
    QByteArray fAntigo;
};

} // namespace

// Each private slot is one test. Slots whose names end in _data supply rows to the slot of the
// same name without the suffix.
class tst_UBDUtils : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase even when the client programs are missing, because the fake-tool
    // cases still need Login.
    std::unique_ptr<TMariaDBTeste> fServidor;
    // The database name returned by BancoCriar. It stays empty when the clients are absent, and
    // cleanupTestCase then skips the removal.
    QString fOrigem;
    // Holds the scripts and fake programs and is deleted with the test object.
    QTemporaryDir fPasta;

    QString Script(const QString &Nome, const QString &Sql)
    {
        // Writing a script with a name already used overwrites the earlier file.
        const QString Arquivo = fPasta.filePath(Nome);
        Gravar(Arquivo, Sql.toUtf8());
        return Arquivo;
    }

    // A fake program first on PATH, to show how a tool's failure is handled.
    QString Falso(const QString &Nome, const QString &Corpo)
    {
        // Each fake gets its own "falso-<name>" folder, so a PATH set to that folder exposes only
        // that one program.
        const QString Pasta = fPasta.filePath(QStringLiteral("falso-") + Nome);
        QDir().mkpath(Pasta);
        Gravar(Pasta + QLatin1Char('/') + Nome, ("#!/bin/sh\n" + Corpo + "\n").toUtf8(), true);
        return Pasta;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        // Test mode also changes where QStandardPaths places other locations for this whole
        // process.
        QStandardPaths::setTestModeEnabled(true); // dumps go to a folder of its own
        fServidor = std::make_unique<TMariaDBTeste>();
        // The seed needs the MySQL client; without it only the cases that need no server run.
        if (!BDProgramasAusentes().isEmpty())
            return;
        // Every later case uses the returned name rather than "origem".
        fOrigem = fServidor->BancoCriar(QStringLiteral("origem"));
        fServidor->AdminExecutar(QString::fromUtf8(Semente), fOrigem);
    }

    void cleanupTestCase()
    {
        // fServidor is checked first because initTestCase may have failed before creating it.
        if (fServidor && !fOrigem.isEmpty())
            fServidor->BancoRemover(fOrigem);
    }

    // The expected names are lower-cased, with spaces turned into "_" and the time written as
    // yyyy-MM-dd_hh-mm-ss. For example, "A&B: Ltda." gives "a&b__ltda.": the colon and the space
    // each become "_", while "&" and "." are kept.
    void DumpNomeMontar_data()
    {
        QTest::addColumn<QString>("Empresa");
        QTest::addColumn<QString>("Esperado");
        QTest::newRow("exemplo") << "Minha Empresa"
                                 << "backup_minha_empresa_2024-03-15_14-05-09.sql";
        QTest::newRow("ltda") << "Minha Empresa Ltda"
                              << "backup_minha_empresa_ltda_2024-03-15_14-05-09.sql";
        QTest::newRow("vazia") << ""
                               << "backup__2024-03-15_14-05-09.sql";
        QTest::newRow("acentos") << "ÁGUA Ótica"
                                 << "backup_água_ótica_2024-03-15_14-05-09.sql";
        // Characters no file name may hold on Windows or Linux become "_".
        QTest::newRow("barra") << "Comércio S/A"
                               << "backup_comércio_s_a_2024-03-15_14-05-09.sql";
        // Two underscores in a row come from the colon and the space that follows it.
        QTest::newRow("dois pontos") << "A&B: Ltda."
                                     << "backup_a&b__ltda._2024-03-15_14-05-09.sql";
        QTest::newRow("curingas") << "Pão*?"
                                  << "backup_pão___2024-03-15_14-05-09.sql";
        QTest::newRow("demais") << "a\\b<c>d|e\"f\tg"
                                << "backup_a_b_c_d_e_f_g_2024-03-15_14-05-09.sql";
    }

    // A fixed QDateTime makes the name deterministic. TNomeArquivo::Valido then confirms the
    // result is usable as a file name.
    void DumpNomeMontar()
    {
        QFETCH(QString, Empresa);
        const QString Nome =
            TBDUtils::DumpNomeMontar(Empresa, QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)));
        QTEST(Nome, "Esperado");
        QVERIFY(TNomeArquivo::Valido(Nome));
    }

    // The dump restores into a fresh database with the same data and the same objects, and no
    // client ever shows the password in its arguments.
    void DumpRestaura()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // Created before any client runs so that it records each process started during this test.
        TVigiaProcessos Vigia;
        TBDUtils Utils(fServidor->Login(fOrigem, QStringLiteral("Minha Empresa")));
        // Starts at -1 so the check below also passes if the callback is never called.
        qint64 UltimoTamanho = -1;
        Utils.DumpCriar([&](qint64 Bytes) { UltimoTamanho = Bytes; });
        const QString Dump = Utils.DumpNome();
        const QFileInfo Info(Dump);
        QVERIFY(Info.isFile());
        // In the user's private folder, which nobody else can read.
        QCOMPARE(Info.absolutePath(), TBDUtils::DumpPasta());
        // 0x0077 covers every group and other bit in QFileDevice::Permission, so the folder must
        // grant nothing to anyone but the owner.
        QCOMPARE(QFileInfo(TBDUtils::DumpPasta()).permissions() & 0x0077,
                 QFileDevice::Permissions());
        QVERIFY2(QRegularExpression(
                     QStringLiteral(
                         "^backup_minha_empresa_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.sql$"))
                     .match(Info.fileName())
                     .hasMatch(),
                 qPrintable(Info.fileName()));
        // The User bits are masked out because Qt sets them according to the current user. The
        // Owner bits must be exactly read and write.
        QCOMPARE(QFile::permissions(Dump) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(UltimoTamanho <= Info.size());
        const QString Texto = Ler(Dump);
        // Confirms the accented seed data passed through the dump as UTF-8.
        QVERIFY(Texto.contains(QStringLiteral("João da Conceição")));

        const QString Destino = fServidor->BancoCriar(QStringLiteral("restaura"));
        // Restores the dump through the client into the second database.
        TBDUtils(fServidor->Login(Destino)).ExecutarArquivo(Dump);
        // A query through the client too, so every client is watched.
        QCOMPARE(TBDUtils(fServidor->Login(Destino))
                     .ExecutarConsulta(QStringLiteral("SELECT COUNT(*) AS n FROM pedidos")),
                 QStringLiteral("n\n5000\n"));

        const auto Origem = fServidor->Checksums(fOrigem);
        // These are the three tables that Semente creates.
        QCOMPARE(Origem.keys(), QStringList({"clientes", "pedidos", "registro"}));
        QCOMPARE(fServidor->Checksums(Destino), Origem);
        const QStringList Objetos = fServidor->Objetos(fOrigem);
        // Four objects: the trigger, the procedure, the function and the event from Semente.
        QCOMPARE(Objetos.size(), 4);
        QCOMPARE(fServidor->Objetos(Destino), Objetos);
        fServidor->BancoRemover(Destino);
        QFile::remove(Dump);

        const QStringList Vistos = Vigia.Vistos();
        // Either tool name is accepted, whichever one the client install provides.
        QVERIFY2(!Vistos.filter(QStringLiteral("mysqldump")).isEmpty() ||
                     !Vistos.filter(QStringLiteral("mariadb-dump")).isEmpty(),
                 qPrintable(Vistos.join('\n')));
        for (const QString &Linha : Vistos) {
            // No command line may contain the server's password or the "Or#va" string.
            QVERIFY2(!Linha.contains(fServidor->Senha()) &&
                         !Linha.contains(QStringLiteral("Or#va")),
                     qPrintable(Linha));
            // The option file is gone once the run ends.
            const auto Achado =
                QRegularExpression(QStringLiteral("--defaults-extra-file=(\\S+)")).match(Linha);
            // Any option file passed on the command line must be gone once the run has finished.
            if (Achado.hasMatch())
                QVERIFY(!QFile::exists(Achado.captured(1)));
        }
        // Every option file that was observed was created readable and writable by its owner only.
        for (const uint Modo : Vigia.ModosOpcoes())
            QCOMPARE(Modo, 0600u);
    }

    void DumpFalha_data()
    {
        QTest::addColumn<QString>("BD");
        QTest::addColumn<QString>("Senha");
        QTest::addColumn<QString>("Esperado");
        // An empty BD or Senha in a row means the real database or the real password is used.
        QTest::newRow("senha errada") << ""
                                      << "errada"
                                      << "Access denied";
        QTest::newRow("banco ausente") << "orva_nao_existe"
                                       << ""
                                       << "Unknown database";
        // Taken as a name, never as the switch.
        QTest::newRow("banco parece opcao") << "--help"
                                            << ""
                                            << "'--help'";
    }

    void DumpFalha()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        QFETCH(QString, BD);
        QFETCH(QString, Senha);
        QFETCH(QString, Esperado);
        const TMariaDBTeste &S = *fServidor;
        // Builds a login directly so that only the database or the password differs from the
        // working one.
        TBDUtils Utils(TBDUsuario(QStringLiteral("Falha"), BD.isEmpty() ? fOrigem : BD, S.Host(),
                                  S.Porta(), S.Usuario(), Senha.isEmpty() ? S.Senha() : Senha));
        try {
            Utils.DumpCriar();
            QFAIL("sem erro");
        } catch (const EOrvaErro &E) {
            QVERIFY2(E.Mensagem().contains(Esperado), qPrintable(E.Mensagem()));
            // The error text must never echo the password.
            QVERIFY(!E.Mensagem().contains(S.Senha()));
        }
        // DumpNome is set before the tool runs, so it still exists after a failure; the company
        // "Falha" yields the "backup_falha_" prefix.
        QVERIFY(Utils.DumpNome().contains(QStringLiteral("backup_falha_")));
        // No partial dump file may be left behind after the failure.
        QVERIFY(!QFile::exists(Utils.DumpNome()));
    }

    void DumpProgramas_data()
    {
        QTest::addColumn<QString>("Programa");
        QTest::addColumn<QString>("Corpo");
        QTest::addColumn<QString>("Esperado");
        // No program at all: the empty folder makes the lookup fail with the Ausente text.
        QTest::newRow("sem mysqldump") << ""
                                       << "" << Ausente("mysqldump.exe");
        // Only mariadb-dump exists, as a wrapper around the real one, so the dump must succeed.
        QTest::newRow("so mariadb-dump") << "mariadb-dump"
                                         << "exec /usr/bin/mariadb-dump \"$@\""
                                         << "";
        // A nonzero exit with no output must still fail and report the exit code.
        QTest::newRow("codigo sem texto") << "mysqldump"
                                          << "exit 2"
                                          << "terminou com o código de saída 2";
        // Text written to stderr fails the dump even with exit code 0, and that text becomes the
        // end of the message.
        QTest::newRow("so aviso") << "mysqldump"
                                  << "echo 'Warning: algo' >&2"
                                  << "Warning: algo\n";
    }

    void DumpProgramas()
    {
        QFETCH(QString, Programa);
        QFETCH(QString, Corpo);
        QFETCH(QString, Esperado);
#ifdef Q_OS_WIN
        if (!Programa.isEmpty())
            QSKIP("os programas falsos deste teste são scripts de shell");
#endif
        // Programa empty means the "vazia" folder, which holds nothing.
        const QString Pasta =
            Programa.isEmpty() ? fPasta.filePath(QStringLiteral("vazia")) : Falso(Programa, Corpo);
        // Harmless when Falso has already made the folder.
        QDir().mkpath(Pasta);
        TCaminho Caminho(Pasta);
        TBDUtils Utils(fServidor->Login(fOrigem));
        try {
            Utils.DumpCriar();
            // Reaching this line is correct only for rows that expect success.
            QVERIFY2(Esperado.isEmpty(), "sem erro");
            QVERIFY(Ler(Utils.DumpNome()).contains(QStringLiteral("CREATE TABLE `pedidos`")));
            QFile::remove(Utils.DumpNome());
        } catch (const EOrvaErro &E) {
            QVERIFY2(!Esperado.isEmpty(), qPrintable(E.Mensagem()));
            QVERIFY2(E.Mensagem().endsWith(Esperado), qPrintable(E.Mensagem()));
            QVERIFY(!QFile::exists(Utils.DumpNome()));
        }
    }

    // The private folder's disk fills during the dump (a real small file system mounted where
    // HOME puts it): said in Portuguese, the partial dump removed, its room given back.
    void DumpDiscoCheio()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        QTemporaryDir Casa;
        const QByteArray Antiga = qgetenv("HOME");
        // Moves HOME so that DumpPasta resolves inside Casa, where the small disk can be mounted.
        qputenv("HOME", QFile::encodeName(Casa.path()));
        // Restores HOME even when QSKIP or a failing check returns early.
        const auto Voltar = qScopeGuard([&] { qputenv("HOME", Antiga); });
        const QString Pasta = TBDUtils::DumpPasta();
        TDiscoTeste Disco(Pasta, 2);
        if (!Disco.Montado())
            QSKIP("não foi possível montar um tmpfs (é preciso ser root)");
        // Less room than the dump needs (about 400 KB), more than the option file.
        const qint64 Sobra = 128 * 1024;
        // Fills the disk until only Sobra, 128 KB, is left free, so the dump runs out of room part
        // of the way through.
        Gravar(Pasta + QStringLiteral("/ocupado.bin"),
               QByteArray(QStorageInfo(Pasta).bytesAvailable() - Sobra, 'o'));
        TBDUtils Utils(fServidor->Login(fOrigem));
        try {
            Utils.DumpCriar();
            QFAIL("dump num disco cheio");
        } catch (const EOrvaErro &E) {
            QCOMPARE(E.Causa(), TCausa::DiscoCheio);
            QVERIFY2(E.Mensagem().startsWith(QStringLiteral("O disco da pasta %1 ficou cheio "
                                                            "durante o dump do banco %2: o dump "
                                                            "parcial foi apagado.")
                                                 .arg(Pasta, fOrigem)),
                     qPrintable(E.Mensagem()));
        }
        // Hidden files and subfolders are listed too. Only the filler and ".trava" files may
        // remain.
        QDirIterator Sobras(Pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (Sobras.hasNext()) {
            const QString Nome = Sobras.next();
            QVERIFY2(Nome.endsWith(QStringLiteral("ocupado.bin")) ||
                         Nome.endsWith(QStringLiteral(".trava")),
                     qPrintable(Nome));
        }
        // At least 112 KB must be free again (128 KB minus 16 KB of slack), which shows the
        // partial dump's space was returned.
        QVERIFY(QStorageInfo(Pasta).bytesAvailable() >= Sobra - 16 * 1024);
    }

    // Cancelling stops the tool at its next report and leaves no dump behind.
    void DumpCancelado()
    {
#ifdef Q_OS_WIN
        QSKIP("os programas falsos deste teste são scripts de shell");
#endif
        const QString Registro = fPasta.filePath(QStringLiteral("resultado.txt"));
        // The fake mysqldump finds its --result-file argument, records that path in Registro,
        // writes "parte" into it and then sleeps for 5 seconds.
        TCaminho Caminho(
            Falso(QStringLiteral("mysqldump"),
                  QStringLiteral("for a; do case $a in --result-file=*) f=${a#*=};; esac; done\n"
                                 "echo \"$f\" > '%1'; echo parte > \"$f\"; /bin/sleep 5")
                      .arg(Registro)));
        TBDUtils Utils(fServidor->Login(fOrigem));
        qint64 Visto = -1;
        QElapsedTimer Relogio;
        Relogio.start();
        // The callback throws at the first report of a positive size.
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado, Utils.DumpCriar([&](qint64 Bytes) {
            Visto = Bytes;
            if (Bytes > 0)
                throw EOrvaCancelado();
        }));
        // Under 3 seconds shows the sleeping tool was killed rather than waited for.
        QVERIFY(Relogio.elapsed() < 3000);
        // 6 bytes: the five letters of "parte" plus the newline that echo adds.
        QCOMPARE(Visto, 6);
        QVERIFY(!QFile::exists(Utils.DumpNome()));
        // The half-made temporary file is removed too.
        const QString Temporario = Ler(Registro).trimmed();
        QVERIFY(!Temporario.isEmpty());
        QVERIFY(!QFile::exists(Temporario));
    }

    void Scripts()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        const QString Banco = fServidor->BancoCriar(QStringLiteral("script"));
        TBDUtils Utils(fServidor->Login(Banco));
        // Success prints nothing.
        Utils.ExecutarArquivo(
            Script(QStringLiteral("ok.sql"),
                   QStringLiteral("CREATE TABLE t (id INT, nome VARCHAR(20));\n"
                                  "INSERT INTO t VALUES (1, 'ação'), (2, NULL);\n")));
        // Query output is tab-separated, and NULL is printed as the word NULL.
        QCOMPARE(Utils.ExecutarConsulta(QStringLiteral("SELECT id, nome FROM t ORDER BY id")),
                 QStringLiteral("id\tnome\n1\tação\n2\tNULL\n"));
        try {
            Utils.ExecutarArquivo(
                Script(QStringLiteral("erro.sql"),
                       QStringLiteral("INSERT INTO t VALUES (3, 'x');\nSELEC 1;\n")));
            QFAIL("sem erro");
        } catch (const EOrvaErro &E) {
            // 1064 comes from "SELEC" on the script's second line.
            QVERIFY2(E.Mensagem().contains(QStringLiteral("ERROR 1064")) &&
                         E.Mensagem().contains(QStringLiteral("at line 2")),
                     qPrintable(E.Mensagem()));
        }
        try {
            Utils.ExecutarConsulta(QStringLiteral("SELECT * FROM nao_existe"));
            QFAIL("sem erro");
        } catch (const EOrvaErro &E) {
            // 1146 means the table does not exist.
            QVERIFY2(E.Mensagem().contains(QStringLiteral("ERROR 1146")), qPrintable(E.Mensagem()));
        }
        // A script that prints is a failure too, and the text is the message.
        QVERIFY_THROWS_EXCEPTION(EOrvaErro,
                                 Utils.ExecutarArquivo(Script(QStringLiteral("select.sql"),
                                                              QStringLiteral("SELECT 1;\n"))));
        fServidor->BancoRemover(Banco);
    }

    // A query is killed by a stop; a script runs to its end and the caller stops after it.
    void Parar()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        const QString Banco = fServidor->BancoCriar(QStringLiteral("parar"));
        TBDUtils Utils(fServidor->Login(Banco));
        // Clears any stop request left over from an earlier test.
        TEstado::Redefinir();
        // The timer fires only if the client's wait serves events, and this test relies on that.
        QTimer::singleShot(300, [] { TEstado::CancelamentoPedir(); });
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado,
                                 Utils.ExecutarConsulta(QStringLiteral("SELECT SLEEP(5)")));
        TEstado::Redefinir();

        QTimer::singleShot(300, [] { TEstado::CancelamentoPedir(); });
        // The stop arrives while DO SLEEP(1) runs, yet the script must continue to its end.
        Utils.ExecutarArquivo(
            Script(QStringLiteral("lento.sql"),
                   QStringLiteral("DO SLEEP(1);\nCREATE TABLE depois (id INT);\n")));
        // The stop request is still set after the script, so the caller can act on it.
        QVERIFY(TEstado::CancelamentoPedido());
        TEstado::Redefinir();
        // The "depois" table shows that the statement after the sleep ran.
        QCOMPARE(Utils.ExecutarConsulta(QStringLiteral("SHOW TABLES")),
                 QStringLiteral("Tables_in_%1\ndepois\n").arg(Banco));
        fServidor->BancoRemover(Banco);
    }

    void ClienteFalso_data()
    {
        QTest::addColumn<QString>("Corpo");
        QTest::addColumn<QString>("Esperado");
        // The fake reads its input before exiting, and the message must report exit code 1.
        QTest::newRow("codigo sem texto") << "/bin/cat > /dev/null; exit 1"
                                          << "terminou com o código de saída 1";
        QTest::newRow("sem cliente") << "" << Ausente("mysql.exe");
        // The server's or the client's disk full, in the client's words.
        QTest::newRow("disco cheio")
            << "/bin/cat > /dev/null; echo 'ERROR 3 (HY000) at line 1: Error writing file "
               "./t.MAD (Errcode: 28 \"No space left on device\")' >&2; exit 1"
            << "O disco ficou cheio e o programa mysql parou.\nERROR 3 (HY000) at line 1: Error "
               "writing file ./t.MAD (Errcode: 28 \"No space left on device\")\n";
    }

    void ClienteFalso()
    {
        QFETCH(QString, Corpo);
        QFETCH(QString, Esperado);
#ifdef Q_OS_WIN
        if (!Corpo.isEmpty())
            QSKIP("os programas falsos deste teste são scripts de shell");
#endif
        const QString Pasta = Corpo.isEmpty() ? fPasta.filePath(QStringLiteral("vazia"))
                                              : Falso(QStringLiteral("mysql"), Corpo);
        QDir().mkpath(Pasta);
        TCaminho Caminho(Pasta);
        // A login with no database, since the fake never connects to a server.
        TBDUtils Utils(fServidor->Login());
        try {
            Utils.ExecutarArquivo(Script(QStringLiteral("nada.sql"), QStringLiteral("DO 1;\n")));
            QFAIL("sem erro");
        } catch (const EOrvaErro &E) {
            QVERIFY2(E.Mensagem().endsWith(Esperado), qPrintable(E.Mensagem()));
            // The DiscoCheio cause must be set exactly for the row whose text contains Errcode 28.
            QCOMPARE(E.Causa() == TCausa::DiscoCheio,
                     Esperado.contains(QStringLiteral("Errcode: 28")));
        }
    }
};

// Creates a QCoreApplication, with no GUI, and runs every slot of tst_UBDUtils.
QTEST_GUILESS_MAIN(tst_UBDUtils)
#include "tst_UBDUtils.moc"
