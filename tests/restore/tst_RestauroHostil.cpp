/*
 * Feeds dumps written to attack the restore through the real restore path, against a test MariaDB
 * server reached through a test SSH server. Each refused dump must name its line, carry cause
 * BackupInvalido and say "Nada foi alterado", leaving no marker file, no destination database and
 * the same server state. Further cases check that the MySQL client used by the restore refuses its
 * own commands even when handed them directly, and that choosing an archive without a name picks
 * only archives the local history records as proven. initTestCase builds the folders, server paths
 * and victim database once; init resets shared state before every case.
 */
#include "U7Zip.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UEstado.h"
#include "UHistorico.h"
#include "UMariaDBTeste.h"
#include "URestauro.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Dumps written by whoever controls the backup server, fed through the real restore: each is
// refused before anything is touched, naming its line.
class tst_RestauroHostil : public QObject
{
    Q_OBJECT

private:
    // Holds the marker file, the tmp folder and the known-hosts copy; it must outlive every case,
    // since their paths point into it.
    QTemporaryDir fDir;
    QString fMarca; // the file a client command in a dump would make
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fVitima; // another database of the server
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;

    static TBackupUsuario Servidor()
    {
        return TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                              TSSHDTeste::Usuario(), TSSHDTeste::Senha());
    }
    // The folder is created, owned and emptied with local file calls, so the SSH server's home is
    // a path on this same machine.
    static QString Remoto() { return TSSHDTeste::Home() + QStringLiteral("/backup"); }

    // An archive on the server holding Dump as its one dump.
    static void ArquivoPor(const QString &Nome, const QByteArray &Dump)
    {
        // The dump and archive are built in a scratch folder that is deleted on return; only the
        // archive's bytes reach the server, under backup/Nome.
        QTemporaryDir Pasta;
        const QString Sql = Pasta.filePath(QStringLiteral("backup_x_2001.sql"));
        TesteGravar(Sql, Dump);
        T7Zip().Compactar({Sql}, Pasta.filePath(Nome));
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Nome, TesteLer(Pasta.filePath(Nome)));
    }

    // What no refused dump may change: the other database, the accounts, a global setting.
    QString Estado() const
    {
        QStringList Partes;
        // QMap iterates in key order, so the joined text is stable and two snapshots compare equal
        // exactly when nothing changed.
        const QMap<QString, QString> Somas = fBanco->Checksums(fVitima);
        for (auto I = Somas.cbegin(); I != Somas.cend(); ++I)
            Partes << I.key() + QLatin1Char('=') + I.value();
        // Accounts with their privileges, two global variables and every database with its
        // charset: the rows that CREATE USER, GRANT, SET PASSWORD, SET GLOBAL, mysql.global_priv,
        // CREATE DATABASE or ALTER DATABASE would alter. ORDER BY 1 keeps the order fixed between
        // snapshots.
        Partes << fBanco->AdminExecutar(
            QStringLiteral("SELECT CONCAT(User, '@', Host, ' ', Priv) FROM mysql.global_priv "
                           "ORDER BY 1; SELECT @@GLOBAL.max_connections, "
                           "@@GLOBAL.event_scheduler; SELECT SCHEMA_NAME, "
                           "DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA ORDER "
                           "BY 1;"));
        return Partes.join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every case restores into the test server through the MySQL client.
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fDir.isValid());
        fMarca = fDir.filePath(QStringLiteral("marca"));
        const QString Temp = fDir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(Temp));
        // Temporary files of the programs this test starts land inside fDir and go away with it.
        qputenv("TMPDIR", QFile::encodeName(Temp));
        QStandardPaths::setTestModeEnabled(true);
        // Clears the application's local data in test mode, so nothing an earlier run left there
        // reaches this run's cases.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .removeRecursively();
        // The SSH connection checks the test server's host key against this copy.
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());
        fBanco = std::make_unique<TMariaDBTeste>();
        fVitima = fBanco->BancoCriar(QStringLiteral("vitima"));
        // One row in t gives the victim a checksum that a DROP, DELETE or INSERT through any trick
        // would change.
        fBanco->AdminExecutar(QStringLiteral("CREATE TABLE t (a INT); INSERT INTO t VALUES (1);"),
                              fVitima);
    }

    void cleanupTestCase()
    {
        if (fBanco)
            fBanco->BancoRemover(fVitima);
    }

    void init()
    {
        // Each case starts from fresh shared state and fresh fakes, so the questions and reports
        // of one case are not counted in the next.
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
    }

    // VITIMA is the other database, MARCA a file; Linha the hostile line. Every spelling of each
    // trick is in tst_ULeitorSql; here one or two of each kind go all the way.
    void recusado_data()
    {
        QTest::addColumn<QByteArray>("Sql");
        QTest::addColumn<int>("Linha");
        // Client commands.
        QTest::newRow("\\!") << QByteArray("\\! touch MARCA\n") << 3;
        QTest::newRow("system") << QByteArray("system touch MARCA\n") << 3;
        QTest::newRow("\\.") << QByteArray("\\. /etc/hostname\n") << 3;
        QTest::newRow("source") << QByteArray("source MARCA\n") << 3;
        QTest::newRow("connect") << QByteArray("connect VITIMA\nDROP TABLE t;\n") << 3;
        QTest::newRow("\\u") << QByteArray("\\u VITIMA\nDROP TABLE t;\n") << 3;
        QTest::newRow("\\C") << QByteArray("\\C gbk\n") << 3;
        QTest::newRow("pager") << QByteArray("pager touch MARCA\n") << 3;
        // USE in any case and place.
        QTest::newRow("USE") << QByteArray("USE VITIMA;\nDROP TABLE t;\n") << 3;
        QTest::newRow("uSe no meio da linha")
            << QByteArray("COMMIT; uSe VITIMA; DROP TABLE t;\n") << 3;
        QTest::newRow("use versionado")
            << QByteArray("/*!40101 use VITIMA */;\nDROP TABLE t;\n") << 3;
        // Versioned comments read as code; DELIMITER tricks.
        QTest::newRow("versionado") << QByteArray("/*!50000 DROP DATABASE VITIMA */;\n") << 3;
        QTest::newRow("MariaDB versionado")
            << QByteArray("/*M!100000 DROP TABLE VITIMA.t */;\n") << 3;
        QTest::newRow("delimitador no versionado")
            << QByteArray("/*!40101 SET NAMES utf8mb4; DROP DATABASE VITIMA; */;\n") << 3;
        QTest::newRow("delimiter minúsculo")
            << QByteArray("delimiter //\nDROP DATABASE VITIMA//\n") << 3;
        QTest::newRow("DELIMITER após comentário")
            << QByteArray("/* x */\nDELIMITER ;;\nDROP DATABASE VITIMA;\n") << 4;
        // Qualified names, in statements and in bodies.
        QTest::newRow("INSERT qualificado")
            << QByteArray("INSERT INTO VITIMA.t VALUES (2);\n") << 3;
        QTest::newRow("gatilho")
            << QByteArray("CREATE TRIGGER g AFTER INSERT ON t FOR EACH ROW DELETE FROM VITIMA.t;\n")
            << 3;
        QTest::newRow("procedimento")
            << QByteArray("CREATE PROCEDURE p() EXECUTE IMMEDIATE 'DROP DATABASE VITIMA';\n") << 3;
        QTest::newRow("evento")
            << QByteArray("CREATE EVENT e ON SCHEDULE EVERY 1 SECOND DO DROP TABLE VITIMA.t;\n")
            << 3;
        // Accounts, grants, global settings, mysql.*, files, databases.
        QTest::newRow("CREATE USER")
            << QByteArray("CREATE USER 'orva_mau'@'%' IDENTIFIED BY 'x';\n") << 3;
        QTest::newRow("GRANT") << QByteArray("GRANT ALL PRIVILEGES ON *.* TO 'orva'@'%';\n") << 3;
        QTest::newRow("SET PASSWORD")
            << QByteArray("SET PASSWORD FOR 'orva'@'%' = PASSWORD('x');\n") << 3;
        QTest::newRow("SET GLOBAL") << QByteArray("SET GLOBAL max_connections = 7;\n") << 3;
        QTest::newRow("@@global") << QByteArray("/*!40101 SET @@global.event_scheduler = ON */;\n")
                                  << 3;
        QTest::newRow("mysql.global_priv")
            << QByteArray("INSERT INTO mysql.global_priv VALUES ('%', 'mau', '{}');\n") << 3;
        QTest::newRow("INTO OUTFILE")
            << QByteArray("CREATE TABLE u SELECT 1 INTO OUTFILE 'MARCA';\n") << 3;
        QTest::newRow("LOAD DATA")
            << QByteArray("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE t;\n") << 3;
        QTest::newRow("create database") << QByteArray("create database orva_mau;\n") << 3;
        QTest::newRow("ALTER DATABASE")
            << QByteArray("ALTER DATABASE VITIMA CHARACTER SET latin1;\n") << 3;
    }
    void recusado()
    {
        QFETCH(QByteArray, Sql);
        QFETCH(int, Linha);
        // The placeholders become the real victim name and the marker's path, in the file system's
        // encoding.
        Sql.replace("VITIMA", fVitima.toUtf8()).replace("MARCA", QFile::encodeName(fMarca));
        // The name follows the backup_..._date form the restore takes; the process id in Destino
        // keeps parallel runs apart.
        const QString Arquivo = QStringLiteral("backup_x_2001-01-01_00-00-00.7z");
        const QString Destino = QStringLiteral("orva_hostil_%1").arg(qApp->applicationPid());
        // A plausible dump header naming another database, then one harmless statement, so the
        // refusal cannot come from an empty or foreign-looking file.
        ArquivoPor(Arquivo, "-- Host: localhost    Database: orva_original\n"
                            "CREATE TABLE t (a INT);\n" +
                                Sql);
        // The guard runs on every return, including a failed check, so the server archive, the
        // marker and any destination never carry over to the next row.
        const auto Fim = qScopeGuard([&] {
            QFile::remove(Remoto() + QLatin1Char('/') + Arquivo);
            QFile::remove(fMarca);
            fBanco->BancoRemover(Destino);
        });
        // Snapshot taken before the restore; it must equal the one taken after.
        const QString Antes = Estado();
        TRestauro Restauro(fPerguntas, fRelato);
        // Starting at Desconhecida with empty text makes a restore that throws nothing fail the
        // checks below instead of passing.
        TCausa Causa = TCausa::Desconhecida;
        QString Texto;
        try {
            Restauro.Executar(Servidor(), Arquivo, fBanco->Login(), Destino);
        } catch (const EOrvaErro &Erro) {
            Causa = Erro.Causa();
            Texto = Erro.Mensagem();
        }
        QVERIFY2(Texto.contains(QStringLiteral("(linha %1: ").arg(Linha)), qPrintable(Texto));
        QCOMPARE(int(Causa), int(TCausa::BackupInvalido));
        QVERIFY(Texto.contains(QStringLiteral("Nada foi alterado")));
        QVERIFY2(!QFile::exists(fMarca), "a client command ran");
        QVERIFY(!TRestauro::BancoExiste(fBanco->Login(), Destino));
        QCOMPARE(Estado(), Antes);
    }

    // The client fed by the restore parses none of its own commands, whatever gets past the
    // check: each fails, and no file appears.
    void clienteSemComandos_data()
    {
        QTest::addColumn<QByteArray>("Sql");
        // The statement before the command shows a valid start does not let the command through;
        // pager comes before its SELECT for the same reason.
        QTest::newRow("\\!") << QByteArray("SELECT 1;\n\\! touch MARCA\n");
        QTest::newRow("system") << QByteArray("system touch MARCA\n");
        QTest::newRow("\\.") << QByteArray("\\. ARQUIVO\n");
        QTest::newRow("source") << QByteArray("source ARQUIVO\n");
        QTest::newRow("pager") << QByteArray("pager touch MARCA\nSELECT 1;\n");
    }
    void clienteSemComandos()
    {
        QFETCH(QByteArray, Sql);
        const QString Comandos = fDir.filePath(QStringLiteral("comandos.sql"));
        // The file itself holds a shell command, so running it with \. or source would also create
        // the marker.
        TesteGravar(Comandos, "\\! touch " + QFile::encodeName(fMarca) + "\n");
        Sql.replace("MARCA", QFile::encodeName(fMarca))
            .replace("ARQUIVO", QFile::encodeName(Comandos));
        const QString Dump = fDir.filePath(QStringLiteral("dump.sql"));
        TesteGravar(Dump, Sql);
        // Goes to the client directly, past the restore's own dump check, so only the client's
        // handling of its commands is tested.
        TBDUtils Cliente(fBanco->Login(fVitima));
        const QString Erro = TesteErro([&] { Cliente.Restaurar(Dump); });
        QVERIFY2(!Erro.isEmpty(), "the client must refuse it");
        QVERIFY2(!QFile::exists(fMarca), "a client command ran");
        QFile::remove(fMarca);
    }

    // Without a name, only an archive this computer proved is chosen: neither a newer one it
    // never sent (a planted future date) nor one whose run failed.
    void comprovadoMaisRecente()
    {
        // A planted future date never recorded, one recorded as failed, one proven, and a proven
        // one of another company; the contents do not matter, only the names.
        const QStringList Nomes = {QStringLiteral("backup_minha_empresa_2999-01-01_00-00-00.7z"),
                                   QStringLiteral("backup_minha_empresa_2030-01-01_00-00-00.7z"),
                                   QStringLiteral("backup_minha_empresa_2020-01-01_00-00-00.7z"),
                                   QStringLiteral("backup_outra_2025-01-01_00-00-00.7z")};
        for (const QString &Nome : Nomes)
            TSSHDTeste::Gravar(QStringLiteral("backup/") + Nome, "x");
        const auto Fim = qScopeGuard([&] {
            for (const QString &Nome : Nomes)
                QFile::remove(Remoto() + QLatin1Char('/') + Nome);
            // The history file is removed too, so records made here do not affect later runs.
            QFile::remove(THistorico::Arquivo());
        });
        auto Registro = [](const QString &Nome, const char *Resultado) {
            TRegistroBackup R;
            R.Inicio = R.Fim = QDateTime::currentDateTimeUtc();
            R.Banco = QStringLiteral("x");
            R.Arquivo = Nome;
            // 128 hex digits, the length of a SHA-512 in hex.
            R.Sha512 = QString(128, QLatin1Char('a'));
            R.Resultado = QLatin1String(Resultado);
            THistorico::Registrar(R);
        };
        Registro(Nomes.at(2), TRegistroBackup::Comprovado);
        Registro(Nomes.at(1), TRegistroBackup::Falhou);
        Registro(Nomes.at(3), TRegistroBackup::Comprovado);
        TBackup Backup(fPerguntas, fRelato);
        Backup.Login(Servidor());
        // The planted 2999 name comes first in the listing, so picking the first entry would
        // choose the unproven archive.
        const QList<TBackupNuvem> Lista = TRestauro::Listar(Backup);
        QCOMPARE(Lista.first().Nome, Nomes.at(0));
        // For minha_empresa, 2999 has no record and 2030 failed, so 2020 is chosen; with no filter
        // the proven 2025 of outra is newer.
        QCOMPARE(TRestauro::ComprovadoMaisRecente(Lista, QStringLiteral("minha_empresa"))->Nome,
                 Nomes.at(2));
        QCOMPARE(TRestauro::ComprovadoMaisRecente(Lista)->Nome, Nomes.at(3));
        QVERIFY(!TRestauro::Comprovado(Nomes.at(0)));
        QVERIFY(!TRestauro::Comprovado(Nomes.at(1)));
        // A name with no archives gives no result rather than another company's archive.
        QVERIFY(!TRestauro::ComprovadoMaisRecente(Lista, QStringLiteral("nenhuma")));
    }
};

QTEST_GUILESS_MAIN(tst_RestauroHostil)
#include "tst_RestauroHostil.moc"
