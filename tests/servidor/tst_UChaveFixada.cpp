/*
 * Checks that a server key fingerprint set as ServidorBackupChave in the INI alone decides whether
 * TBackup's login accepts the test SSH server. initTestCase points the known-hosts file and the
 * configuration file at a temporary folder. Each login row then rewrites the INI, deletes the
 * known-hosts file and logs in with a TPerguntasTeste that would trust any key. The login must
 * either succeed or fail with text containing the row's Erro. In every row no key question is
 * recorded and no known-hosts file appears. On success, a command run on the same client proves
 * the session works.
 */
#include "UBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// ServidorBackupChave: the one server key accepted, by the wizard and the command line alike
// (both log in through TBackup), without asking and without the known-hosts file.
class tst_UChaveFixada : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    QString fConhecidos;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        // Only the path is fixed here; login deletes the file before each row, so its absence
        // afterwards shows the login wrote nothing there.
        fConhecidos = fDir.filePath(QStringLiteral("known_hosts"));
        TLibSSH2::ConhecidosArquivoDefinir(fConhecidos);
        TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("OrvaSuporte.ini")));
    }

    // Undoes the redirection made in initTestCase.
    void cleanupTestCase() { TConfiguracao::ArquivoDefinir(QString()); }

    void login_data()
    {
        QTest::addColumn<QString>("Fixada");
        QTest::addColumn<QString>("Erro"); // part of the refusal; empty: logged in
        const QString Certa = TSSHDTeste::ChaveImpressaoDigital();
        QTest::newRow("a do servidor") << Certa << QString();
        // Expects surrounding spaces and a trailing '=' to be ignored when the pinned value is
        // compared.
        QTest::newRow("copiada com '=' e espaços") << "  " + Certa + "=  " << QString();
        // 43 base64 characters is the unpadded length of a 32-byte SHA-256 digest, so only the
        // value differs from the real key; the refusal text quotes just the start "SHA256:BBB",
        // which contains() accepts.
        QTest::newRow("outra")
            << QStringLiteral("SHA256:") + QString(43, QLatin1Char('B'))
            << QStringLiteral("é %1 %2, mas a configuração ServidorBackupChave exige SHA256:BBB")
                   .arg(TSSHDTeste::ChaveTipo(), Certa);
        QTest::newRow("outra forma de impressão")
            << QStringLiteral("MD5:9a:3e:00")
            << QStringLiteral("não é uma impressão digital SHA-256");
    }
    void login()
    {
        QFETCH(QString, Fixada);
        QFETCH(QString, Erro);
        TEstado::Redefinir();
        TesteGravar(TConfiguracao::Arquivo(),
                    "[OrvaSuporte]\nServidorBackupChave=" + Fixada.toUtf8() + '\n');
        QFile::remove(fConhecidos);
        // A person would say yes: asking at all is the fault.
        TPerguntasTeste Perguntas;
        Perguntas.Confiar = true;
        TRelatoNulo Relato;
        TBackup Backup(Perguntas, Relato);
        const QString Resultado = TesteErro([&] {
            Backup.Login(TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                                        TSSHDTeste::Usuario(), TSSHDTeste::Senha()));
        });
        // Matching by contains() lets a row hold only a telling part of the refusal, and on
        // failure the whole message is printed.
        QVERIFY2(Erro.isEmpty() ? Resultado.isEmpty() : Resultado.contains(Erro),
                 qPrintable(Resultado));
        QVERIFY(Perguntas.ChavesPerguntadas.isEmpty());
        QVERIFY(!QFile::exists(fConhecidos));
        if (Erro.isEmpty()) {
            int Codigo = -1;
            qint64 Bytes = 0;
            QCOMPARE(Backup.Cliente().Executar("echo ok", Codigo, Bytes), QByteArray("ok\n"));
        }
    }
};

QTEST_GUILESS_MAIN(tst_UChaveFixada)
#include "tst_UChaveFixada.moc"
