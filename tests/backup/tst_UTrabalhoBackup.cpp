/*
 * Runs TTrabalhoBackup::Executar end to end against a test MariaDB database and a test SSH server.
 * It checks what the job reports through TRelatoTeste and TPerguntasTeste, which files it leaves
 * in the private and temporary folders, and what reaches the remote backup folder. initTestCase
 * points TMPDIR inside the temporary dir, turns on Qt's test paths and builds one database and a
 * set of extra files that the cases share. init resets TEstado, both recorders and both folders,
 * so each case starts with empty folders and fresh reports. The cases cover a full run, an awkward
 * company name, sending only after packing, failures at each step, checks that refuse before any
 * dump, and stops at three points.
 */
#include "U7Zip.h"
#include "UBDProgramas.h"
#include "UBDUtils.h"
#include "UBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UMariaDBTeste.h"
#include "UNomeArquivo.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"
#include "UTrabalhoBackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// Step titles of a complete run, in order. The failure and stop cases compare against a prefix of
// this list, so a change in the job's step order shows up in several cases at once.
const QStringList EtapasTodas = {
    QStringLiteral("Criando o backup"), QStringLiteral("Preparando para o upload"),
    QStringLiteral("Fazendo login na nuvem"), QStringLiteral("Enviando o backup para a nuvem")};

// Entry names sorted by name, with hidden entries included and . and .. left out, so a stray
// dot-file also breaks an exact-listing check. A missing folder gives an empty list.
QStringList Itens(const QString &Pasta)
{
    return QDir(Pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDir::Name);
}
} // namespace

class tst_UTrabalhoBackup : public QObject
{
    Q_OBJECT

private:
    // Holds every path the cases write outside the server's home; Qt removes it when the test
    // object is destroyed.
    QTemporaryDir fDir;
    QString fTemp;    // the jobs' temporary folder: nothing of a run may stay there
    QString fPrivada; // the user's private folder, where dumps and archives are made
    // Created once in initTestCase and kept for the whole run.
    std::unique_ptr<TMariaDBTeste> fBanco;
    // Name returned by BancoCriar; every login in these cases uses it as the database.
    QString fBD;
    QString fArquivo, fPasta; // the extra files
    // Both recorders are passed to every job and replaced in init, so hooks and records set by one
    // case never reach the next.
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;

    // Login under the company name "Minha Empresa". Only the password varies, so falhas can pass a
    // wrong one while host, port and user stay right.
    TBDUsuario BD(const QString &Senha) const
    {
        return TBDUsuario(QStringLiteral("Minha Empresa"), fBD, fBanco->Host(), fBanco->Porta(),
                          fBanco->Usuario(), Senha);
    }

    // Account on the test SSH server; the defaults log in. The port is text so that antesDoDump
    // can pass values exactly as typed, such as "abc" or "70000".
    static TBackupUsuario Servidor(const QString &Porta = QString::number(TSSHDTeste::Porta()),
                                   const QString &Senha = TSSHDTeste::Senha())
    {
        return TBackupUsuario(TSSHDTeste::Host(), Porta, TSSHDTeste::Usuario(), Senha);
    }

    // Folder under the SSH user's home that runs send to; backupCompleto expects it seen from the
    // server as ./backup/.
    static QString Remoto() { return TSSHDTeste::Home() + QStringLiteral("/backup"); }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        // Every case dumps: the MySQL programs cannot be built for Windows here.
        const TBDProgramas Programas = TBDProgramas::Localizar();
        if (Programas.Dump.isEmpty() || Programas.Cliente.isEmpty())
            QSKIP("Sem mysqldump.exe e mysql.exe neste computador.");
#endif
        QVERIFY(fDir.isValid());
        // TMPDIR is set before anything makes a temporary file, so temporary files made through it
        // land in fTemp, where init and the cases look for leftovers.
        fTemp = fDir.filePath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(fTemp));
        // Test mode is on before DumpPasta is read, so any QStandardPaths location it uses
        // resolves to Qt's test folders.
        QStandardPaths::setTestModeEnabled(true);
        fPrivada = TBDUtils::DumpPasta();
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        // The remote folder must exist before any send; the cases compare its listing from before
        // and after a run.
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());

        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("trabalho"));
        // The schema mixes an InnoDB table with a foreign key, a MyISAM table, a trigger and a
        // stored function, plus a text with an escaped break and a NULL. The restore check in
        // backupCompleto therefore covers more than plain rows.
        fBanco->AdminExecutar(
            ClientesSql() +
                QStringLiteral(
                    "CREATE TABLE pedido (id INT PRIMARY KEY, cliente_id INT, obs TEXT, "
                    "FOREIGN KEY (cliente_id) REFERENCES cliente(id)) ENGINE=InnoDB;"
                    "INSERT INTO pedido VALUES (1, 1, 'linha1\\nlinha2'), (2, 2, NULL);"
                    "CREATE TABLE log (msg VARCHAR(200)) ENGINE=MyISAM;"
                    "CREATE TRIGGER pedido_log AFTER INSERT ON pedido FOR EACH ROW "
                    "INSERT INTO log VALUES (CONCAT('pedido ', NEW.id));"
                    "CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;"),
            fBD);

        // The extra file has a space in its name and a 70003-byte body. The folder nests two
        // levels deep, so unpacking can show that relative paths were kept.
        fArquivo = fDir.filePath(QStringLiteral("extras/contrato assinado.pdf"));
        TesteGravar(fArquivo, QByteArray(70000, 'p') + "fim");
        fPasta = fDir.filePath(QStringLiteral("extras/Notas Fiscais"));
        TesteGravar(fPasta + QStringLiteral("/2024/03/nf-1.xml"), "<nf>1</nf>");
        TesteGravar(fPasta + QStringLiteral("/leia.txt"), "notas\n");
    }

    void init()
    {
        // TEstado holds the dump name and the stop request that the cases read after a run, so it
        // must start empty each time.
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
        // Each folder is emptied and remade, so exact listings see only what the current run made.
        for (const QString &Pasta : {fTemp, fPrivada}) {
            QDir(Pasta).removeRecursively();
            QVERIFY(QDir().mkpath(Pasta));
        }
    }

    void cleanupTestCase()
    {
        // Guarded because initTestCase can skip or fail before fBanco is made.
        if (fBanco)
            fBanco->BancoRemover(fBD);
    }

    // One run, checked from the reports to the restored database.
    void backupCompleto()
    {
        // Sentinels that only AoMostrar changes: if the viewer never ran, -1 and true fail the
        // checks below.
        int EtapasNoVisor = -1;
        bool ArquivoNoVisor = true;
        QString DumpNoVisor;
        // Captures the state at the moment the dump is shown: how many steps were reported,
        // whether an archive existed yet, and what TEstado held.
        fPerguntas.AoMostrar = [&](const QString &Dump) {
            EtapasNoVisor = int(fRelato.Etapas.size());
            ArquivoNoVisor = QFile::exists(TTrabalhoBackup::ArquivoCompactadoNome(Dump));
            DumpNoVisor = TEstado::DumpNome();
        };
        // Moved back one second because the name is stamped to the second. A start at 10:00:00.700
        // stamps 10:00:00, which would fall before an unadjusted Inicio.
        const QDateTime Inicio = QDateTime::currentDateTime().addMSecs(-1000);
        // An earlier run's dump and archive, which this run replaces.
        TesteGravar(fPrivada + QStringLiteral("/backup_antiga_2020-01-01_00-00-00.sql"),
                    "-- velho");
        // Named for another company and an old date; the exact listing below shows the run removed
        // them.
        TesteGravar(fPrivada + QStringLiteral("/backup_antiga_2020-01-01_00-00-00.7z"), "velho");
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        // TesteErro yields an empty string when the call succeeds, so this comparison asserts a
        // clean run.
        QCOMPARE(TesteErro([&] {
                     Trabalho.Executar(BD(fBanco->Senha()), Servidor(), {fArquivo, fPasta});
                 }),
                 QString());
        const QDateTime Fim = QDateTime::currentDateTime();

        QCOMPARE(fRelato.Etapas, EtapasTodas);
        // Keeps the job's declared step count equal to the titles it actually reports.
        QCOMPARE(int(fRelato.Etapas.size()), TTrabalhoBackup::EtapasQuantidade);
        // The packing moves the bar as its line counts, up to the whole step.
        QList<QPair<qint64, qint64>> Compactando;
        // Progress pairs with a total of 100 are taken as the packing's. Since every second value
        // is 100, is_sorted orders them by the first value alone, so for example (10,100),
        // (55,100), (100,100) passes and any step backwards fails.
        for (const auto &Par : std::as_const(fRelato.Andamentos))
            if (Par.second == 100)
                Compactando << Par;
        QVERIFY(!Compactando.isEmpty());
        QCOMPARE(Compactando.last(), qMakePair(qint64(100), qint64(100)));
        QVERIFY(std::is_sorted(Compactando.cbegin(), Compactando.cend()));
        QVERIFY(fRelato.Situacoes.contains(QStringLiteral("Compactando o backup — 100%")));
        // The dump was shown once, after the dump step and before anything was packed; it was
        // already remembered for an error's offer.
        const QString Dump = Trabalho.DumpNome();
        QCOMPARE(fPerguntas.ArquivosMostrados, QStringList{Dump});
        // One step reported at viewing time puts the viewer right after "Criando o backup" and
        // before "Preparando para o upload".
        QCOMPARE(EtapasNoVisor, 1);
        QVERIFY(!ArquivoNoVisor);
        QCOMPARE(DumpNoVisor, Dump);
        QCOMPARE(TEstado::DumpNome(), Dump);

        // Both files in the private folder, those of earlier runs gone, and nothing left in the
        // temporary folder.
        const QString Arquivo = Trabalho.ArquivoNome();
        // The archive name is derived from the dump's name, which lets falhas rebuild it from
        // DumpNome alone.
        QCOMPARE(Arquivo, TTrabalhoBackup::ArquivoCompactadoNome(Dump));
        const QString Nome = QFileInfo(Arquivo).fileName();
        QCOMPARE(QFileInfo(Dump).absolutePath(), fPrivada);
        // Both files share a base name, and ".7z" sorts before ".sql" because '7' comes before
        // 's'; that fixes the order of this expected list.
        QCOMPARE(Itens(fPrivada), QStringList({Nome, QFileInfo(Dump).fileName()}));
        QCOMPARE(Itens(fTemp), QStringList());
        // The company name appears lowercased with its space made an underscore, followed by the
        // time to the second. Parsing that time back and bounding it by Inicio and Fim shows it
        // was stamped during this run.
        const QRegularExpressionMatch Partes =
            QRegularExpression(QStringLiteral("^backup_minha_empresa_(\\d{4}-\\d\\d-\\d\\d_\\d\\d-"
                                              "\\d\\d-\\d\\d)\\.7z$"))
                .match(Nome);
        QVERIFY2(Partes.hasMatch(), qPrintable(Nome));
        const QDateTime Momento =
            QDateTime::fromString(Partes.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        QVERIFY2(Momento >= Inicio && Momento <= Fim, qPrintable(Partes.captured(1)));

        // On the server under ./backup/, proven by the digest of the file sent.
        QCOMPARE(Trabalho.NuvemCaminho(), QStringLiteral("./backup/") + Nome);
        const QString NoServidor = Remoto() + QLatin1Char('/') + Nome;
        const QByteArray Bytes = TesteLer(Arquivo);
        QCOMPARE(TesteLer(NoServidor), Bytes);
        QCOMPARE(Trabalho.Sha512(),
                 QCryptographicHash::hash(Bytes, QCryptographicHash::Sha512).toHex());
        // It went while 7-Zip wrote it: the send after the packing found all of it there.
        QCOMPARE(Trabalho.JaNoServidor(), qint64(Bytes.size()));
        // A single transfer titled by TBackup::EnvioTitulo and one Conferencias entry; the copy
        // progress ends at size of size.
        QCOMPARE(fRelato.Transferencias, QStringList{TBackup::EnvioTitulo()});
        QCOMPARE(fRelato.Conferencias, 1);
        QVERIFY(!fRelato.Copias.isEmpty());
        QCOMPARE(fRelato.Copias.last(), qMakePair(qint64(Bytes.size()), qint64(Bytes.size())));

        // Fetched back and unpacked: the extras, then the dump, all at the root.
        const QString Baixado = fDir.filePath(QStringLiteral("baixado.7z"));
        {
            TRelatoNulo Relato;
            TBackup Backup(fPerguntas, Relato);
            Backup.Login(Servidor());
            Backup.Download(Trabalho.NuvemCaminho(), Baixado);
        }
        // Removed so the server folder does not grow across cases.
        QFile::remove(NoServidor);
        const QString Extraido = fDir.filePath(QStringLiteral("extraido"));
        T7Zip().Extrair(Baixado, Extraido);
        QStringList Arquivos;
        // Relative paths, sorted case-sensitively: 'N' sorts before the lowercase 'b' and 'c', so
        // the folder's files come first. The list shows the extras sit at the root and the folder
        // kept its subfolders.
        QDirIterator It(Extraido, QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext())
            Arquivos << QDir(Extraido).relativeFilePath(It.next());
        Arquivos.sort();
        QCOMPARE(Arquivos,
                 QStringList({QStringLiteral("Notas Fiscais/2024/03/nf-1.xml"),
                              QStringLiteral("Notas Fiscais/leia.txt"), QFileInfo(Dump).fileName(),
                              QStringLiteral("contrato assinado.pdf")}));
        QCOMPARE(TesteLer(Extraido + QStringLiteral("/contrato assinado.pdf")), TesteLer(fArquivo));
        QCOMPARE(TesteLer(Extraido + QStringLiteral("/Notas Fiscais/2024/03/nf-1.xml")),
                 QByteArray("<nf>1</nf>"));
        QCOMPARE(TesteLer(Extraido + QStringLiteral("/Notas Fiscais/leia.txt")),
                 QByteArray("notas\n"));
        const QString DumpExtraido = Extraido + QLatin1Char('/') + QFileInfo(Dump).fileName();
        // The extracted dump is compared and then run, not the local one, so the checks prove what
        // travelled through the server.
        QCOMPARE(TesteLer(DumpExtraido), TesteLer(Dump));

        // The dump restores into a fresh database with the same contents and objects.
        const QString Restaurado = fBanco->BancoCriar(QStringLiteral("restaurado"));
        // Drops the restored database even when a check below fails and leaves the case early.
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Restaurado); });
        TBDUtils(fBanco->Login(Restaurado)).ExecutarArquivo(DumpExtraido);
        const auto Original = fBanco->Checksums(fBD);
        // The counts are pinned so that two empty lists cannot pass as equal. Matching lists on
        // the restored side show that both rows and objects came back.
        QCOMPARE(Original.size(), 3);
        QCOMPARE(fBanco->Checksums(Restaurado), Original);
        const QStringList Objetos = fBanco->Objetos(fBD);
        QCOMPARE(Objetos.size(), 2);
        QCOMPARE(fBanco->Objetos(Restaurado), Objetos);
    }

    // A company whose name holds characters no file name may hold backs up all the same, on
    // Windows as on Linux.
    void empresaComBarra()
    {
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        // The slash and space must become underscores while the accent stays, giving the prefix
        // checked below. An empty extras list still makes a full run.
        const TBDUsuario Login(QStringLiteral("Comércio S/A"), fBD, fBanco->Host(), fBanco->Porta(),
                               fBanco->Usuario(), fBanco->Senha());
        QCOMPARE(TesteErro([&] { Trabalho.Executar(Login, Servidor(), {}); }), QString());
        const QString Nome = QFileInfo(Trabalho.ArquivoNome()).fileName();
        QVERIFY2(Nome.startsWith(QStringLiteral("backup_comércio_s_a_")), qPrintable(Nome));
        QVERIFY(TNomeArquivo::Valido(Nome));
        // The slash does not push the dump into a subfolder; it lands directly in the private
        // folder.
        QCOMPARE(QFileInfo(Trabalho.DumpNome()).absolutePath(), fPrivada);
        const QString NoServidor = Remoto() + QLatin1Char('/') + Nome;
        QCOMPARE(TesteLer(NoServidor), TesteLer(Trabalho.ArquivoNome()));
        QFile::remove(NoServidor);
    }

    // Told not to, the run sends the archive only once packed, whole and proven.
    void envioDepoisDaCompactacao()
    {
        const QString Arquivo = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        // The guard restores the default settings path even if a check fails, so later cases do
        // not read this file.
        TConfiguracao::ArquivoDefinir(Arquivo);
        const auto Restaurar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        TesteGravar(Arquivo, "[OrvaSuporte]\nEnviarDuranteCompactacao=Nao\n");
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        QCOMPARE(TesteErro([&] { Trabalho.Executar(BD(fBanco->Senha()), Servidor(), {fArquivo}); }),
                 QString());
        // Zero bytes were already on the server, so nothing was sent while 7-Zip was writing.
        QCOMPARE(Trabalho.JaNoServidor(), qint64(0));
        const QString NoServidor =
            Remoto() + QLatin1Char('/') + QFileInfo(Trabalho.ArquivoNome()).fileName();
        QCOMPARE(TesteLer(NoServidor), TesteLer(Trabalho.ArquivoNome()));
        QFile::remove(NoServidor);
    }

    // Each failure ends the run with its message; after the dump exists it stays, named for the
    // offer to show it.
    void falhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Mensagem"); // part of the error's text
        QTest::addColumn<int>("Etapas");       // steps reported before it
        // Etapas counts the steps reported before the failure: the database password fails in step
        // one, login problems in step three, and a failed proof in step four, after sending.
        QTest::newRow("senha do banco") << "banco"
                                        << "Access denied" << 1;
        QTest::newRow("senha do servidor") << "senha"
                                           << "Authentication by password failed." << 3;
        QTest::newRow("servidor inacessível") << "inacessivel"
                                              << "Could not connect" << 3;
        QTest::newRow("cópia não confere")
            << "prova"
            << "O ArquivoNuvem de backup da nuvem não foi copiado corretamente" << 4;
    }
    void falhas()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Mensagem);
        QFETCH(int, Etapas);
        QString SenhaBD = fBanco->Senha();
        TBackupUsuario Conta = Servidor();
        // A second server whose sha512sum reports another digest; its key is accepted.
        std::unique_ptr<TSSHDFalso> Falso;
        if (Caso == QLatin1String("banco")) {
            SenhaBD = QStringLiteral("errada");
        } else if (Caso == QLatin1String("senha")) {
            Conta = Servidor(QString::number(TSSHDTeste::Porta()), QStringLiteral("errada"));
        } else if (Caso == QLatin1String("inacessivel")) {
            Conta = Servidor(QString::number(TestePortaFechada()));
        } else {
            SSHD_EXTRA_EXIGIR();
            Falso = std::make_unique<TSSHDFalso>(QStringLiteral("sha512sum"), Sha512Errado);
            Conta = Servidor(QString::number(Falso->Porta()));
        }
        // Taken before the run; an equal listing afterwards shows the failed run added nothing to
        // the server.
        const QStringList NoServidor = Itens(Remoto());

        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        const QString Erro = TesteErro([&] {
            Trabalho.Executar(BD(SenhaBD), Conta, {fArquivo, fPasta});
        });
        QVERIFY2(Erro.contains(Mensagem), qPrintable(Erro));
        QCOMPARE(fRelato.Etapas, EtapasTodas.mid(0, Etapas));

        const QString Dump = Trabalho.DumpNome();
        // A wrong database password fails before any dump exists, so no name is kept, nothing is
        // shown and no .sql file is left.
        if (Caso == QLatin1String("banco")) {
            QVERIFY(Dump.isEmpty());
            QVERIFY(TEstado::DumpNome().isEmpty());
            QVERIFY(fPerguntas.ArquivosMostrados.isEmpty());
            QVERIFY2(Itens(fPrivada).filter(QStringLiteral(".sql")).isEmpty(),
                     qPrintable(Itens(fPrivada).join(QLatin1Char(' '))));
            return;
        }
        // In the other cases the dump finished, so it is remembered and was shown exactly once.
        QCOMPARE(TEstado::DumpNome(), Dump);
        QCOMPARE(fPerguntas.ArquivosMostrados, QStringList{Dump});
        // Packed before the login: the archive stays beside the dump.
        const QString Arquivo = TTrabalhoBackup::ArquivoCompactadoNome(Dump);
        QCOMPARE(Itens(fPrivada),
                 QStringList({QFileInfo(Arquivo).fileName(), QFileInfo(Dump).fileName()}));
        // A copy that fails its proof never takes its name, and its partial copy is removed.
        QCOMPARE(Itens(Remoto()), NoServidor);
        if (Caso == QLatin1String("prova")) {
            // The other server's key was asked about once, and no digest is kept from a proof that
            // failed.
            QCOMPARE(fPerguntas.ChavesPerguntadas.size(), 1);
            QVERIFY(Trabalho.Sha512().isEmpty());
        }
    }

    // What would fail the run after its dump and packing fails it before: a setting read
    // later, a port, the pinned key's form, an extra file that is gone. Nothing is dumped,
    // packed or reported as a step, whatever the kind of value.
    void antesDoDump_data()
    {
        QTest::addColumn<QByteArray>("Ini");   // the settings' lines
        QTest::addColumn<QString>("Porta");    // the server's port as typed
        QTest::addColumn<QString>("BDPorta");  // the database's port as typed
        QTest::addColumn<QString>("Extra");    // an extra file besides the real ones
        QTest::addColumn<QString>("Mensagem"); // part of the error's text
        const QString P = QString::number(TSSHDTeste::Porta());
        // Builds a row that varies only the settings text; the port and extras stay valid, so the
        // setting alone causes the refusal.
        const auto Linha = [&](const char *Nome, const QByteArray &Ini, const QString &Mensagem) {
            QTest::newRow(Nome) << Ini << P << QString() << QString() << Mensagem;
        };
        // Values outside what TempoLimiteConexao takes, among them 0, 2 and 3601, plus an
        // exponent, a sign and an inner space; antesDoDumpAceito accepts 45.
        for (const char *Valor : {"abc", "1e3", "-1", "0", "2", "3601", "99999999999", "3 0"})
            Linha(qPrintable(QStringLiteral("TempoLimiteConexao=%1").arg(QLatin1String(Valor))),
                  QByteArray("TempoLimiteConexao=") + Valor,
                  QStringLiteral("A configuração TempoLimiteConexao=%1 em ")
                      .arg(QLatin1String(Valor)));
        // NivelCompactacao rows; 10 is refused here while antesDoDumpAceito accepts 0.
        for (const char *Valor : {"abc", "1e3", "-1", "10", "99999999999"})
            Linha(
                qPrintable(QStringLiteral("NivelCompactacao=%1").arg(QLatin1String(Valor))),
                QByteArray("NivelCompactacao=") + Valor,
                QStringLiteral("A configuração NivelCompactacao=%1 em ").arg(QLatin1String(Valor)));
        // Malformed key forms, each refused with the key and its value named; the real fingerprint
        // in antesDoDumpAceito passes.
        for (const char *Valor : {"abc", "SHA256:", "SHA256:curta",
                                  "MD5:16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48",
                                  "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB",
                                  "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA!",
                                  "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
            Linha(qPrintable(QStringLiteral("ServidorBackupChave=%1").arg(QLatin1String(Valor))),
                  QByteArray("ServidorBackupChave=") + Valor,
                  QStringLiteral("A configuração ServidorBackupChave=%1 em ")
                      .arg(QLatin1String(Valor)));
        Linha("EnviarDuranteCompactacao=talvez", "EnviarDuranteCompactacao=talvez",
              QStringLiteral("A configuração EnviarDuranteCompactacao=talvez em "));
        // Port text passed as typed. Empty, zero, a sign, letters and 70000, which is above the
        // largest TCP port (65535), are all refused before any connection.
        for (const char *Valor : {"abc", "0", "70000", "1e3", "", "-22"})
            QTest::newRow(
                qPrintable(QStringLiteral("porta do servidor \"%1\"").arg(QLatin1String(Valor))))
                << QByteArray() << QString::fromLatin1(Valor) << QString() << QString()
                << QStringLiteral("A porta do servidor de backup \"%1\" é inválida")
                       .arg(QLatin1String(Valor));
        for (const char *Valor : {"abc", "0", "70000"})
            QTest::newRow(
                qPrintable(QStringLiteral("porta do banco \"%1\"").arg(QLatin1String(Valor))))
                << QByteArray() << P << QString::fromLatin1(Valor) << QString()
                << QStringLiteral("A porta do banco de dados \"%1\" é inválida")
                       .arg(QLatin1String(Valor));
        // A missing path and a link whose target does not exist are both reported as not found.
        QTest::newRow("arquivo extra ausente")
            << QByteArray() << P << QString() << fDir.filePath(QStringLiteral("sumiu.pdf"))
            << QStringLiteral("O arquivo extra %1 não foi encontrado")
                   .arg(fDir.filePath(QStringLiteral("sumiu.pdf")));
        QTest::newRow("ligação de arquivo extra sem destino")
            << QByteArray() << P << QString() << fDir.filePath(QStringLiteral("quebrada.pdf"))
            << QStringLiteral("O arquivo extra %1 não foi encontrado")
                   .arg(fDir.filePath(QStringLiteral("quebrada.pdf")));
    }
    void antesDoDump()
    {
        QFETCH(QByteArray, Ini);
        QFETCH(QString, Porta);
        QFETCH(QString, BDPorta);
        QFETCH(QString, Extra);
        QFETCH(QString, Mensagem);
        const QString Arquivo = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        // The section header is always written; a row with an empty Ini leaves the section empty,
        // so only its port or extra file is wrong.
        TesteGravar(Arquivo, "[OrvaSuporte]\n" + Ini + '\n');
        TConfiguracao::ArquivoDefinir(Arquivo);
        const auto Restaurar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        const QString Quebrada = fDir.filePath(QStringLiteral("quebrada.pdf"));
        // The dangling link is made once and kept for later rows; it points at nada.pdf, which no
        // case creates.
        if (!QFileInfo(Quebrada).isSymLink())
            QVERIFY(QFile::link(fDir.filePath(QStringLiteral("nada.pdf")), Quebrada));
        QStringList Extras{fArquivo, fPasta};
        if (!Extra.isEmpty())
            Extras << Extra;
        // An empty BDPorta keeps the real port, so only the database-port rows test that value.
        const TBDUsuario Login(QStringLiteral("Minha Empresa"), fBD, fBanco->Host(),
                               BDPorta.isEmpty() ? fBanco->Porta() : BDPorta, fBanco->Usuario(),
                               fBanco->Senha());
        const QStringList NoServidor = Itens(Remoto());

        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        const QString Erro = TesteErro([&] { Trabalho.Executar(Login, Servidor(Porta), Extras); });
        // startsWith rather than contains: the message must open the error text.
        QVERIFY2(Erro.startsWith(Mensagem), qPrintable(Erro));
        // No step reported, no dump name, empty private and temporary folders and an unchanged
        // server listing show the check ran before the dump.
        QCOMPARE(fRelato.Etapas, QStringList());
        QVERIFY(Trabalho.DumpNome().isEmpty());
        QVERIFY(TEstado::DumpNome().isEmpty());
        QCOMPARE(Itens(fPrivada), QStringList());
        QCOMPARE(Itens(fTemp), QStringList());
        QCOMPARE(Itens(Remoto()), NoServidor);
    }

    // Good values of the same settings pass the check (the run itself is proven above).
    void antesDoDumpAceito()
    {
        const QString Arquivo = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        TConfiguracao::ArquivoDefinir(Arquivo);
        const auto Restaurar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        // Accepted forms: a number with spaces around it, level 0, and the server's own
        // fingerprint with '=' appended.
        TesteGravar(Arquivo, "[OrvaSuporte]\nTempoLimiteConexao= 45 \nNivelCompactacao=0\n"
                             "ServidorBackupChave=" +
                                 TSSHDTeste::ChaveImpressaoDigital().toUtf8() + "=\n");
        // Conferir is called without running the job, so only the checks are proven here.
        QCOMPARE(TesteErro([&] {
                     TTrabalhoBackup::Conferir(BD(fBanco->Senha()), Servidor(), {fArquivo, fPasta});
                 }),
                 QString());
        QCOMPARE(TBackup::TempoLimiteConexao(), 45);
        // Rewriting the file is seen without redefining it, so the value is read again on each
        // call; a blank value falls back to TLibSSH2::TempoLimitePadrao.
        TesteGravar(Arquivo, "[OrvaSuporte]\nTempoLimiteConexao=\n");
        QCOMPARE(TBackup::TempoLimiteConexao(), int(TLibSSH2::TempoLimitePadrao));
    }

    // A stop during the dump, at the viewer or during the packing: nothing packed or sent, and
    // nothing half-made left in the temporary folder.
    void parar_data()
    {
        QTest::addColumn<QString>("Onde");
        QTest::newRow("durante o dump") << "dump";
        QTest::newRow("no visor") << "visor";
        QTest::newRow("durante a compactação") << "compactacao";
    }
    void parar()
    {
        QFETCH(QString, Onde);
        QStringList Extras{fArquivo, fPasta};
        // The dump waits on a table held by another session, so it is still running when the
        // stop comes.
        QProcess Trava;
        if (Onde == QLatin1String("dump")) {
            // Trava keeps the table locked; the stop is requested at the dump step's first
            // progress text.
            fBanco->AdminSessaoAbrir(Trava, QStringLiteral("LOCK TABLES cliente WRITE;"), fBD);
            fRelato.Interromper = [](const QString &Texto) {
                if (Texto.startsWith(QStringLiteral("Criando o backup — ")))
                    TEstado::CancelamentoPedir();
            };
        } else if (Onde == QLatin1String("visor")) {
            fPerguntas.AoMostrar = [](const QString &) { TEstado::CancelamentoPedir(); };
        } else {
            // Enough to pack that 7-Zip is still at work at its first report.
            const QString Grande = fDir.filePath(QStringLiteral("grande.bin"));
            // 16 MiB of random bytes does not compress away, so packing is still running when it
            // first reports.
            TesteGravar(Grande, TesteAleatorio(16 * 1024 * 1024));
            Extras << Grande;
            fRelato.Interromper = [](const QString &Texto) {
                if (Texto.startsWith(QStringLiteral("Compactando o backup")))
                    TEstado::CancelamentoPedir();
            };
        }
        const QStringList NoServidor = Itens(Remoto());

        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        const QString Erro =
            TesteErro([&] { Trabalho.Executar(BD(fBanco->Senha()), Servidor(), Extras); });
        // Closing the lock session's input lets it end and release the lock. In the other rows
        // Trava never started and is already NotRunning.
        Trava.closeWriteChannel();
        QVERIFY(Trava.state() == QProcess::NotRunning || Trava.waitForFinished());
        // A stop comes back as the error text "<cancelado>".
        QCOMPARE(Erro, QStringLiteral("<cancelado>"));
        QVERIFY(Trabalho.ArquivoNome().isEmpty());
        QCOMPARE(Itens(Remoto()), NoServidor);
        QVERIFY(!fRelato.Etapas.contains(QStringLiteral("Fazendo login na nuvem")));
        QVERIFY(fRelato.Transferencias.isEmpty());

        // Stopped mid-dump: the partial dump is removed, nothing is remembered and only the first
        // step was reported.
        if (Onde == QLatin1String("dump")) {
            QCOMPARE(fRelato.Etapas, EtapasTodas.mid(0, 1));
            QVERIFY(Trabalho.DumpNome().isEmpty());
            QVERIFY(TEstado::DumpNome().isEmpty());
            QVERIFY(fPerguntas.ArquivosMostrados.isEmpty());
            QCOMPARE(Itens(fPrivada), QStringList());
            QCOMPARE(Itens(fTemp), QStringList());
            return;
        }
        // The finished dump stays, named; there is no archive and no packing folder.
        const QString Dump = Trabalho.DumpNome();
        QCOMPARE(TEstado::DumpNome(), Dump);
        QCOMPARE(fPerguntas.ArquivosMostrados, QStringList{Dump});
        QCOMPARE(Itens(fPrivada), QStringList{QFileInfo(Dump).fileName()});
        // A stop at the viewer ends after step one. Packing runs inside step two, "Preparando para
        // o upload", so a stop there has reported two steps.
        QCOMPARE(fRelato.Etapas, EtapasTodas.mid(0, Onde == QLatin1String("visor") ? 1 : 2));
        if (Onde == QLatin1String("compactacao"))
            QVERIFY(fRelato.Situacoes.last().startsWith(QStringLiteral("Compactando o backup")));
    }
};

QTEST_GUILESS_MAIN(tst_UTrabalhoBackup)
#include "tst_UTrabalhoBackup.moc"
