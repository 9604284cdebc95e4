/*
 * Runs a full backup job against the test MariaDB and the test SSH server with the D-Bus session
 * address removed, so no credential store can hold a recovery code. For each ini setting it checks
 * whether the archive was sealed, what warning or error the job gave, and whether a key file
 * landed beside the archive. initTestCase prepares the temporary folder, the known-hosts copy, a
 * remote folder owned by the SSH user and the database. init resets TEstado and the question and
 * report doubles before every row. semCofre writes the ini, runs TTrabalhoBackup and inspects the
 * server. Its scope guards clear the ini path and delete the uploaded files, even when a check
 * fails.
 */
#include "U7Zip.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UChaveBackup.h"
#include "UChaveTeste.h"
#include "UCodigoRecuperacao.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UFalhas.h"
#include "UMariaDBTeste.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"
#include "UTrabalhoBackup.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Encrypted backups on a machine without a credential store (this test runs outside any D-Bus
// session): the code cannot be kept, so it is never used.
class tst_BackupSemCofre : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;

    static TBackupUsuario Servidor()
    {
        return TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                              TSSHDTeste::Usuario(), TSSHDTeste::Senha());
    }
    static QString Remoto() { return TSSHDTeste::Home() + QStringLiteral("/backup"); }

private Q_SLOTS:
    void initTestCase()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fDir.isValid());
        QVERIFY(TesteTemporariaDefinir(fDir.filePath(QStringLiteral("tmp"))));
        // Test mode keeps standard paths, such as the dump folder removed in cleanupTestCase, away
        // from the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        // Without a session bus address no credential store is reachable. This is the situation
        // every row tests.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        // The remote backup folder must exist and belong to the SSH user before any upload.
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());
        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("sem_cofre"));
        fBanco->AdminExecutar(ClientesSql(), fBD);
    }

    void init()
    {
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
    }

    void cleanupTestCase()
    {
        if (fBanco)
            fBanco->BancoRemover(fBD);
        // Dumps left in the dump folder by the rows are removed with it.
        QDir(TBDUtils::DumpPasta()).removeRecursively();
    }

    // A backup is never stopped for the missing store: sealed for the maker's certificate
    // alone, or plain when nobody could open it; a bad value of the setting fails before the
    // dump.
    void semCofre_data()
    {
        QTest::addColumn<QByteArray>("Ini");
        QTest::addColumn<bool>("Cifrado");
        QTest::addColumn<QString>("Aviso"); // in the run's warnings, or its error
        // Only a recovery certificate: the archive is sealed for that certificate alone, and a key
        // file is uploaded beside it.
        QTest::newRow("certificado") << QByteArray("ChaveRecuperacao=orva.crt\n") << true
                                     << "só a Orva Sistemas consegue abri-lo";
        QTest::newRow("sim sem certificado")
            << QByteArray("CriptografarBackup=sim\n") << false << "feito sem criptografia";
        // An unknown value fails the run before the dump. Its error quotes the setting, which is
        // what the next check in semCofre relies on.
        QTest::newRow("valor inválido")
            << QByteArray("CriptografarBackup=talvez\n") << false << "CriptografarBackup=talvez";
    }
    void semCofre()
    {
        QFETCH(QByteArray, Ini);
        QFETCH(bool, Cifrado);
        QFETCH(QString, Aviso);
        // Creates a certificate and private key named "orva" in fDir, the same folder where the
        // ini naming orva.crt is written.
        const TParRecuperacao Par = ParRecuperacaoCriar(fDir.path(), QStringLiteral("orva"));
        QVERIFY(!Par.Certificado.isEmpty());
        const QString Arquivo = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        TesteGravar(Arquivo, "[OrvaSuporte]\n" + Ini);
        TConfiguracao::ArquivoDefinir(Arquivo);
        // Clears the ini path on every exit, so later rows and tests do not read this file.
        const auto Repor = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        const QString Erro = TesteErro([&] {
            Trabalho.Executar(fBanco->Login(fBD, QStringLiteral("Sem Cofre")), Servidor(), {});
        });
        // Only the "valor inválido" row has an Aviso that starts with the setting's name. An empty
        // DumpNome shows that no dump was made.
        if (Aviso.startsWith(QLatin1String("CriptografarBackup"))) {
            QVERIFY2(Erro.contains(Aviso), qPrintable(Erro));
            QVERIFY(Trabalho.DumpNome().isEmpty());
            return;
        }
        QCOMPARE(Erro, QString());
        QVERIFY2(Trabalho.Avisos().join(QLatin1Char(' ')).contains(Aviso),
                 qPrintable(Trabalho.Avisos().join(QLatin1Char(' '))));
        // No recovery code is produced, because none could be stored.
        QCOMPARE(Trabalho.CodigoNovo(), QString());
        const QString Nome = QFileInfo(Trabalho.ArquivoNome()).fileName();
        // The key file's name is derived from the archive's name, and it sits beside the archive
        // in the remote folder.
        const QString Chave = Remoto() + QLatin1Char('/') + TChaveBackup::Nome(Nome);
        const auto Apagar = qScopeGuard([&] {
            QFile::remove(Remoto() + QLatin1Char('/') + Nome);
            QFile::remove(Chave);
        });
        QCOMPARE(QFile::exists(Chave), Cifrado);
        if (!Cifrado)
            return;
        // Opening the key with the private key gives the archive password, and the archive then
        // lists its single entry.
        const QString Senha = TChaveBackup::AbrirChave(TesteLer(Chave), TesteLer(Par.Privada));
        QCOMPARE(T7Zip().Listar(Trabalho.ArquivoNome(), Senha).size(), 1);
        // No code opens it: opening it with a code says so at once, asking for none.
        QVERIFY(!TChaveBackup::CodigoAbre(TesteLer(Chave)));
        // A key sealed with a generated code reports CodigoAbre true, so the false above comes
        // from this key having been sealed without one.
        QVERIFY(
            TChaveBackup::CodigoAbre(TChaveBackup::Selar(Senha, {}, TChaveBackup::CodigoGerar())));
        // What the page shows: this message alone, not the wrong-code explanation before it.
        QString Recusa;
        try {
            // An empty code is passed. The error text is captured as the page would show it.
            TCodigoRecuperacao::SenhaAbrir(TesteLer(Chave), QString(), fPerguntas);
        } catch (const EOrvaErro &E) {
            Recusa = TFalhas::Texto(E);
        }
        QVERIFY2(Recusa.startsWith(QStringLiteral("Este backup foi criptografado sem código")),
                 qPrintable(Recusa));
        // The refusal comes before any code is asked for.
        QVERIFY(fPerguntas.CodigosPedidos.isEmpty());
        // Without the password the archive cannot even be listed, which shows it really is
        // encrypted.
        QVERIFY(TesteErro([&] { T7Zip().Listar(Trabalho.ArquivoNome()); }) != QString());
    }
};

QTEST_GUILESS_MAIN(tst_BackupSemCofre)
#include "tst_BackupSemCofre.moc"
