#include "UDumpConteudo.h"
#include "UErro.h"
#include "UEstado.h"
#include "UTesteBase.h"

#include <QTemporaryDir>
#include <QtTest>

// The dump check on its own, no database: how it splits and what it lets through.
class tst_ULeitorSql : public QObject
{
    Q_OBJECT

private:
    // Shared by every case: each Ler call overwrites the same dump.sql here, and declarado relies
    // on that file still being on disk after Ler so it can run Ajustar on it.
    QTemporaryDir fDir;

    // "" when the dump is taken, else the refusal's text.
    QString Ler(const QByteArray &Sql, TDumpConteudo *Conteudo = nullptr)
    {
        // One fixed path, so each call replaces the previous case's file instead of piling files
        // up.
        const QString Arquivo = fDir.filePath(QStringLiteral("dump.sql"));
        TesteGravar(Arquivo, Sql);
        // Destino is the name taken as the target database; Outros lists names treated as other
        // databases, including one with a backtick and one with accents, so quoting (`a``b`) and
        // case folding (`AÇÃO`) are exercised against them.
        TDumpAlvo Alvo;
        Alvo.Destino = QStringLiteral("alvo");
        Alvo.Outros = {QStringLiteral("outro"), QStringLiteral("orig"), QStringLiteral("mysql"),
                       QStringLiteral("a`b"), QStringLiteral("ação")};
        try {
            // Conteudo is only written when the read succeeds, so on a refusal the caller's object
            // keeps whatever it held before.
            const TDumpConteudo Lido = TDumpConteudo::Ler(Arquivo, Alvo);
            if (Conteudo)
                *Conteudo = Lido;
        } catch (const EOrvaErro &Erro) {
            // The refusal text begins with "linha N", which is what the tables compare against.
            return Erro.Mensagem();
        }
        // An empty string is the only sign of acceptance; the callers compare against it exactly.
        return QString();
    }

private Q_SLOTS:
    // Each refused at its line; each accepted one is a form a dump holds.
    void ler_data()
    {
        QTest::addColumn<QByteArray>("Sql");
        QTest::addColumn<QString>("Esperado"); // "" taken, else "linha N"
        const QByteArray C = "-- Host: localhost    Database: orig\n";
        // Splitting as the client does.
        QTest::newRow("delimitador no texto") << C + "INSERT INTO t VALUES ('a;b\\';c');\n"
                                              << "";
        // A doubled quote stays inside the text, so ";use x;" is data and the statement ends at
        // the final ';'.
        QTest::newRow("texto com aspa dobrada") << C + "INSERT INTO t VALUES ('a'';use x;');\n"
                                                << "";
        // A doubled backtick is one backtick inside the identifier, so the ';' belongs to the
        // table's name.
        QTest::newRow("crases") << C + "INSERT INTO `a;``b` VALUES (1);\n"
                                << "";
        // Double quotes make a text with backslash escapes here, so the escaped quote does not
        // close it and the DROP is data.
        QTest::newRow("aspas duplas") << C + "INSERT INTO t VALUES (\"a\\\";drop database x;\");\n"
                                      << "";
        // The block comment hides both its ';' and its USE; only COMMIT is a statement.
        QTest::newRow("comentário de bloco") << C + "/* ; use x; */ COMMIT;\n"
                                             << "";
        QTest::newRow("comentário com linha pulada")
            << C + "/* a\n-- */ drop database x;\n*/ COMMIT;\n"
            << "";
        // A line that begins with "--" is skipped even with no space after it, so its quote never
        // opens a text and the statement ends at "1);".
        QTest::newRow("linha -- sem espaço é pulada inteira")
            << C + "INSERT INTO t VALUES (\n--'\n1);\n"
            << "";
        // The exact DELIMITER form the dump tool writes: with ";;" in force the ';' inside the
        // procedure body stays in it, and "DELIMITER ;" brings the usual end back.
        QTest::newRow("DELIMITER da ferramenta")
            << C + "DELIMITER ;;\nCREATE DEFINER=`a`@`%` PROCEDURE p() BEGIN SELECT 1; END ;;\n"
                   "DELIMITER ;\nCOMMIT;\n"
            << "";
        QTest::newRow("linha de caixa de areia")
            << "/*M!999999\\- enable the sandbox mode */ \n" + C << "";
        QTest::newRow("versionado lido como código")
            << C + "/*!40000 ALTER TABLE `t` DISABLE KEYS */;\n/*!50003 DROP DATABASE x */;\n"
            << "linha 3";
        QTest::newRow("MariaDB versionado") << C + "COMMIT;\n/*M!100100 create user u */;\n"
                                            << "linha 3";
        // A ';' inside a versioned comment is refused at the comment's line.
        QTest::newRow("delimitador no versionado") << C + "/*!40101 SET NAMES utf8; */;\n"
                                                   << "linha 2";
        QTest::newRow("versão de 3 dígitos") << C + "/*!401 COMMIT */;\n"
                                             << "linha 2";
        // The expected text is only "linha" because the line reported for an unclosed versioned
        // comment is not pinned down by this case.
        QTest::newRow("versionado sem fim") << C + "/*!40101 COMMIT\n;\n"
                                            << "linha";
        // The client drops a line comment inside a versioned one, and the end it hides.
        QTest::newRow("comentário de linha no versionado")
            << C + "/*!40101 SET NAMES utf8mb4 -- */ ;\n, @x = 1 */;\n"
            << "";
        QTest::newRow("fim escondido no versionado")
            << C + "/*!40101 COMMIT # */;\n; DROP DATABASE x; */;\n"
            << "linha 3";
        QTest::newRow("linha pulada no versionado") << C + "/*!40101 COMMIT\n-- */ ;\n*/;\n"
                                                    << "";
        QTest::newRow("*/ num texto do versionado")
            << C + "INSERT INTO t VALUES (1 /*M!999999 ' */), (sleep(9)) -- ' */);\n"
            << "linha 2";
        QTest::newRow("*/ escapado num texto do versionado")
            << C + "INSERT INTO t VALUES (1 /*!99999 '\\*/; DROP DATABASE x; -- ' */);\n"
            << "linha 2";
        QTest::newRow("*/ num texto fora do versionado") << C + "INSERT INTO t VALUES ('*/');\n"
                                                         << "";
        // A block comment nested inside a versioned one is refused.
        QTest::newRow("comentário aninhado") << C + "/*!40101 /* x */ COMMIT */;\n"
                                             << "linha 2";
        QTest::newRow("texto sem fim") << C + "\nINSERT INTO t VALUES ('a);\n"
                                       << "linha 3";
        // A backslash at the end of a line inside a text is refused at that line.
        QTest::newRow("barra no fim da linha num texto") << C + "INSERT INTO t VALUES ('a\\\n');\n"
                                                         << "linha 2";
        // Control bytes such as 0x01 are refused, even after a complete statement.
        QTest::newRow("caractere de controle") << C + "COMMIT;\x01\n"
                                               << "linha 2";
        // A number followed by '.' and a letter is refused rather than read as a qualified name.
        QTest::newRow("número seguido de ponto") << C + "INSERT INTO t VALUES (12.t);\n"
                                                 << "linha 2";
        // DELIMITER tricks.
        QTest::newRow("delimiter minúsculo") << C + "delimiter ;;\n"
                                             << "linha 2";
        // Only the exact uppercase "DELIMITER ;;" and "DELIMITER ;" at the start of a line are
        // taken; other delimiters, lowercase, leading blanks or a comment line before it are
        // refused.
        QTest::newRow("DELIMITER outro") << C + "DELIMITER $$\n"
                                         << "linha 2";
        QTest::newRow("DELIMITER após brancos") << C + "   DELIMITER ;;\n"
                                                << "linha 2";
        QTest::newRow("DELIMITER após comentário") << C + "/* x */ \nDELIMITER ;;\n"
                                                   << "linha 3";
        // DELIMITER while a statement is still open (COMMIT has no ';' yet) is refused at its own
        // line.
        QTest::newRow("DELIMITER no meio do comando") << C + "COMMIT\nDELIMITER ;;\n"
                                                      << "linha 3";
        // Client commands in every spelling.
        QTest::newRow("\\!") << C + "COMMIT;\n\\! touch /tmp/x\n"
                             << "linha 3";
        // Client commands are refused wherever they stand, here after a complete statement on the
        // same line.
        QTest::newRow("\\! no meio") << C + "COMMIT; \\! id\n"
                                     << "linha 2";
        QTest::newRow("\\.") << C + "\\. /etc/shadow\n"
                             << "linha 2";
        QTest::newRow("\\C") << C + "\\C gbk\n"
                             << "linha 2";
        QTest::newRow("\\u") << C + "\\u outro\n"
                             << "linha 2";
        QTest::newRow("\\r") << C + "\\r outro\n"
                             << "linha 2";
        // The word forms of client commands are refused too, in any letter case, with or without a
        // trailing ';'.
        QTest::newRow("system") << C + "system touch /tmp/x\n"
                                << "linha 2";
        QTest::newRow("SyStEm após ;") << C + "COMMIT;\nSyStEm id;\n"
                                       << "linha 3";
        QTest::newRow("source") << C + "source /etc/shadow;\n"
                                << "linha 2";
        QTest::newRow("connect") << C + "connect outro;\n"
                                 << "linha 2";
        QTest::newRow("charset") << C + "charset gbk\n"
                                 << "linha 2";
        QTest::newRow("pager") << C + "pager touch /tmp/x\n"
                               << "linha 2";
        QTest::newRow("tee") << C + "TEE /tmp/x\n"
                             << "linha 2";
        // A command word at the start of a line is refused even inside an unfinished statement, at
        // the line where it stands.
        QTest::newRow("comando no começo de linha")
            << C + "CREATE DEFINER=`a`@`%` PROCEDURE p()\nsystem id\n;\n"
            << "linha 3";
        // USE in every case and place.
        QTest::newRow("USE") << C + "USE outro;\n"
                             << "linha 2";
        // USE is matched in any letter case and any position, inside versioned comments and
        // routine bodies as well.
        QTest::newRow("use") << C + "use outro;\n"
                             << "linha 2";
        QTest::newRow("use no meio da linha") << C + "COMMIT; uSe outro;\n"
                                              << "linha 2";
        QTest::newRow("use versionado") << C + "/*!40101 USE outro */;\n"
                                        << "linha 2";
        // The body line (3) is reported, not the CREATE line.
        QTest::newRow("use num corpo")
            << C + "CREATE DEFINER=`a`@`%` PROCEDURE p() BEGIN\n use outro; END;\n"
            << "linha 3";
        // USE followed by INDEX is an index hint, not a USE statement, so it is taken.
        QTest::newRow("USE INDEX num corpo")
            << C + "CREATE DEFINER=`a`@`%` PROCEDURE p() SELECT * FROM t USE INDEX (i);\n"
            << "";
        // Qualified names.
        QTest::newRow("INSERT em outro banco") << C + "INSERT INTO outro.t VALUES (1);\n"
                                               << "linha 2";
        // Blanks and backticks around the dot do not hide the qualifier.
        QTest::newRow("outro banco entre crases") << C + "INSERT INTO `outro` . `t` VALUES (1);\n"
                                                  << "linha 2";
        // Nor does an empty comment before the dot.
        QTest::newRow("outro banco com comentário") << C + "INSERT INTO outro/**/.t VALUES (1);\n"
                                                    << "linha 2";
        // The header's own database is also refused as a qualifier, not only the names in Outros.
        QTest::newRow("o banco original") << C + "DROP TABLE orig.t;\n"
                                          << "linha 2";
        QTest::newRow("mysql.*") << C + "INSERT INTO mysql.global_priv VALUES (1);\n"
                                 << "linha 2";
        // performance_schema is not in Outros but is refused as a qualifier all the same.
        QTest::newRow("esquema do sistema") << C + "LOCK TABLES performance_schema.x WRITE;\n"
                                            << "linha 2";
        // In a three-part name the first part is a database, so a.b.c is refused.
        QTest::newRow("três partes") << C + "CREATE VIEW v AS SELECT a.b.c FROM t;\n"
                                     << "linha 2";
        // The target itself is allowed as the first of three parts.
        QTest::newRow("três partes do alvo") << C + "CREATE VIEW v AS SELECT alvo.t.c FROM t;\n"
                                             << "";
        // Two parts in a query are table.column and are taken.
        QTest::newRow("tabela.coluna") << C + "CREATE VIEW v AS SELECT t.c FROM t;\n"
                                       << "";
        // In a trigger whose body is split over versioned comments under "DELIMITER ;;", the
        // qualified UPDATE is refused at its body line, 4.
        QTest::newRow("corpo de gatilho")
            << C + "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`a`@`%`*/ /*!50003 TRIGGER g "
                   "AFTER INSERT ON t FOR EACH ROW\n UPDATE outro.t SET a = 1 */;;\n"
            << "linha 4";
        QTest::newRow("corpo de evento")
            << C + "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO DELETE FROM `mysql`.`user`;\n"
            << "linha 2";
        // Dynamic SQL is refused, since the text it runs is never read by the check.
        QTest::newRow("SQL dinâmico")
            << C + "CREATE PROCEDURE p() EXECUTE IMMEDIATE 'DROP DATABASE x';\n"
            << "linha 2";
        // Accounts, grants, settings, files, databases.
        QTest::newRow("CREATE USER") << C + "CREATE USER u IDENTIFIED BY 'x';\n"
                                     << "linha 2";
        // Account statements are refused in lowercase and in the CREATE OR REPLACE form.
        QTest::newRow("create or replace user") << C + "create or replace user u;\n"
                                                << "linha 2";
        QTest::newRow("GRANT") << C + "GRANT ALL ON *.* TO u;\n"
                               << "linha 2";
        QTest::newRow("SET PASSWORD") << C + "SET PASSWORD FOR root = PASSWORD('x');\n"
                                      << "linha 2";
        QTest::newRow("papel") << C + "SET ROLE r;\n"
                               << "linha 2";
        // Global and persisted settings are refused in each of their spellings.
        QTest::newRow("SET GLOBAL") << C + "SET GLOBAL max_connections = 1;\n"
                                    << "linha 2";
        QTest::newRow("@@GLOBAL") << C + "SET @@GLOBAL.max_connections = 1;\n"
                                  << "linha 2";
        QTest::newRow("SET PERSIST") << C + "SET PERSIST max_connections = 1;\n"
                                     << "linha 2";
        // SQL modes that change how texts and names are read are refused, whether named directly,
        // passed through a user variable (reported at the line that sets sql_mode) or set to
        // DEFAULT.
        QTest::newRow("modo ANSI_QUOTES") << C + "SET sql_mode = 'ANSI_QUOTES';\n"
                                          << "linha 2";
        QTest::newRow("modo por variável")
            << C + "SET @m = 'NO_BACKSLASH_ESCAPES';\nSET sql_mode = @m;\n"
            << "linha 3";
        QTest::newRow("modo ORACLE") << C + "SET sql_mode = 'strict_all_tables, oracle';\n"
                                     << "linha 2";
        QTest::newRow("modo padrão do servidor") << C + "SET sql_mode = DEFAULT;\n"
                                                 << "linha 2";
        // Character-set changes are refused, the server's default included, and so is a direct SET
        // of character_set_client.
        QTest::newRow("conjunto padrão do servidor") << C + "SET NAMES DEFAULT;\n"
                                                     << "linha 2";
        QTest::newRow("conjunto gbk") << C + "SET NAMES gbk;\n"
                                      << "linha 2";
        QTest::newRow("character_set_client gbk") << C + "SET character_set_client = 'sjis';\n"
                                                  << "linha 2";
        // A SET of a session variable outside the ones the dump tool writes is refused.
        QTest::newRow("outra variável") << C + "SET sql_log_bin = 0;\n"
                                        << "linha 2";
        QTest::newRow("OUTFILE") << C + "CREATE PROCEDURE p() SELECT 1 INTO OUTFILE '/tmp/x';\n"
                                 << "linha 2";
        QTest::newRow("LOAD DATA") << C + "LOAD DATA INFILE '/etc/passwd' INTO TABLE t;\n"
                                   << "linha 2";
        QTest::newRow("LOAD_FILE nos dados")
            << C + "INSERT INTO t VALUES (LOAD_FILE('/etc/passwd'));\n"
            << "linha 2";
        // Function calls inside VALUES are refused, not just file-reading ones.
        QTest::newRow("função nos dados") << C + "INSERT INTO t VALUES (sleep(1));\n"
                                          << "linha 2";
        // INSERT is taken only with VALUES; INSERT ... SELECT is refused.
        QTest::newRow("INSERT ... SELECT") << C + "INSERT INTO t SELECT 1;\n"
                                           << "linha 2";
        QTest::newRow("DATA DIRECTORY") << C + "CREATE TABLE t (a INT) DATA DIRECTORY = '/tmp';\n"
                                        << "linha 2";
        QTest::newRow("motor CONNECT") << C + "CREATE TABLE t (a INT) ENGINE=CONNECT;\n"
                                       << "linha 2";
        // Any CREATE or DROP of a database or schema is refused.
        QTest::newRow("create database") << C + "create database x;\n"
                                         << "linha 2";
        QTest::newRow("DROP SCHEMA") << C + "DROP SCHEMA x;\n"
                                     << "linha 2";
        QTest::newRow("ALTER DATABASE de outro")
            << C + "ALTER DATABASE outro CHARACTER SET latin1;\n"
            << "linha 2";
        // ALTER DATABASE of the header's database is refused when it does more than change the
        // character set.
        QTest::newRow("ALTER DATABASE com mais")
            << C + "ALTER DATABASE orig UPGRADE DATA DIRECTORY NAME;\n"
            << "linha 2";
        QTest::newRow("ALTER TABLE") << C + "ALTER TABLE t ADD COLUMN b INT;\n"
                                     << "linha 2";
        // Statements the dump tool does not write, such as ALTER TABLE and a plain SELECT, are
        // refused.
        QTest::newRow("SELECT") << C + "SELECT 1;\n"
                                << "linha 2";
        // A last statement with no delimiter is refused at its own line, 3.
        QTest::newRow("sem delimitador no fim") << C + "COMMIT;\nDROP USER x"
                                                << "linha 3";
    }
    void ler()
    {
        QFETCH(QByteArray, Sql);
        QFETCH(QString, Esperado);
        // A refused case's message goes on past "linha N" with its reason, so only the prefix is
        // compared; an accepted case must be exactly empty.
        const QString Motivo = Ler(Sql);
        if (Esperado.isEmpty())
            QCOMPARE(Motivo, QString());
        else
            QVERIFY2(Motivo.startsWith(Esperado), qPrintable(Motivo));
    }

    // Reaching another database (USE, CREATE/DROP/ALTER DATABASE, qualified names) in the
    // spellings a fuzzer tries; the same words in texts and comments are data, not statements.
    void outrosBancos_data()
    {
        QTest::addColumn<QByteArray>("Sql");
        QTest::addColumn<QString>("Esperado"); // "" taken, else "linha N"
        QTest::addColumn<int>("Apagar");       // names to blank when taken
        // Same header as ler_data; here the third column says how many names Conteudo.Apagar must
        // mark when the dump is taken.
        const QByteArray C = "-- Host: localhost    Database: orig\n";
        // A minimal dump as a baseline: taken, nothing to blank.
        QTest::newRow("dump simples")
            << C + "CREATE TABLE `t` (a INT);\nINSERT INTO `t` VALUES (1);\nCOMMIT;\n"
            << "" << 0;
        // Texts: the words are data.
        QTest::newRow("USE num texto") << C + "INSERT INTO t VALUES ('USE outro;');\n"
                                       << "" << 0;
        // The same words inside texts in both quote styles stay data.
        QTest::newRow("DROP DATABASE em textos")
            << C + "INSERT INTO t VALUES (\"x\"), ('DROP DATABASE outro; CREATE DATABASE x');\n"
            << "" << 0;
        QTest::newRow("versionado num texto") << C + "INSERT INTO t VALUES ('/*!USE outro*/');\n"
                                              << "" << 0;
        // Qualified names inside texts are data as well, backticks included.
        QTest::newRow("nome qualificado num texto")
            << C + "INSERT INTO t VALUES ('outro.t'), ('`outro`.t');\n"
            << "" << 0;
        QTest::newRow("USE num texto de visão") << C + "CREATE VIEW v AS SELECT 'USE outro' AS a;\n"
                                                << "" << 0;
        // The restore's session has no ANSI_QUOTES: "outro" is a text, not a name.
        QTest::newRow("aspas duplas são texto") << C + "INSERT INTO \"outro\".t VALUES (1);\n"
                                                << "" << 0;
        // Comments that are only comments.
        QTest::newRow("-- no começo") << C + "-- USE outro;\nCOMMIT;\n"
                                      << "" << 0;
        // Line comments at the start of a line, and "#" or "-- " after a statement, hide the words
        // after them.
        QTest::newRow("# no começo") << C + "# DROP DATABASE outro;\nCOMMIT;\n"
                                     << "" << 0;
        QTest::newRow("# no fim") << C + "COMMIT; # USE outro\n"
                                  << "" << 0;
        QTest::newRow("-- no fim") << C + "COMMIT; -- CREATE DATABASE x\n"
                                   << "" << 0;
        // A tab after "--" counts as the blank that makes it a comment.
        QTest::newRow("-- e tabulação") << C + "COMMIT; --\tUSE outro\n"
                                        << "" << 0;
        QTest::newRow("bloco de várias linhas")
            << C + "/* USE outro;\nDROP DATABASE outro; */\nCOMMIT;\n"
            << "" << 0;
        // The hint is recognised even when INDEX is on the next line.
        QTest::newRow("USE INDEX partido em linhas")
            << C + "CREATE DEFINER=`a`@`%` PROCEDURE p() SELECT * FROM t USE\nINDEX (i);\n"
            << "" << 0;
        // The dump tool's ALTER DATABASE of its own database: taken, its name to be blanked.
        QTest::newRow("ALTER DATABASE do original")
            << C + "ALTER DATABASE `orig` CHARACTER SET latin1 COLLATE latin1_swedish_ci ;\n"
            << "" << 1;
        // The target's own ALTER SCHEMA is taken too, with its name marked.
        QTest::newRow("ALTER SCHEMA do alvo")
            << C + "ALTER SCHEMA alvo DEFAULT CHARACTER SET = utf8mb4;\n"
            << "" << 1;
        // With no name there is nothing to blank, so the count is 0.
        QTest::newRow("ALTER DATABASE sem nome") << C + "ALTER DATABASE CHARACTER SET latin1;\n"
                                                 << "" << 0;
        // Newlines, tabs and `ORIG` in uppercase still match the header's database.
        QTest::newRow("ALTER DATABASE em linhas e caixas")
            << C + "alter\n  database\n\t`ORIG`\ncharacter set latin1;\n"
            << "" << 1;
        // The database allowed here is the one the header names, even though "outro" is also in
        // Outros.
        QTest::newRow("ALTER DATABASE do banco que o cabeçalho diz")
            << QByteArray("-- Host: x    Database: outro\n"
                          "ALTER DATABASE outro CHARACTER SET latin1;\n")
            << "" << 1;
        // USE in every spelling.
        QTest::newRow("USE com crases") << C + "USE `outro`;\n"
                                        << "linha 2" << 0;
        // A doubled backtick inside the name is folded before comparing with Outros.
        QTest::newRow("USE com crase dobrada") << C + "USE `a``b`;\n"
                                               << "linha 2" << 0;
        // Reported at the USE line (3), though the name comes two lines later.
        QTest::newRow("USE partido em linhas") << C + "COMMIT;\nUSE\n\n  outro\n;\n"
                                               << "linha 3" << 0;
        QTest::newRow("uSe com tabulações") << C + "\tuSe\toutro;\n"
                                            << "linha 2" << 0;
        QTest::newRow("USE após comentário") << C + "/* x */ USE outro;\n"
                                             << "linha 2" << 0;
        QTest::newRow("/*!USE sem versão") << C + "/*!USE outro*/;\n"
                                           << "linha 2" << 0;
        QTest::newRow("USE versionado do MariaDB") << C + "/*M!100000 USE outro */;\n"
                                                   << "linha 2" << 0;
        // Mid-line, "--" with no blank after it is not a comment, so the USE after it is a
        // statement.
        QTest::newRow("--USE no meio da linha") << C + "COMMIT; --USE outro\n"
                                                << "linha 2" << 0;
        // CREATE and DROP DATABASE.
        QTest::newRow("CREATE DATABASE como o dump escreve")
            << C + "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `outro` /*!40100 DEFAULT CHARACTER "
                   "SET utf8mb4 */;\n"
            << "linha 2" << 0;
        // A database outside Outros is refused too, and so is the target under CREATE OR REPLACE.
        QTest::newRow("CREATE SCHEMA") << C + "CREATE SCHEMA novo;\n"
                                       << "linha 2" << 0;
        QTest::newRow("CREATE OR REPLACE DATABASE") << C + "CREATE OR REPLACE DATABASE alvo;\n"
                                                    << "linha 2" << 0;
        QTest::newRow("CREATE DATABASE partido") << C + "CREATE\n\n   DATABASE\nx;\n"
                                                 << "linha 4" << 0;
        QTest::newRow("DROP DATABASE IF EXISTS") << C + "DROP DATABASE IF EXISTS `outro`;\n"
                                                 << "linha 2" << 0;
        QTest::newRow("DROP DATABASE versionado") << C + "/*!40000 DROP DATABASE `outro` */;\n"
                                                  << "linha 2" << 0;
        QTest::newRow("dRoP dAtAbAsE") << C + "dRoP\tdAtAbAsE outro;\n"
                                       << "linha 2" << 0;
        QTest::newRow("DROP /* */ SCHEMA") << C + "DROP /* x */ SCHEMA outro;\n"
                                           << "linha 2" << 0;
        // A DATABASE word inside a versioned comment still joins the DROP before it.
        QTest::newRow("DATABASE versionado após DROP") << C + "DROP /*!40000 DATABASE */ outro;\n"
                                                       << "linha 2" << 0;
        // ALTER DATABASE of another.
        QTest::newRow("ALTER DATABASE de outro entre crases")
            << C + "ALTER DATABASE `Outro` CHARACTER SET latin1;\n"
            << "linha 2" << 0;
        QTest::newRow("ALTER SCHEMA versionado de outro")
            << C + "/*!40000 ALTER SCHEMA outro CHARACTER SET latin1 */;\n"
            << "linha 2" << 0;
        // Inside a routine body even the header's database may not be altered; the top-level
        // statement is the only one taken.
        QTest::newRow("ALTER DATABASE num corpo")
            << C + "CREATE DEFINER=`a`@`%` PROCEDURE p() ALTER DATABASE orig CHARACTER SET "
                   "latin1;\n"
            << "linha 2" << 0;
        // Names qualified with another database.
        QTest::newRow("crase dobrada no banco") << C + "INSERT INTO `a``b`.t VALUES (1);\n"
                                                << "linha 2" << 0;
        // Names are compared without regard to case.
        QTest::newRow("OUTRO em maiúsculas") << C + "INSERT INTO OUTRO.t VALUES (1);\n"
                                             << "linha 2" << 0;
        // Case folding covers accented letters, so `AÇÃO` matches "ação".
        QTest::newRow("AÇÃO em maiúsculas") << C + "INSERT INTO `AÇÃO`.t VALUES (1);\n"
                                            << "linha 2" << 0;
        // Line breaks around the dot do not split the qualified name.
        QTest::newRow("qualificado em linhas") << C + "INSERT INTO outro\n.\nt VALUES (1);\n"
                                               << "linha 2" << 0;
        // A qualifier inside a versioned comment is refused.
        QTest::newRow("qualificador versionado")
            << C + "INSERT INTO /*!40000 outro.*/t VALUES (1);\n"
            << "linha 2" << 0;
        QTest::newRow("RENAME para outro") << C + "RENAME TABLE t TO outro.t;\n"
                                           << "linha 2" << 0;
        QTest::newRow("CREATE TABLE LIKE de outro") << C + "CREATE TABLE t LIKE `outro`.`t`;\n"
                                                    << "linha 2" << 0;
    }
    void outrosBancos()
    {
        QFETCH(QByteArray, Sql);
        QFETCH(QString, Esperado);
        QFETCH(int, Apagar);
        TDumpConteudo Conteudo;
        const QString Motivo = Ler(Sql, &Conteudo);
        if (!Esperado.isEmpty()) {
            QVERIFY2(Motivo.startsWith(Esperado), qPrintable(Motivo));
            return;
        }
        QCOMPARE(Motivo, QString());
        // Apagar holds one (start, end) byte range per name to blank; its count must match the
        // table's column.
        QCOMPARE(Conteudo.Apagar.size(), Apagar);
        // What is blanked is the name itself, so the statement then changes the current one.
        for (const auto &[Inicio, Fim] : std::as_const(Conteudo.Apagar)) {
            // The offsets point into the file, whose bytes equal Sql because TesteGravar wrote it;
            // lowercasing lets `ORIG` match the backticked form.
            const QByteArray Nome = Sql.mid(Inicio, Fim - Inicio).toLower();
            QVERIFY2(Nome == "`orig`" || Nome == "orig" || Nome == "alvo" || Nome == "outro",
                     Nome.constData());
        }
    }

    // What the statements declare, from a dump as the dump tool writes it; ALTER DATABASE of
    // the original database is marked to be blanked, so it changes only the target.
    void declarado()
    {
        const QByteArray Sql =
            "/*M!999999\\- enable the sandbox mode */ \n"
            "-- Host: localhost    Database: orig\n"
            "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
            "/*!40101 SET NAMES utf8mb4 */;\n"
            "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
            "DROP SEQUENCE IF EXISTS `s1`;\n"
            "CREATE SEQUENCE `s1` start with 1 minvalue 1 maxvalue 9223372036854775806 increment "
            "by 1 cache 1000 nocycle ENGINE=InnoDB;\n"
            "DO SETVAL(`s1`, 1, 0);\n"
            "DROP TABLE IF EXISTS `v`;\n"
            "/*!50001 CREATE VIEW `v` AS SELECT\n 1 AS `a` */;\n"
            "CREATE TABLE `t` (\n  `a` int(11) DEFAULT NULL\n) ENGINE=InnoDB;\n"
            "LOCK TABLES `t` WRITE;\n"
            "INSERT INTO `t` VALUES\n(1),\n(-2.5),\n(_binary 'x\\0;'),\n(0x00ff),\n(NULL);\n"
            "UNLOCK TABLES;\n"
            "ALTER DATABASE `orig` CHARACTER SET latin1 COLLATE latin1_swedish_ci ;\n"
            "/*!50003 SET @saved_cs_client = @@character_set_client */ ;\n"
            "/*!50003 SET character_set_client  = utf8mb3 */ ;\n"
            "DELIMITER ;;\n"
            "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER g AFTER "
            "INSERT ON t FOR EACH ROW INSERT INTO t VALUES (NEW.a) */;;\n"
            "CREATE DEFINER=`dono`@`%` FUNCTION `f`(x INT) RETURNS int(11)\nRETURN x * 2 ;;\n"
            "/*!50106 CREATE*/ /*!50117 DEFINER=`root`@`localhost`*/ /*!50106 EVENT `e` ON "
            "SCHEDULE EVERY 1 DAY DO DELETE FROM t */ ;;\n"
            "DELIMITER ;\n"
            "/*!50003 SET character_set_client  = @saved_cs_client */ ;\n"
            "/*!50001 CREATE ALGORITHM=UNDEFINED */\n"
            "/*!50013 DEFINER=`root`@`localhost` SQL SECURITY DEFINER */\n"
            "/*!50001 VIEW `v` AS select `t`.`a` AS `a` from `t` */;\n"
            "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
            "-- Dump completed\n";
        TDumpConteudo Conteudo;
        // The whole dump must be taken for the lists below to be filled.
        QCOMPARE(Ler(Sql, &Conteudo), QString());
        QCOMPARE(Conteudo.Banco, QStringLiteral("orig"));
        // The sequence s1 and the view v appear nowhere in Tabelas; the view is listed once,
        // though it is created twice.
        QCOMPARE(Conteudo.Tabelas, QStringList{QStringLiteral("t")});
        QCOMPARE(Conteudo.Visoes, QStringList{QStringLiteral("v")});
        // Routines carry their kind before the name.
        QCOMPARE(Conteudo.Rotinas, QStringList{QStringLiteral("FUNCTION f")});
        QCOMPARE(Conteudo.Gatilhos, QStringList{QStringLiteral("g")});
        QCOMPARE(Conteudo.Eventos, QStringList{QStringLiteral("e")});
        // Owners come from DEFINER clauses as "user@host" without backticks; the repeated
        // root@localhost collapses in the set.
        QCOMPARE(Conteudo.Donos,
                 (QSet<QString>{QStringLiteral("root@localhost"), QStringLiteral("dono@%")}));
        // The single range is the `orig` of the ALTER DATABASE line.
        QCOMPARE(Conteudo.Apagar.size(), 1);
        const QString Arquivo = fDir.filePath(QStringLiteral("dump.sql"));
        // Ajustar rewrites the file Ler left in fDir, in place.
        Conteudo.Ajustar(Arquivo);
        // `orig` is 6 bytes; with the blank on each side that makes 8 spaces between DATABASE and
        // CHARACTER, so the statement now changes the session's current database.
        QVERIFY(TesteLer(Arquivo).contains("ALTER DATABASE        CHARACTER SET latin1"));
        // The size is unchanged, so every other byte keeps its offset.
        QCOMPARE(TesteLer(Arquivo).size(), Sql.size());
    }

    // The header is read in time linear in its length, and "Cancelar" is heard while reading.
    void cabecalhoLongo()
    {
        // The host part is 300000 bytes long; the database name after it must still be found, and
        // the test only finishes in reasonable time if the header is read in one pass.
        QByteArray Sql = "-- Host: " + QByteArray(300000, 'x') + "    Database: orig\nCOMMIT;\n";
        TDumpConteudo Conteudo;
        QCOMPARE(Ler(Sql, &Conteudo), QString());
        // The database name is taken from after the long host part.
        QCOMPARE(Conteudo.Banco, QStringLiteral("orig"));
    }

    // "Cancelar" is heard by the reading itself, inside a line, not only between statements.
    void cancelar()
    {
        const QString Arquivo = fDir.filePath(QStringLiteral("longo.sql"));
        // One 3 MiB text on a single line, so a cancel can only be noticed in the middle of a
        // line.
        TesteGravar(Arquivo,
                    "INSERT INTO t VALUES ('" + QByteArray(3 * 1024 * 1024, 'x') + "');\n");
        // Clear any state left by earlier cases, then ask to cancel before reading begins.
        TEstado::Redefinir();
        TEstado::CancelamentoPedir();
        // Reset again on every exit, so the pending cancel does not leak into later tests.
        const auto Fim = qScopeGuard([] { TEstado::Redefinir(); });
        // The throw must be EOrvaCancelado, a type apart from the EOrvaErro used for refusals.
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado, TDumpConteudo::Ler(Arquivo, TDumpAlvo()));
    }
};

// Entry point without a GUI; the moc include is needed because the Q_OBJECT class lives in this
// .cpp.
QTEST_GUILESS_MAIN(tst_ULeitorSql)
#include "tst_ULeitorSql.moc"
