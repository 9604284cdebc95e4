/*
 * Tests backup and restore over a ";"-separated list of servers, with every server named
 * host:port. Each test builds the list from an extra SSH server (TSSHDExtra), either stopped or
 * running with its own key, followed by the fixture server. Expected keys are pinned per server
 * through ServidorBackupChave, written to an ini in fDir that initTestCase selects. The outcome is
 * read back from the history file, the known-hosts copy and the remote folder. init records what
 * the remote folder holds, and cleanup deletes anything a test added there. failover covers
 * backups, restauroDoSegundo covers fetching an archive, and restauroLista covers listing archives
 * across servers.
 */
#include "UBDUtils.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UExecucaoBackup.h"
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

#include <algorithm>
#include <memory>

// A list of backup servers: a run passes over a stopped one or one whose key is not the pinned
// one, and the copy lands, proven, on the next; a refused key is said loudly and never accepted.
class tst_Servidores : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    QString fConhecidos;
    QStringList fAntes; // what the server's folder held before a test: the rest is removed

    // One value: every server of the list pinned to the fixture's key.
    static void ChaveDoTesteFixar()
    {
        // Overwrites the whole ini with one unkeyed value, replacing any per-server pins left by
        // failover.
        TesteGravar(TConfiguracao::Arquivo(),
                    QStringLiteral("[OrvaSuporte]\nServidorBackupChave=%1\n")
                        .arg(TSSHDTeste::ChaveImpressaoDigital())
                        .toUtf8());
    }

    static QStringList NoServidor()
    {
        // Hidden entries are included, so that cleanup also removes hidden files a test leaves.
        return QDir(Remoto()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static QString Nome(int Porta) { return QStringLiteral("127.0.0.1:%1").arg(Porta); }
    static QString Remoto() { return TSSHDTeste::Home() + QStringLiteral("/backup"); }

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_EXTRA_EXIGIR();
        QVERIFY(fDir.isValid());
        // Temporary files go under fDir/tmp, which is created on the next line, and are removed
        // with fDir.
        qputenv("TMPDIR", QFile::encodeName(fDir.filePath(QStringLiteral("tmp"))));
        QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("tmp"))));
        QStandardPaths::setTestModeEnabled(true);
        fConhecidos = TSSHDTeste::ConhecidosCopiar(fDir.path());
        TLibSSH2::ConhecidosArquivoDefinir(fConhecidos);
        TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("OrvaSuporte.ini")));
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());
        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("servidores"));
        fBanco->AdminExecutar(ClientesSql(), fBD);
    }

    void init() { fAntes = NoServidor(); }
    // Removes only entries that were not there at init, so files present before the test survive.
    void cleanup()
    {
        for (const QString &Item : NoServidor())
            if (!fAntes.contains(Item))
                QFile::remove(Remoto() + QLatin1Char('/') + Item);
    }

    void cleanupTestCase()
    {
        TConfiguracao::ArquivoDefinir(QString());
        if (fBanco)
            fBanco->BancoRemover(fBD);
    }

    void failover_data()
    {
        QTest::addColumn<bool>("PrimeiroParado");   // else it runs with a key not the pinned one
        QTest::addColumn<bool>("SegundoCerto");     // the second's pinned key is its own
        QTest::addColumn<QString>("PrimeiroLinha"); // part of the first server's history line
        QTest::newRow("primeiro parado, segundo com a sua chave")
            << true << true << QStringLiteral("não foi possível conectar");
        QTest::newRow("primeiro parado, chave do segundo difere")
            << true << false << QStringLiteral("não foi possível conectar");
        // The first server is running but is pinned to the fixture's key, which it does not
        // present, so it must be refused rather than merely skipped.
        QTest::newRow("chave do primeiro difere, segundo certo")
            << false << true << QStringLiteral("RECUSADO POR SEGURANÇA: A chave de identificação");
    }
    void failover()
    {
        QFETCH(bool, PrimeiroParado);
        QFETCH(bool, SegundoCerto);
        QFETCH(QString, PrimeiroLinha);
        TEstado::Redefinir();
        QFile::remove(THistorico::Arquivo());
        // Snapshot of the known-hosts file, compared after the run to show that no key was added
        // or changed.
        const QByteArray ConhecidosAntes = TesteLer(fConhecidos);

        // The first server has a key of its own; pinned to the second's, it must be refused.
        TSSHDExtra Primeiro;
        // The fingerprint is read before a possible stop, because the pins below need it in every
        // row.
        const QString ChavePrimeiro = Primeiro.ImpressaoDigital();
        if (PrimeiroParado)
            Primeiro.Parar();
        const QString Segundo = Nome(TSSHDTeste::Porta());
        const QString Lista = Nome(Primeiro.Porta()) + QStringLiteral(" ; ") + Segundo;
        // Row "chave do primeiro difere": the first is pinned to the fixture's key but presents
        // ChavePrimeiro. Row "chave do segundo difere": the second is pinned to ChavePrimeiro but
        // presents the fixture's key.
        const QString ChavePrimeiroFixada =
            PrimeiroParado ? ChavePrimeiro : TSSHDTeste::ChaveImpressaoDigital();
        const QString ChaveSegundo =
            SegundoCerto ? TSSHDTeste::ChaveImpressaoDigital() : ChavePrimeiro;
        // The value has the form host:port=key;host:port=key, one pin per server of the list.
        TesteGravar(TConfiguracao::Arquivo(),
                    QStringLiteral("[OrvaSuporte]\nServidorBackupChave=%1=%2;%3=%4\n")
                        .arg(Nome(Primeiro.Porta()), ChavePrimeiroFixada, Segundo, ChaveSegundo)
                        .toUtf8());

        TPerguntasTeste Perguntas;
        TRelatoTeste Relato;
        TExecucaoBackup Execucao(Perguntas, Relato);
        const QString Erro = TesteErro([&] {
            Execucao.Executar(fBanco->Login(fBD, QStringLiteral("Duas Nuvens")),
                              TBackupUsuario(Lista, QStringLiteral("22"), TSSHDTeste::Usuario(),
                                             TSSHDTeste::Senha()),
                              {});
        });

        // Nothing asked, nothing recorded: a pinned key is never traded for another.
        QVERIFY(Perguntas.ChavesPerguntadas.isEmpty());
        QCOMPARE(TesteLer(fConhecidos), ConhecidosAntes);
        const QList<TRegistroBackup> Linhas = THistorico::Ler();
        // At least one history line for the first server's failure and one for the second; the
        // run's error is printed if there are fewer.
        QVERIFY2(Linhas.size() >= 2, qPrintable(Erro));
        QCOMPARE(Linhas.first().Resultado, QStringLiteral("falhou"));
        QCOMPARE(Linhas.first().Servidor, Nome(Primeiro.Porta()));
        QVERIFY2(Linhas.first().Mensagem.contains(PrimeiroLinha),
                 qPrintable(Linhas.first().Mensagem));
        const QString Arquivo = QFileInfo(Execucao.Trabalho().ArquivoNome()).fileName();
        if (SegundoCerto) {
            QCOMPARE(Erro, QString());
            // Exactly two lines: the first server failed, the second proven.
            QCOMPARE(Linhas.size(), 2);
            QCOMPARE(Linhas.last().Resultado, QStringLiteral("comprovado"));
            QCOMPARE(Linhas.last().Servidor, Segundo);
            QVERIFY(QFile::exists(Remoto() + QLatin1Char('/') + Arquivo));
            QCOMPARE(Execucao.Trabalho().Servidor(), Segundo);
            const QString Avisos = Execucao.Trabalho().Avisos().join(QLatin1Char('\n'));
            QVERIFY2(Avisos.contains(QStringLiteral("servidor %1 ").arg(Nome(Primeiro.Porta()))),
                     qPrintable(Avisos));
            // The loud refusal appears among the warnings only when the first server was running
            // with the wrong key.
            QCOMPARE(Avisos.contains(QStringLiteral("RECUSADO POR SEGURANÇA")), !PrimeiroParado);
            return;
        }
        // The second's key differs: refused for that server, said as such, and the run fails.
        QVERIFY2(Erro.contains(QStringLiteral("• %1 (RECUSADO POR SEGURANÇA): A chave de "
                                              "identificação do servidor")
                                   .arg(Segundo)),
                 qPrintable(Erro));
        // The refusal names the key that is pinned, here ChavePrimeiro, so the message tells which
        // key was expected.
        QVERIFY2(Erro.contains(QStringLiteral("ServidorBackupChave exige %1").arg(ChavePrimeiro)),
                 qPrintable(Erro));
        // Three lines: the first server's failure, the second's refusal, and a final "falhou" line
        // for the run as a whole, which is not valid.
        QCOMPARE(Linhas.size(), 3);
        QCOMPARE(Linhas.at(1).Servidor, Segundo);
        QVERIFY(Linhas.at(1).Mensagem.startsWith(QStringLiteral("RECUSADO POR SEGURANÇA")));
        QCOMPARE(Linhas.last().Resultado, QStringLiteral("falhou"));
        QVERIFY(!Linhas.last().Valido());
        // Nothing was uploaded anywhere, since both servers were passed over.
        QVERIFY(!QFile::exists(Remoto() + QLatin1Char('/') + Arquivo));
    }

    // The restore fetches from the first server of the list that holds the archive: a stopped
    // one before it is passed over, and the database comes back equal.
    void restauroDoSegundo()
    {
        TEstado::Redefinir();
        QFile::remove(THistorico::Arquivo());
        ChaveDoTesteFixar();
        TPerguntasTeste Perguntas;
        TRelatoNulo Relato;
        TExecucaoBackup Execucao(Perguntas, Relato);
        const QString Segundo = Nome(TSSHDTeste::Porta());
        // First a backup to the fixture server alone, so that only the second server of the
        // restore list holds the archive.
        QCOMPARE(TesteErro([&] {
                     Execucao.Executar(fBanco->Login(fBD, QStringLiteral("Duas Nuvens")),
                                       TBackupUsuario(Segundo, QStringLiteral("22"),
                                                      TSSHDTeste::Usuario(), TSSHDTeste::Senha()),
                                       {});
                 }),
                 QString());
        const QString Arquivo = QFileInfo(Execucao.Trabalho().ArquivoNome()).fileName();
        // A stopped server placed first in the restore list must be passed over.
        TSSHDExtra Parado;
        Parado.Parar();
        // The process id makes the target database's name unique to this run, and the guard drops
        // it on every exit.
        const QString Destino =
            QStringLiteral("orva_restaurado_servidores_%1").arg(QCoreApplication::applicationPid());
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        TRestauro Restauro(Perguntas, Relato);
        QCOMPARE(TesteErro([&] {
                     Restauro.Executar(
                         TBackupUsuario(Nome(Parado.Porta()) + QLatin1Char(';') + Segundo,
                                        QStringLiteral("22"), TSSHDTeste::Usuario(),
                                        TSSHDTeste::Senha()),
                         Arquivo, fBanco->Login(), Destino);
                 }),
                 QString());
        // Equal checksums show the restored database matches the one that was backed up.
        QCOMPARE(fBanco->Checksums(Destino), fBanco->Checksums(fBD));
    }

    // The restore looks on every server: a stopped one is said, the others' backups listed
    // with the server that holds each.
    void restauroLista()
    {
        TEstado::Redefinir();
        // A placeholder archive with dummy content: it is only listed, never opened.
        const QString Backup = QStringLiteral("backup_duas_nuvens_2026-12-01_22-00-00.7z");
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Backup, "7z");
        TSSHDExtra Parado;
        Parado.Parar();
        const QString Segundo = Nome(TSSHDTeste::Porta());
        ChaveDoTesteFixar();
        TPerguntasTeste Perguntas;
        TRelatoNulo Relato;
        TBackup Conexao(Perguntas, Relato);
        QStringList Avisos;
        QList<TBackupNuvem> Lista;
        QCOMPARE(TesteErro([&] {
                     Lista = TRestauro::ListarServidores(
                         Conexao,
                         TBackupUsuario(Nome(Parado.Porta()) + QLatin1Char(';') + Segundo,
                                        QStringLiteral("22"), TSSHDTeste::Usuario(),
                                        TSSHDTeste::Senha()),
                         Avisos);
                 }),
                 QString());
        const auto Achado = std::find_if(Lista.cbegin(), Lista.cend(),
                                         [&](const TBackupNuvem &b) { return b.Nome == Backup; });
        QVERIFY(Achado != Lista.cend());
        // Every listed backup is attributed to the second server, since the stopped one could not
        // be queried.
        for (const TBackupNuvem &Item : Lista)
            QCOMPARE(Item.Servidor, Segundo);
        // Exactly one warning, and it names the stopped server.
        QCOMPARE(Avisos.size(), 1);
        QVERIFY2(
            Avisos.first().startsWith(
                QStringLiteral("O servidor %1 não pôde ser consultado").arg(Nome(Parado.Porta()))),
            qPrintable(Avisos.first()));
    }
};

QTEST_GUILESS_MAIN(tst_Servidores)
#include "tst_Servidores.moc"
