/*
 * Tests the restore end to end against a test MariaDB server and a test SSH server. initTestCase
 * builds one database with tables, a view and routines, backs it up once with TExecucaoBackup, and
 * keeps the archive's file name in fArquivo for every case. The cases then list the backups,
 * restore into a new database, and restore over the original after a pre-replace dump. They also
 * run a table of failures, each of which must leave every database of this process exactly as
 * Bancos() saw it and leave Restos() empty. init resets the shared cancel state and the question
 * and report doubles before each case; cleanupTestCase drops the original and deletes the archive.
 */
#include "U7Zip.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UExecucaoBackup.h"
#include "UMariaDBTeste.h"
#include "UProxyTeste.h"
#include "URestauro.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_URestauro : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    // fTemp is where TMPDIR points; fPrivada is the dump folder, fetched again after the backup
    // has run.
    QString fTemp, fPrivada;
    // Created in initTestCase; cleanupTestCase checks it for null in case setup stopped before
    // that.
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;      // the original, backed up once
    QString fArquivo; // its backup on the server
    // Both are replaced by fresh objects in init, so recorded steps and hooks never carry over
    // between cases.
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;

    // The default port is the SSH server's own; falhas passes a proxy's port to cut the link.
    static TBackupUsuario Servidor(int Porta = TSSHDTeste::Porta())
    {
        return TBackupUsuario(TSSHDTeste::Host(), QString::number(Porta), TSSHDTeste::Usuario(),
                              TSSHDTeste::Senha());
    }
    static QString Remoto() { return TSSHDTeste::Home() + QStringLiteral("/backup"); }

    // Every database of this test with its tables' checksums and its objects, and which of them
    // exist: what no failed restore may change.
    QMap<QString, QString> Bancos() const
    {
        QMap<QString, QString> Estado;
        // One database name per line of output.
        const QStringList Nomes = fBanco->AdminExecutar(QStringLiteral("SHOW DATABASES;"))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &Nome : Nomes) {
            // Other suites share the server: only the databases of this process count.
            if (!Nome.contains(QString::number(qApp->applicationPid())))
                continue;
            QStringList Partes;
            const QMap<QString, QString> Somas = fBanco->Checksums(Nome);
            for (auto I = Somas.cbegin(); I != Somas.cend(); ++I)
                Partes << I.key() + QLatin1Char('=') + I.value();
            // Each database maps to its "table=checksum" lines followed by its object list, so a
            // change to rows, tables or objects changes the text, and a database made or dropped
            // changes the keys.
            Estado.insert(Nome, (Partes + fBanco->Objetos(Nome)).join(QLatin1Char('\n')));
        }
        return Estado;
    }

    QStringList Restos() const
    {
        // Leftovers are anything in TMPDIR, any restauro_* entry in the dump folder (hidden ones
        // included) and anything in the run folder; an empty list means a case cleaned up after
        // itself.
        QStringList Itens = QDir(fTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        Itens += QDir(fPrivada).entryList({QStringLiteral("restauro_*")},
                                          QDir::AllEntries | QDir::Hidden);
        Itens += QDir(TExecUtils::PastaExecucao())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return Itens;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every case restores into the test server through the MySQL client.
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fDir.isValid());
        fTemp = fDir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(fTemp));
        // The restore's temporary files land under fTemp, where Restos looks.
        qputenv("TMPDIR", QFile::encodeName(fTemp));
        // Test mode moves the standard paths aside, and the app-data folder is wiped so earlier
        // runs leave nothing in it.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .removeRecursively();
        fPrivada = TBDUtils::DumpPasta();
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        // The remote backup folder must exist before the backup uploads to it.
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());

        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("original"));
        // Objects owned by root (another account than the one restoring), a view, every kind
        // of routine, and enough rows that a cut link falls in the middle of the copy.
        fBanco->AdminExecutar(
            ClientesSql() +
                QStringLiteral(
                    "CREATE TABLE `nota fiscal` (id INT PRIMARY KEY, texto LONGTEXT) ENGINE=InnoDB;"
                    "INSERT INTO `nota fiscal` SELECT seq, SHA2(RAND(seq), 512) FROM seq_1_to_6000;"
                    "CREATE TABLE log (msg VARCHAR(200)) ENGINE=MyISAM;"
                    "CREATE VIEW devedores AS SELECT nome FROM cliente WHERE saldo < 0;"
                    "CREATE TRIGGER cliente_log AFTER INSERT ON cliente FOR EACH ROW "
                    "INSERT INTO log VALUES (CONCAT('cliente ', NEW.id));"
                    "CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;"
                    "CREATE PROCEDURE limpar() DELETE FROM log;"
                    "CREATE EVENT arquivar ON SCHEDULE EVERY 1 DAY DO DELETE FROM log;"),
            fBD);
        // Made while the database had another character set: the dump switches the database
        // named in its header around it.
        fBanco->AdminExecutar(QStringLiteral("ALTER DATABASE %1 CHARACTER SET latin1; CREATE "
                                             "PROCEDURE latino() SELECT 'á'; ALTER DATABASE %1 "
                                             "CHARACTER SET utf8mb4;")
                                  .arg(fBD),
                              fBD);

        TPerguntasTeste Perguntas;
        TRelatoNulo Relato;
        TExecucaoBackup Execucao(Perguntas, Relato);
        // TesteErro gives "" when the call throws nothing, so a failed backup stops the whole
        // suite here.
        QCOMPARE(TesteErro([&] {
                     Execucao.Executar(fBanco->Login(fBD, QStringLiteral("Minha Empresa")),
                                       Servidor(), {});
                 }),
                 QString());
        // Only the file name is kept; each case rebuilds the remote path with Remoto().
        fArquivo = QFileInfo(Execucao.Trabalho().ArquivoNome()).fileName();
        // The backup's own dump folder is removed so its leftovers do not count against Restos,
        // and the path is then fetched again.
        QDir(fPrivada).removeRecursively();
        fPrivada = TBDUtils::DumpPasta();
    }

    void init()
    {
        // The interrompido case asks for a cancel; without this reset the next case would be
        // cancelled too.
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
    }

    void cleanupTestCase()
    {
        // May be null if initTestCase failed before creating the server.
        if (fBanco)
            fBanco->BancoRemover(fBD);
        QFile::remove(Remoto() + QLatin1Char('/') + fArquivo);
    }

    // Only names the backup job makes are listed, newest first, with their size.
    void listar()
    {
        // A valid backup name with an old date, so it must sort after the one just made.
        const QString Antigo = QStringLiteral("backup_minha_empresa_2001-02-03_04-05-06.7z");
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Antigo, "x");
        // Names that must not be listed: another extension, an impossible date, no date at all, a
        // hidden partial upload.
        for (const char *Outro : {"leia.txt", "backup_x_2001-02-30_04-05-06.7z", "backup_x.7z",
                                  ".backup_x_2001-02-03_04-05-06.7z.orv-parcial"})
            TSSHDTeste::Gravar(QStringLiteral("backup/") + QLatin1String(Outro), "x");
        TBackup Backup(fPerguntas, fRelato);
        Backup.Login(Servidor());
        const QList<TBackupNuvem> Lista = TRestauro::Listar(Backup);
        // Removed before any check, so a failing comparison still leaves the server folder clean.
        for (const char *Outro : {"leia.txt", "backup_x_2001-02-30_04-05-06.7z", "backup_x.7z",
                                  ".backup_x_2001-02-03_04-05-06.7z.orv-parcial"})
            QFile::remove(Remoto() + QLatin1Char('/') + QLatin1String(Outro));
        QFile::remove(Remoto() + QLatin1Char('/') + Antigo);
        QStringList Nomes;
        for (const TBackupNuvem &B : Lista)
            Nomes << B.Nome;
        // Newest first: fArquivo, made in this run, before the 2001 one.
        QCOMPARE(Nomes, QStringList({fArquivo, Antigo}));
        // Empresa is read from the name: "Minha Empresa" was written as minha_empresa.
        QCOMPARE(Lista.at(0).Empresa, QStringLiteral("minha_empresa"));
        QCOMPARE(Lista.at(0).Tamanho, QFileInfo(Remoto() + QLatin1Char('/') + fArquivo).size());
        QCOMPARE(Lista.at(1).Momento, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        // The default destination turns the date's dashes and the separator between date and time
        // into underscores.
        QCOMPARE(TRestauro::DestinoPadrao(Lista.at(1)),
                 QStringLiteral("restaurado_minha_empresa_2001_02_03_04_05_06"));
        TBackupNuvem Acentos = Lista.at(1);
        // Accents are dropped, "." and "-" become "_", and the result is cut to 64 characters:
        // "comércio_s.a-" gives "comercio_s_a_" followed by x's.
        Acentos.Empresa = QStringLiteral("comércio_s.a-") + QString(80, QLatin1Char('x'));
        const QString Nome = TRestauro::DestinoPadrao(Acentos);
        QCOMPARE(Nome.size(), 64);
        QVERIFY2(Nome.startsWith(QStringLiteral("restaurado_comercio_s_a_xx")), qPrintable(Nome));
        QCOMPARE(TRestauro::DestinoMotivo(Nome), QString());
        // A backtick and an empty name are each refused with a reason.
        QVERIFY(!TRestauro::DestinoMotivo(QStringLiteral("a`b")).isEmpty());
        QVERIFY(!TRestauro::DestinoMotivo(QString()).isEmpty());
    }

    // The restore equals the original: every table's checksum, routines, triggers, events and
    // the view; the report counts each table's rows; progress in bytes fed; nothing left over.
    void restaurarNovo()
    {
        // The scope guard drops the destination even when a comparison below fails.
        const QString Destino = QStringLiteral("orva_restaurado_%1").arg(qApp->applicationPid());
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        TRestauro Restauro(fPerguntas, fRelato);
        QCOMPARE(
            TesteErro([&] { Restauro.Executar(Servidor(), fArquivo, fBanco->Login(), Destino); }),
            QString());
        // One report per step of the restore.
        QCOMPARE(int(fRelato.Etapas.size()), TRestauro::EtapasQuantidade);
        const auto Original = fBanco->Checksums(fBD);
        QCOMPARE(Original.size(), 3);
        QCOMPARE(fBanco->Checksums(Destino), Original);
        QCOMPARE(fBanco->Objetos(Destino), fBanco->Objetos(fBD));
        QCOMPARE(fBanco->Objetos(fBD).size(), 5);
        // The dump's switches of character set went to the restored database, not the original.
        const QString Colacao = QStringLiteral("SELECT DATABASE_COLLATION FROM "
                                               "information_schema.ROUTINES WHERE ROUTINE_NAME = "
                                               "'latino' AND ROUTINE_SCHEMA = '%1';");
        // latino was created while the original was latin1, so its recorded collation is latin1 in
        // both copies.
        QCOMPARE(fBanco->AdminExecutar(Colacao.arg(Destino)),
                 fBanco->AdminExecutar(Colacao.arg(fBD)));
        QVERIFY(fBanco->AdminExecutar(Colacao.arg(Destino)).startsWith(QStringLiteral("latin1")));
        // Both databases end as utf8mb4: the dump's ALTER DATABASE changed only the target, and
        // the original was left alone. The output has one line per row.
        QCOMPARE(fBanco->AdminExecutar(QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME FROM "
                                                      "information_schema.SCHEMATA WHERE "
                                                      "SCHEMA_NAME IN ('%1', '%2');")
                                           .arg(fBD, Destino)),
                 QStringLiteral("utf8mb4\nutf8mb4\n"));
        // The restored view runs against the restored tables.
        QCOMPARE(fBanco->AdminExecutar(QStringLiteral("SELECT nome FROM devedores;"), Destino),
                 QStringLiteral("Padaria \"Pão\"\n"));
        QCOMPARE(Restauro.ObjetosConferidos(), 6);
        QMap<QString, qint64> Linhas;
        for (const TTabelaContagem &T : Restauro.Tabelas())
            Linhas.insert(T.Tabela, T.Linhas);
        QCOMPARE(Linhas, (QMap<QString, qint64>{{QStringLiteral("cliente"), 3},
                                                {QStringLiteral("log"), 0},
                                                {QStringLiteral("nota fiscal"), 6000}}));
        QVERIFY(Restauro.Relatorio().contains(QStringLiteral("nota fiscal: 6000 linha(s)")));
        QVERIFY2(Restauro.Relatorio().contains(QStringLiteral(
                     "Tabelas: 3 · visões: 1 · rotinas: 3 · gatilhos: 1 · eventos: 1")),
                 qPrintable(Restauro.Relatorio()));
        // With no replacing there is no pre-replace copy.
        QVERIFY(Restauro.CopiaSeguranca().isEmpty());
        // The copy reported its bytes, and the feeding step ended at the dump's size.
        QVERIFY(!fRelato.Copias.isEmpty());
        QVERIFY(Restauro.DumpTamanho() > 500000);
        // The last progress report has done equal to total, both the dump's size.
        QVERIFY(
            fRelato.Andamentos.contains(qMakePair(Restauro.DumpTamanho(), Restauro.DumpTamanho())));
        QCOMPARE(Restos(), QStringList());
    }

    // Over the original, only after a safety dump: the changes made since the backup are
    // gone from the database and kept in the copy.
    void substituirOriginal()
    {
        // Checksums as the backup has them, taken before the extra row is added.
        const auto Antes = fBanco->Checksums(fBD);
        fBanco->AdminExecutar(QStringLiteral("INSERT INTO cliente (nome, saldo) VALUES "
                                             "('Depois do backup', 1);"),
                              fBD);
        TRestauro Restauro(fPerguntas, fRelato);
        // The last argument true asks to replace the existing database.
        QCOMPARE(
            TesteErro([&] { Restauro.Executar(Servidor(), fArquivo, fBanco->Login(), fBD, true); }),
            QString());
        // The restore brings the original back to its backed-up rows.
        QCOMPARE(fBanco->Checksums(fBD), Antes);
        const QString Copia = Restauro.CopiaSeguranca();
        // The pre-replace copy is named after the database and kept in the dump folder, with the
        // row added after the backup.
        QVERIFY2(QFileInfo(Copia).fileName().startsWith(QStringLiteral("seguranca_") + fBD),
                 qPrintable(Copia));
        QCOMPARE(QFileInfo(Copia).absolutePath(), fPrivada);
        QVERIFY(TesteLer(Copia).contains("Depois do backup"));
        QVERIFY(Restauro.Relatorio().contains(Copia));
        // Removed by hand: it is not a restauro_* entry, so Restos would not list it, but it must
        // not stay on disk.
        QFile::remove(Copia);
        QCOMPARE(Restos(), QStringList());
    }

    // Each refused with its cause, every existing database as it was, nothing left over.
    void falhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<int>("Causa");
        QTest::addColumn<QString>("Mensagem");
        // The third column is a fragment the error message must contain.
        QTest::newRow("adulterado")
            << "adulterado" << int(TCausa::BackupInvalido) << "o SHA-512 difere";
        QTest::newRow("sem dump") << "semDump" << int(TCausa::BackupInvalido)
                                  << "não contém o arquivo do banco";
        QTest::newRow("dois dumps")
            << "doisDumps" << int(TCausa::BackupInvalido) << "mais de um arquivo";
        QTest::newRow("destino existe")
            << "destinoExiste" << int(TCausa::DestinoExistente) << "já existe";
        QTest::newRow("senha errada") << "senhaErrada" << int(TCausa::LoginBanco) << "1045";
        QTest::newRow("sem SET USER")
            << "semSetUser" << int(TCausa::PermissaoBanco) << "root@localhost";
        QTest::newRow("link cortado") << "linkCortado" << int(TCausa::ConexaoPerdida)
                                      << "chegou incompleto"; // in the middle of the copy
        // The dump check's refusal reaches the restore with its line number.
        QTest::newRow("outro banco no dump")
            << "foraDoBanco" << int(TCausa::BackupInvalido) << "(linha 2: comando do cliente";
        // Made, then removed: a dump the client refuses half-way, and a stop while feeding.
        QTest::newRow("dump com erro") << "dumpComErro" << int(TCausa::Desconhecida) << "1146";
        // Replacing: the database dropped, the dump refused half-way, the safety copy put back.
        QTest::newRow("substituir e falhar")
            << "substituirFalha" << int(TCausa::Desconhecida) << "devolvido ao estado de antes";
        QTest::newRow("interrompido")
            << "interrompido" << int(TCausa::Desconhecida) << "<cancelado>";
        QTest::newRow("outro banco")
            << "outroBanco" << int(TCausa::BackupInvalido) << "não do banco";
    }
    void falhas()
    {
        QFETCH(QString, Caso);
        QFETCH(int, Causa);
        QFETCH(QString, Mensagem);
        // The default destination, a new database named after this process.
        const QString Novo = QStringLiteral("orva_novo_%1").arg(qApp->applicationPid());
        QString Arquivo = fArquivo;
        QString Destino = Novo;
        bool Substituir = false;
        TBDUsuario Login = fBanco->Login();
        int Porta = TSSHDTeste::Porta();
        std::unique_ptr<TProxyTeste> Proxy;
        QStringList Remover; // server files made for the case
        const QString NoServidor = Remoto() + QLatin1Char('/') + fArquivo;
        // The archive's bytes, kept so Final can put them back after adulterado overwrites them.
        const QByteArray Original = TesteLer(NoServidor);
        // Runs on every exit, failed checks included: it restores the archive, removes the case's
        // files, drops the outroBanco database and the restricted user.
        auto Final = qScopeGuard([&] {
            TesteGravar(NoServidor, Original);
            TSSHDTeste::Possuir(NoServidor);
            for (const QString &R : Remover)
                QFile::remove(Remoto() + QLatin1Char('/') + R);
            if (Caso == QLatin1String("outroBanco"))
                fBanco->BancoRemover(Destino);
            fBanco->AdminExecutar(QStringLiteral("DROP USER IF EXISTS 'orva_restrito'@'%';"));
        });
        // Writes each item with the same contents, packs them, uploads the archive, marks it for
        // removal and makes it the file to restore.
        auto ArquivoFazer = [&](const QString &Nome, const QStringList &Itens,
                                const QByteArray &Conteudo = "SELECT 1;\n") {
            // The local folder goes away on return, after the upload.
            QTemporaryDir Pasta;
            QStringList Caminhos;
            for (const QString &Item : Itens) {
                TesteGravar(Pasta.filePath(Item), Conteudo);
                Caminhos << Pasta.filePath(Item);
            }
            T7Zip().Compactar(Caminhos, Pasta.filePath(Nome));
            TSSHDTeste::Gravar(QStringLiteral("backup/") + Nome, TesteLer(Pasta.filePath(Nome)));
            Remover << Nome;
            Arquivo = Nome;
        };

        if (Caso == QLatin1String("adulterado")) {
            QByteArray Mudado = Original;
            // XOR with a nonzero byte changes the middle byte, so the archive's SHA-512 no longer
            // matches.
            Mudado[Mudado.size() / 2] = char(Mudado.at(Mudado.size() / 2) ^ 0x5a);
            TSSHDTeste::Gravar(QStringLiteral("backup/") + fArquivo, Mudado);
        } else if (Caso == QLatin1String("semDump")) {
            ArquivoFazer(QStringLiteral("backup_x_2001-01-01_00-00-00.7z"),
                         {QStringLiteral("leia.txt"), QStringLiteral("dados.sql")});
        } else if (Caso == QLatin1String("doisDumps")) {
            ArquivoFazer(
                QStringLiteral("backup_x_2001-01-01_00-00-01.7z"),
                {QStringLiteral("backup_a_2001.sql"), QStringLiteral("backup_b_2001.sql")});
        } else if (Caso == QLatin1String("destinoExiste")) {
            // The destination is the existing original, and replacing is not asked for.
            Destino = fBD;
        } else if (Caso == QLatin1String("senhaErrada")) {
            Login = TBDUsuario(QString(), QString(), fBanco->Host(), fBanco->Porta(),
                               fBanco->Usuario(), fBanco->Senha() + QLatin1Char('x'));
        } else if (Caso == QLatin1String("semSetUser")) {
            // The user has every right on databases matching orva\_%, so it can make the
            // destination, but lacks the right the dump's root DEFINERs need.
            fBanco->AdminExecutar(
                QStringLiteral("CREATE USER 'orva_restrito'@'%' IDENTIFIED BY 'r3strito';"
                               "GRANT ALL PRIVILEGES ON `orva\\_%`.* TO 'orva_restrito'@'%';"));
            Login = TBDUsuario(QString(), QString(), fBanco->Host(), fBanco->Porta(),
                               QStringLiteral("orva_restrito"), QStringLiteral("r3strito"));
        } else if (Caso == QLatin1String("linkCortado")) {
            TProxyTeste::TOpcoes Opcoes;
            Opcoes.Modo = TProxyTeste::TModo::Cortar;
            // The link is cut halfway through the archive's bytes on their way back to the client.
            Opcoes.Bytes = Original.size() / 2;
            Opcoes.Sentido = TProxyTeste::TSentido::Volta;
            Proxy = std::make_unique<TProxyTeste>(TSSHDTeste::Porta(), Opcoes);
            Porta = Proxy->Porta();
        } else if (Caso == QLatin1String("dumpComErro")) {
            // The first two statements run before the third fails, so the new database has to be
            // dropped again.
            ArquivoFazer(QStringLiteral("backup_x_2001-01-01_00-00-02.7z"),
                         {QStringLiteral("backup_x_2001.sql")},
                         "CREATE TABLE t (a INT);\nINSERT INTO t VALUES (1);\n"
                         "INSERT INTO nao_existe VALUES (1);\n");
        } else if (Caso == QLatin1String("foraDoBanco")) {
            ArquivoFazer(QStringLiteral("backup_x_2001-01-01_00-00-03.7z"),
                         {QStringLiteral("backup_x_2001.sql")},
                         "CREATE TABLE t (a INT);\nUSE " + fBD.toUtf8() +
                             ";\nDROP TABLE cliente;\n");
        } else if (Caso == QLatin1String("substituirFalha")) {
            // The header names the original, so the ALTER DATABASE rule and replacing both apply;
            // the failing INSERT forces the copy back.
            ArquivoFazer(QStringLiteral("backup_x_2001-01-01_00-00-04.7z"),
                         {QStringLiteral("backup_x_2001.sql")},
                         "-- Host: 127.0.0.1    Database: " + fBD.toUtf8() +
                             "\nCREATE TABLE t (a INT);\nINSERT INTO nao_existe VALUES (1);\n");
            Destino = fBD;
            Substituir = true;
        } else if (Caso == QLatin1String("interrompido")) {
            // The cancel is asked for once the step that feeds the dump reports its text.
            fRelato.Interromper = [](const QString &Texto) {
                if (Texto.startsWith(QStringLiteral("Restaurando o banco de dados —")))
                    TEstado::CancelamentoPedir();
            };
        } else if (Caso == QLatin1String("outroBanco")) {
            // Replacing a database other than the one the backup holds is refused.
            Destino = fBanco->BancoCriar(QStringLiteral("outro"));
            Substituir = true;
        }
        QVERIFY2(Original.size() > 200000, "the archive must be larger than the cut");
        // Taken after each case's setup, so outroBanco's new database is part of what must stay.
        const QMap<QString, QString> Antes = Bancos();

        TRestauro Restauro(fPerguntas, fRelato);
        // Stays Desconhecida when the failure is a cancel, which is what the interrompido row
        // expects.
        TCausa Obtida = TCausa::Desconhecida;
        QString Texto;
        try {
            Restauro.Executar(Servidor(Porta), Arquivo, Login, Destino, Substituir);
        } catch (const EOrvaErro &Erro) {
            Obtida = Erro.Causa();
            Texto = Erro.Mensagem();
        } catch (const EOrvaCancelado &) {
            Texto = QStringLiteral("<cancelado>");
        }
        QVERIFY2(!Texto.isEmpty(), "the restore must fail");
        QCOMPARE(int(Obtida), Causa);
        QVERIFY2(Texto.contains(Mensagem), qPrintable(Texto));
        // These two must be refused before any download starts.
        if (Caso == QLatin1String("destinoExiste") || Caso == QLatin1String("senhaErrada"))
            QVERIFY2(fRelato.Transferencias.isEmpty(), "refused before the download");
        QCOMPARE(Bancos(), Antes);
        if (Caso == QLatin1String("substituirFalha")) {
            // The message names the copy put back; the copy is then deleted so Restos stays empty.
            QVERIFY2(Texto.contains(Restauro.CopiaSeguranca()), qPrintable(Texto));
            QVERIFY(QFile::remove(Restauro.CopiaSeguranca()));
        }
        QVERIFY2(Restos().isEmpty(), qPrintable(Restos().join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(tst_URestauro)
#include "tst_URestauro.moc"
