/*
 * Qt Test cases that run the built program as a child process, the way a scheduler or a script
 * would: no display, settings in an INI, passwords on standard input or in the system store. HOME,
 * XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR all point inside one temporary folder, against a test
 * MariaDB and a test SSH server. Each case checks the exit code, the text on standard output and
 * standard error, the JSONL history, the server's backup folder and what is left in the private
 * folders. initTestCase seeds the database once, and init clears the program's data and config and
 * rewrites the INI before every case. Cases that dump use ORVA_BD_PROGRAMAS_EXIGIR to skip when
 * the MySQL client programs are absent.
 */
#include "U7Zip.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UChaveBackup.h"
#include "UChaveTeste.h"
#include "UCodigoRecuperacao.h"
#include "UCofre.h"
#include "UConfiguracao.h"
#include "UExecucaoBackup.h"
#include "UHistorico.h"
#include "ULoginsSalvos.h"
#include "UMariaDBTeste.h"
#include "UProxyTeste.h"
#include "URestauro.h"
#include "USSHDTeste.h"
#include "USha512.h"
#include "UTesteBase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>
#include <unistd.h>

namespace {

// A stop request (SIGTERM) or a kill -9, as a scheduler or a person sends them. Windows has
// no such signals: these cases need the MySQL programs and skip there; TerminateProcess stands
// in so that they build.
void Sinalizar(QProcess &Processo, bool Matar)
{
#ifdef Q_OS_WIN
    // On Windows both kinds of request become QProcess::kill, and Matar makes no difference there.
    Q_UNUSED(Matar);
    Processo.kill();
#else
    ::kill(pid_t(Processo.processId()), Matar ? SIGKILL : SIGTERM);
#endif
}

// Codigo stays -1 when Rodar saw no normal end, so a timeout or a crash fails any check of the
// exit code.
struct TSaida
{
    int Codigo = -1;
    QString Saida;
    QString Erro;
};

// Sorted by name and hidden entries included, so two listings of the same folder compare equal. A
// missing folder lists as empty, which is what several cases expect of the private folder.
QStringList Itens(const QString &Pasta)
{
    return QDir(Pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDir::Name);
}

// Reads the child's standard output until Texto shows up (or it ends); what was read is kept.
bool Aguardar(QProcess &Processo, QByteArray &Lido, const QByteArray &Texto)
{
    // Two minutes in all. The loop gives up with false when that passes or when the child is no
    // longer running.
    QDeadlineTimer Limite(120000);
    while (!Lido.contains(Texto)) {
        if (Processo.state() == QProcess::NotRunning || Limite.hasExpired())
            return false;
        // Each round waits at most 200 ms. Reads are appended to Lido, so a text split over two
        // reads is still found, and callers can add what comes later.
        Processo.waitForReadyRead(200);
        Lido += Processo.readAllStandardOutput();
    }
    return true;
}

// The command lines of the live processes holding Trecho (zombies left out: they are gone but
// for a parent that may never reap them here).
QStringList Processos(const QString &Trecho)
{
    // Scans /proc directly, which is Linux-only, as are the kill cases that use it.
    QStringList Achados;
    QDirIterator Pastas(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (Pastas.hasNext()) {
        const QString Pasta = Pastas.next();
        bool Numero = false;
        // Only numeric entries of /proc are processes; the rest, such as "self" or "meminfo", are
        // skipped.
        Pastas.fileName().toLongLong(&Numero);
        // The state letter follows the command name's closing parenthesis in /proc/<pid>/stat, so
        // ") Z " marks a zombie.
        if (!Numero || TesteLer(Pasta + QStringLiteral("/stat")).contains(") Z "))
            continue;
        // cmdline holds the arguments separated by NUL bytes; they are matched as raw bytes and
        // joined with spaces for the message.
        QByteArray Comando = TesteLer(Pasta + QStringLiteral("/cmdline"));
        if (Comando.contains(Trecho.toUtf8()))
            Achados << QString::fromUtf8(Comando.replace('\0', ' '));
    }
    return Achados;
}

} // namespace

// The program itself, run as a scheduler or a script runs it: no display, settings from an INI,
// passwords on standard input or in the system's credential store.
class tst_ComandoBackup : public QObject
{
    Q_OBJECT

private:
    // Everything the program writes lives under this folder, which QTemporaryDir removes with the
    // test object.
    QTemporaryDir fDir;
    QString fIni;     // in a folder with a space, as a user's settings folder may be
    QString fConfig;  // XDG_CONFIG_HOME of the program: known_hosts and the systemd folder
    QString fDados;   // the program's data folder: history, log, dumps
    QString fArquivo; // an extra file
    // Made in initTestCase even when the MySQL programs are absent, since IniGravar reads its
    // host, port and user.
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    // The environment every child gets, unless a case passes its own to Iniciar or Rodar.
    QProcessEnvironment fAmbiente;

    // Folder on the test SSH server that backups are sent to and that the cases list before and
    // after a run.
    static QString Remoto() { return TSSHDTeste::Home() + QStringLiteral("/backup"); }
    // One JSON record per line, appended by each run.
    QString Historico() const { return fDados + QStringLiteral("/historico.jsonl"); }
    // The program's own folder for dumps and archives; the cases check what is left there after
    // failures and kills.
    QString Privada() const { return fDados + QStringLiteral("/backup"); }

    // Each line TRegistroBackup::Ler does not accept is dropped, including the empty piece after
    // the final newline, so the list counts records only.
    QList<TRegistroBackup> Registros() const
    {
        QList<TRegistroBackup> Lista;
        const QList<QByteArray> Linhas = TesteLer(Historico()).split('\n');
        for (const QByteArray &Linha : Linhas)
            if (const auto r = TRegistroBackup::Ler(Linha))
                Lista << *r;
        return Lista;
    }

    // The saved logins; Extras are written as they stand.
    void IniGravar(const QByteArray &Extras = QByteArray())
    {
        QByteArray Texto = "[OrvaSuporte]\n"
                           "Empresa=Empresa Agendada\n"
                           "BancoDados=" +
                           fBD.toUtf8() + "\nBDHost=" + fBanco->Host().toUtf8() +
                           "\nBDPorta=" + fBanco->Porta().toUtf8() +
                           "\nBDUsuario=" + fBanco->Usuario().toUtf8() +
                           "\nServidorBackup=" + TSSHDTeste::Host().toUtf8() +
                           "\nServidorBackupPorta=" + QByteArray::number(TSSHDTeste::Porta()) +
                           "\nServidorBackupUsuario=" + TSSHDTeste::Usuario().toUtf8() +
                           "\nArquivosExtras=" + fArquivo.toUtf8() + '\n';
        TesteGravar(fIni, Texto + Extras);
    }
    // Impressao may be one fingerprint or a list like "host:port=fp;host=fp", as
    // backupNoSegundoServidor writes.
    static QByteArray Fixar(const QString &Impressao)
    {
        return "ServidorBackupChave=" + Impressao.toUtf8() + '\n';
    }

    // Two lines, the database password and then the server's, as --senhas-stdin reads them; the
    // "uma senha só" case shows one line is refused.
    QByteArray Senhas(const QString &BD, const QString &Servidor) const
    {
        return (BD + QLatin1Char('\n') + Servidor + QLatin1Char('\n')).toUtf8();
    }
    QByteArray SenhasCertas() const { return Senhas(fBanco->Senha(), TSSHDTeste::Senha()); }

    // Standard input is written and then closed, so the program reads the passwords and then sees
    // end of input instead of waiting. It does not wait for the end; the caller's QProcess owns
    // the child.
    QProcess *Iniciar(QProcess &Processo, const QStringList &Argumentos,
                      const QByteArray &Entrada = QByteArray(),
                      const QProcessEnvironment &Ambiente = QProcessEnvironment())
    {
        // An empty environment stands for "not given": fAmbiente is used.
        Processo.setProcessEnvironment(Ambiente.isEmpty() ? fAmbiente : Ambiente);
        Processo.start(QStringLiteral(ORVA_PROGRAMA), Argumentos);
        Processo.waitForStarted();
        Processo.write(Entrada);
        Processo.closeWriteChannel();
        return &Processo;
    }

    // Waits up to three minutes. A timeout or an abnormal end returns the default TSaida, whose
    // Codigo is -1, so output of such a run is never compared.
    TSaida Rodar(const QStringList &Argumentos, const QByteArray &Entrada = QByteArray(),
                 const QProcessEnvironment &Ambiente = QProcessEnvironment())
    {
        QProcess Processo;
        Iniciar(Processo, Argumentos, Entrada, Ambiente);
        if (!Processo.waitForFinished(180000) || Processo.exitStatus() != QProcess::NormalExit)
            return {};
        return {Processo.exitCode(), QString::fromUtf8(Processo.readAllStandardOutput()),
                QString::fromUtf8(Processo.readAllStandardError())};
    }

    // A null Entrada means the right passwords. A non-null empty array would send nothing at all.
    TSaida Backup(const QByteArray &Entrada = QByteArray())
    {
        return Rodar({QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                      QStringLiteral("--senhas-stdin")},
                     Entrada.isNull() ? SenhasCertas() : Entrada);
    }

    // Standard error holds one line.
    static bool UmaLinha(const QString &Erro)
    {
        // Exactly one newline and it is the last character: "O backup falhou: x\n" passes, while
        // "a\nb\n" and "a" with no newline fail.
        return Erro.endsWith(QLatin1Char('\n')) && Erro.count(QLatin1Char('\n')) == 1;
    }

private Q_SLOTS:
    // The INI, data and extra-file paths hold spaces and accented letters, so each run also checks
    // that such paths survive quoting.
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        fIni = fDir.filePath(QStringLiteral("minhas configurações/Orva Suporte.ini"));
        fConfig = fDir.filePath(QStringLiteral("config"));
        fDados = fDir.filePath(QStringLiteral("dados/Orva Sistemas/OrvaSuporte"));
        fArquivo = fDir.filePath(QStringLiteral("extras/contrato assinado.pdf"));
        // 50,000 'c' plus "fim": large enough to be compressed, and compared byte for byte after
        // extraction.
        TesteGravar(fArquivo, QByteArray(50000, 'c') + "fim");
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());

        fAmbiente = QProcessEnvironment::systemEnvironment();
        // The program's user folders all land inside fDir, so no run reads or writes the real
        // user's settings, history or systemd units. fDados is the program's folder under this
        // XDG_DATA_HOME.
        fAmbiente.insert(QStringLiteral("HOME"), fDir.filePath(QStringLiteral("home")));
        fAmbiente.insert(QStringLiteral("XDG_CONFIG_HOME"), fConfig);
        fAmbiente.insert(QStringLiteral("XDG_DATA_HOME"), fDir.filePath(QStringLiteral("dados")));
        fAmbiente.insert(QStringLiteral("TMPDIR"), fDir.filePath(QStringLiteral("tmp")));
        // TMPDIR must exist for the child to use it; morteEmCadaEtapa later checks that nothing is
        // left in it.
        QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("tmp"))));

        fBanco = std::make_unique<TMariaDBTeste>();
        // The seed needs the MySQL client; without it only the cases that run no backup run,
        // with a name the settings can hold.
        if (!BDProgramasAusentes().isEmpty()) {
            // A database of this name is never created; it only gives IniGravar a valid name for
            // the cases that run without the MySQL programs. cleanupTestCase then skips removing
            // it.
            fBD = QStringLiteral("agendado_sem_programas");
            return;
        }
        // The seeded name comes back from BancoCriar, and every INI and check uses it.
        fBD = fBanco->BancoCriar(QStringLiteral("agendado"));
        // Two tables on two engines, with accented text, a quoted name and a negative amount, so a
        // restore is checked across engines and escaping. The checksum comparisons expect exactly
        // these two tables.
        fBanco->AdminExecutar(
            QStringLiteral("CREATE TABLE cliente (id INT PRIMARY KEY AUTO_INCREMENT, "
                           "nome VARCHAR(80), saldo DECIMAL(12,2)) ENGINE=InnoDB;"
                           "INSERT INTO cliente (nome, saldo) VALUES ('Açougue São João', 10.50),"
                           " ('Padaria \"Pão\"', -3.25);"
                           "CREATE TABLE nota (id INT PRIMARY KEY, xml TEXT) ENGINE=MyISAM;"
                           "INSERT INTO nota VALUES (1, '<nf>1</nf>');"),
            fBD);
    }

    // Removing "dados" takes the history, the log, the private folder and run folders. Removing
    // fConfig takes known_hosts and any systemd units. Rewriting the INI with the pinned key
    // undoes any case's edits.
    void init()
    {
        // Every case starts with no history, no known hosts and nothing of the program's.
        QDir(fDir.filePath(QStringLiteral("dados"))).removeRecursively();
        QDir(fConfig).removeRecursively();
        IniGravar(Fixar(TSSHDTeste::ChaveImpressaoDigital()));
    }

    void cleanupTestCase()
    {
        // Same test as initTestCase uses, so only a database it really created is dropped.
        if (fBanco && BDProgramasAusentes().isEmpty())
            fBanco->BancoRemover(fBD);
    }

    // A run with the pinned key and no known_hosts at all: proven, restorable, one receipt.
    void backupComprovado()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // The server folder is listed before the run so the new archive is found as the
        // difference.
        const QStringList NoServidor = Itens(Remoto());
        const TSaida r = Backup();
        QVERIFY2(r.Codigo == 0, qPrintable(r.Erro));
        QCOMPARE(r.Erro, QString());
        for (const char *Etapa : {"[1/4] Criando o backup", "[2/4] Preparando para o upload",
                                  "[3/4] Fazendo login na nuvem",
                                  "[4/4] Enviando o backup para a nuvem", "Backup comprovado: "})
            QVERIFY2(r.Saida.contains(QString::fromUtf8(Etapa)), qPrintable(r.Saida));
        // With the key pinned in the INI, the run authenticates the server without writing a
        // known_hosts file.
        QVERIFY(!QFile::exists(fConfig + QStringLiteral("/OrvaSuporte/known_hosts")));

        const QList<TRegistroBackup> Lista = Registros();
        QCOMPARE(Lista.size(), 1);
        const TRegistroBackup &Recibo = Lista.first();
        QCOMPARE(Recibo.Resultado, QStringLiteral("comprovado"));
        QCOMPARE(Recibo.Banco, fBD);
        QVERIFY(Recibo.Inicio.isValid() && Recibo.Inicio <= Recibo.Fim);
        QVERIFY(Recibo.Mensagem.isEmpty());
        QVERIFY2(Recibo.Arquivo.startsWith(QStringLiteral("backup_empresa_agendada_")),
                 qPrintable(Recibo.Arquivo));
        // Removing the earlier names one by one must leave exactly the receipt's archive, so the
        // run sent one file under its final name.
        QStringList Novos = Itens(Remoto());
        for (const QString &Antigo : NoServidor)
            Novos.removeOne(Antigo);
        QCOMPARE(Novos, QStringList{Recibo.Arquivo});

        const QString NoRemoto = Remoto() + QLatin1Char('/') + Recibo.Arquivo;
        // The scope guard removes the archive from the server even when a later check fails and
        // returns early.
        const auto Remover = qScopeGuard([&] { QFile::remove(NoRemoto); });
        const QByteArray Bytes = TesteLer(NoRemoto);
        // Size and SHA-512 in the receipt are checked against the bytes actually on the server;
        // the same hex digest must also appear in the printed output.
        QCOMPARE(Recibo.Tamanho, qint64(Bytes.size()));
        QCOMPARE(Recibo.Sha512.toLatin1(),
                 QCryptographicHash::hash(Bytes, QCryptographicHash::Sha512).toHex());
        QVERIFY(r.Saida.contains(Recibo.Sha512));

        // The copy on the server unpacks to the extra file and a dump that restores the database.
        const QString Extraido = fDir.filePath(QStringLiteral("extraido"));
        QDir(Extraido).removeRecursively();
        // The archive is opened with T7Zip, and the folder was emptied first so a previous case's
        // files cannot be found.
        T7Zip().Extrair(NoRemoto, Extraido);
        QCOMPARE(TesteLer(Extraido + QStringLiteral("/contrato assinado.pdf")), TesteLer(fArquivo));
        const QStringList Dumps = QDir(Extraido).entryList({QStringLiteral("*.sql")});
        QCOMPARE(Dumps.size(), 1);
        const QString Restaurado = fBanco->BancoCriar(QStringLiteral("restaurado"));
        const auto Apagar = qScopeGuard([&] { fBanco->BancoRemover(Restaurado); });
        // The single dump is executed into a fresh database, then the two tables' checksums must
        // match the seeded database's.
        TBDUtils(fBanco->Login(Restaurado))
            .ExecutarArquivo(Extraido + QLatin1Char('/') + Dumps.first());
        const auto Original = fBanco->Checksums(fBD);
        QCOMPARE(Original.size(), 2);
        QCOMPARE(fBanco->Checksums(Restaurado), Original);

        // The receipt as the user reads it, and the log of the run beside it.
        const TSaida Tabela = Rodar({QStringLiteral("historico")});
        // "historico" prints a header line starting "Início" and one row per record, so one
        // receipt gives two non-empty lines.
        QCOMPARE(Tabela.Codigo, 0);
        const QStringList Linhas = Tabela.Saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(Linhas.size(), 2);
        QVERIFY2(Linhas.at(0).startsWith(QStringLiteral("Início")), qPrintable(Linhas.at(0)));
        for (const QString &Parte : {fBD, QStringLiteral("comprovado"), Recibo.Arquivo})
            QVERIFY2(Linhas.at(1).contains(Parte), qPrintable(Linhas.at(1)));
        const QString Log = QString::fromUtf8(TesteLer(fDados + QStringLiteral("/backup.log")));
        // Masking out owner and user read/write must leave nothing: the log has no group, other or
        // execute bits.
        QCOMPARE(QFile::permissions(fDados + QStringLiteral("/backup.log")) &
                     ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                       QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QVERIFY2(Log.contains(QStringLiteral("[4/4] Enviando o backup para a nuvem")) &&
                     Log.contains(QStringLiteral("Backup comprovado: ")),
                 qPrintable(Log));
    }

    // A stopped first server does not cost the night: the copy goes to the second, proven,
    // and the output, the log and the history say where it is and which server was passed over.
    void backupNoSegundoServidor()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // Needs a second SSH server whose fingerprint can be read before it is stopped.
        SSHD_EXTRA_EXIGIR();
        TSSHDExtra Parado;
        const QString Primeiro = QStringLiteral("127.0.0.1:%1").arg(Parado.Porta());
        const QByteArray Chaves =
            QStringLiteral("%1=%2;127.0.0.1=%3")
                .arg(Primeiro, Parado.ImpressaoDigital(), TSSHDTeste::ChaveImpressaoDigital())
                .toUtf8();
        // Stopped after its fingerprint was read, so the key is known but the connection is
        // refused.
        Parado.Parar();
        IniGravar(Fixar(Chaves));
        TesteGravar(
            fIni, TesteLer(fIni).replace("\nServidorBackup=127.0.0.1\n",
                                         "\nServidorBackup=" + Primeiro.toUtf8() + ";127.0.0.1\n"));
        const TSaida r = Backup();
        QVERIFY2(r.Codigo == 0, qPrintable(r.Erro));
        // The login step is printed once even though two servers were tried.
        QCOMPARE(r.Saida.count(QStringLiteral("[3/4] Fazendo login na nuvem")), 1);
        const QList<TRegistroBackup> Lista = Registros();
        // The stopped server's try is recorded as its own failed record, before the proven one on
        // the second server.
        QCOMPARE(Lista.size(), 2);
        const auto Remover =
            qScopeGuard([&] { QFile::remove(Remoto() + QLatin1Char('/') + Lista.last().Arquivo); });
        QCOMPARE(Lista.first().Resultado, QStringLiteral("falhou"));
        QCOMPARE(Lista.first().Servidor, Primeiro);
        QCOMPARE(Lista.last().Resultado, QStringLiteral("comprovado"));
        QCOMPARE(Lista.last().Servidor, QStringLiteral("127.0.0.1"));
        QVERIFY(QFile::exists(Remoto() + QLatin1Char('/') + Lista.last().Arquivo));
        const QString Aviso =
            QStringLiteral("Aviso: O servidor %1 não pôde ser usado").arg(Primeiro);
        QVERIFY2(r.Saida.contains(QStringLiteral(" em 127.0.0.1, SHA-512 ")) &&
                     r.Saida.contains(Aviso),
                 qPrintable(r.Saida));
        QVERIFY(
            QString::fromUtf8(TesteLer(fDados + QStringLiteral("/backup.log"))).contains(Aviso));
        const TSaida Tabela = Rodar({QStringLiteral("historico")});
        QVERIFY2(Tabela.Saida.contains(QStringLiteral("[servidor %1]").arg(Primeiro)) &&
                     Tabela.Saida.contains(QStringLiteral("[servidor 127.0.0.1]")),
                 qPrintable(Tabela.Saida));
    }

    // Each failure: exit 1, its reason in one line on standard error, a history line that is
    // not a backup, and nothing new on the server.
    void falhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Motivo");
        // Each Motivo must appear both on standard error and in the history record's message.
        QTest::newRow("senha do banco") << "banco"
                                        << "Access denied";
        QTest::newRow("senha do servidor") << "senha"
                                           << "Authentication by password failed";
        QTest::newRow("servidor inacessível") << "inacessivel"
                                              << "Could not connect";
        // With no pinned key and no known_hosts, the error names the setting to add together with
        // the server's real fingerprint.
        QTest::newRow("chave desconhecida")
            << "desconhecida"
            << "ServidorBackupChave=" + TSSHDTeste::ChaveImpressaoDigital();
        // A well-formed fingerprint of 43 'A's matches no key, so the pin itself is what refuses
        // the server.
        QTest::newRow("chave fixada diferente") << "diferente"
                                                << "a configuração ServidorBackupChave exige";
        QTest::newRow("arquivo extra ausente")
            << "extra"
            << "O arquivo extra " + fDir.filePath("sumiu.pdf") + " não foi encontrado";
    }
    // Each Caso changes one thing from the working setup; every other one keeps the right
    // passwords and the INI from init().
    void falhas()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        QFETCH(QString, Caso);
        QFETCH(QString, Motivo);
        QByteArray Entrada = SenhasCertas();
        if (Caso == QLatin1String("banco"))
            Entrada = Senhas(QStringLiteral("errada"), TSSHDTeste::Senha());
        else if (Caso == QLatin1String("senha"))
            Entrada = Senhas(fBanco->Senha(), QStringLiteral("errada"));
        else if (Caso == QLatin1String("inacessivel"))
            TesteGravar(fIni,
                        TesteLer(fIni).replace(
                            "ServidorBackupPorta=" + QByteArray::number(TSSHDTeste::Porta()),
                            "ServidorBackupPorta=" + QByteArray::number(TestePortaFechada())));
        else if (Caso == QLatin1String("desconhecida"))
            IniGravar();
        else if (Caso == QLatin1String("diferente"))
            IniGravar(Fixar(QStringLiteral("SHA256:") + QString(43, QLatin1Char('A'))));
        else if (Caso == QLatin1String("extra"))
            TesteGravar(fIni, TesteLer(fIni).replace("ArquivosExtras=" + fArquivo.toUtf8(),
                                                     "ArquivosExtras=" + fArquivo.toUtf8() + ';' +
                                                         fDir.filePath("sumiu.pdf").toUtf8()));
        // Listed after the INI edits and before the run, so only the run's own effect on the
        // server is measured.
        const QStringList NoServidor = Itens(Remoto());

        const TSaida r = Backup(Entrada);
        QCOMPARE(r.Codigo, 1);
        QVERIFY2(r.Erro.startsWith(QStringLiteral("O backup falhou: ")) && r.Erro.contains(Motivo),
                 qPrintable(r.Erro));
        QVERIFY2(UmaLinha(r.Erro), qPrintable(r.Erro));
        // A failed run leaves the server's listing exactly as it was, including hidden partial
        // files.
        QCOMPARE(Itens(Remoto()), NoServidor);
        const QList<TRegistroBackup> Lista = Registros();
        QCOMPARE(Lista.size(), 1);
        QCOMPARE(Lista.first().Resultado, QStringLiteral("falhou"));
        QVERIFY(Lista.first().Mensagem.contains(Motivo));
        // Not even a failure about an unknown key writes known_hosts.
        QVERIFY(!QFile::exists(fConfig + QStringLiteral("/OrvaSuporte/known_hosts")));
        // A file gone from the list fails before the dump: nothing was dumped or packed.
        if (Caso == QLatin1String("extra"))
            QCOMPARE(Itens(Privada()), QStringList());
    }

    // Bad usage and missing settings: exit 2 before anything runs, and no history.
    void uso_data()
    {
        QTest::addColumn<QStringList>("Argumentos");
        QTest::addColumn<QByteArray>("Ini"); // content; empty: as init() wrote it; "+": added to it
        QTest::addColumn<QByteArray>("Entrada"); // standard input
        QTest::addColumn<QString>("Motivo");
        // "$INI" in the arguments is replaced by fIni in uso(), which has the path only at run
        // time.
        const QString Ini = QStringLiteral("$INI");
        QTest::newRow("opção desconhecida")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--senha"), QStringLiteral("x")}
            << QByteArray() << QByteArray() << "Uso: orvasuporte backup";
        QTest::newRow("INI ausente")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--ini"),
                           QStringLiteral("/nao/existe.ini"), QStringLiteral("--senhas-stdin")}
            << QByteArray() << QByteArray()
            << QDir::toNativeSeparators(QStringLiteral("/nao/existe.ini")) + " não existe";
        QTest::newRow("logins faltando")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--ini"), Ini,
                           QStringLiteral("--senhas-stdin")}
            << QByteArray("[OrvaSuporte]\nEmpresa=X\nBancoDados=y\n") << QByteArray("a\nb\n")
            << "faltam BDUsuario, ServidorBackupUsuario";
        QTest::newRow("uma senha só")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--ini"), Ini,
                           QStringLiteral("--senhas-stdin")}
            << QByteArray() << QByteArray("so-uma\n") << "duas linhas";
        QTest::newRow("nível de compactação inválido")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--ini"), Ini,
                           QStringLiteral("--senhas-stdin")}
            << QByteArray("+NivelCompactacao=12\n") << QByteArray("a\nb\n")
            << "NivelCompactacao=12";
        // Settings read only after the dump are judged before it: exit 2, nothing made.
        const QStringList Backup{QStringLiteral("backup"), QStringLiteral("--ini"), Ini,
                                 QStringLiteral("--senhas-stdin")};
        // Each "+Key=value" or "=Key=value" becomes a row named without its first character,
        // expecting "Key=value em " in the error. For example, "+TempoLimiteConexao=abc" gives the
        // row "TempoLimiteConexao=abc" and expects "TempoLimiteConexao=abc em ".
        for (const char *Linha :
             {"+TempoLimiteConexao=abc", "+TempoLimiteConexao=1e3", "=ServidorBackupPorta=0",
              "=ServidorBackupPorta=-1", "=BDPorta=99999999999", "=ServidorBackupChave=SHA256:abc",
              "+MySQLPasta=/nao/existe"})
            QTest::newRow(Linha + 1) << Backup << QByteArray(Linha) << QByteArray("a\nb\n")
                                     << QString::fromUtf8(Linha + 1) + QStringLiteral(" em ");
        // "$PASTA" is replaced by a folder that uso() makes with a ".ini" name.
        QTest::newRow("INI é uma pasta")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--ini"),
                           QStringLiteral("$PASTA"), QStringLiteral("--senhas-stdin")}
            << QByteArray() << QByteArray("a\nb\n") << "é uma pasta";
        QTest::newRow("agendar com porta inválida")
            << QStringList{QStringLiteral("agendar"), QStringLiteral("--hora"),
                           QStringLiteral("03:15"), QStringLiteral("--ini"), Ini}
            << QByteArray("=ServidorBackupPorta=abc") << QByteArray()
            << "ServidorBackupPorta=abc em ";
        // The restore judges them before it connects as well.
        const QStringList Restaurar{QStringLiteral("restaurar"),
                                    QStringLiteral("--ini"),
                                    Ini,
                                    QStringLiteral("--senhas-stdin"),
                                    QStringLiteral("--destino"),
                                    QStringLiteral("restaurado_uso")};
        // The same kinds of bad values, passed to "restaurar", must also exit 2 before any
        // connection.
        for (const char *Linha :
             {"=ServidorBackupPorta=abc", "+TempoLimiteConexao=0", "+MySQLPasta=../bin"})
            QTest::newRow(qPrintable(QStringLiteral("restaurar ") + QLatin1String(Linha + 1)))
                << Restaurar << QByteArray(Linha) << QByteArray("a\nb\n")
                << QString::fromUtf8(Linha + 1) + QStringLiteral(" em ");
        QTest::newRow("limpar com opção desconhecida")
            << QStringList{QStringLiteral("limpar"), QStringLiteral("--tudo")} << QByteArray()
            << QByteArray() << "Uso: orvasuporte limpar";
        QTest::newRow("limpar com política inválida")
            << QStringList{QStringLiteral("limpar"), QStringLiteral("--ini"), Ini,
                           QStringLiteral("--senhas-stdin"), QStringLiteral("--simular")}
            << QByteArray("+ManterSemanais=-1\n") << QByteArray("a\nb\n")
            << "ManterSemanais=-1 em ";
        QTest::newRow("backup com política inválida")
            << Backup << QByteArray("+ManterMensais=doze\n") << QByteArray("a\nb\n")
            << "ManterMensais=doze em ";
        QTest::newRow("pausas inválidas")
            << QStringList{QStringLiteral("backup"), QStringLiteral("--ini"), Ini,
                           QStringLiteral("--senhas-stdin"), QStringLiteral("--agendado")}
            << QByteArray("+PausasTentativas=15,,30\n") << QByteArray("a\nb\n")
            << "PausasTentativas=15,,30 em ";
        QTest::newRow("agendar com janela inválida")
            << QStringList{QStringLiteral("agendar"), QStringLiteral("--hora"),
                           QStringLiteral("03:15"), QStringLiteral("--ini"), Ini}
            << QByteArray("+JanelaAgendamento=1h\n") << QByteArray() << "JanelaAgendamento=1h em ";
        // 24:00 is out of range for --hora and is refused as usage, not as a setting.
        QTest::newRow("hora inválida")
            << QStringList{QStringLiteral("agendar"), QStringLiteral("--hora"),
                           QStringLiteral("24:00"), QStringLiteral("--ini"), Ini}
            << QByteArray() << QByteArray() << "Uso: orvasuporte agendar";
        // A hostile list of servers or keys: named before the dump, nothing made.
        const QByteArray Chave = "SHA256:" + QByteArray(43, 'A');
        // An entry that starts like an ssh option, an empty entry with a repeat, and keys for a
        // host not in the list must all be refused with the same message, before any dump.
        for (const QByteArray &Linha :
             {QByteArray("=ServidorBackup=127.0.0.1;-oProxyCommand=sh -c id"),
              QByteArray("=ServidorBackup=127.0.0.1; ;localhost;127.0.0.1"),
              QByteArray("=ServidorBackupChave=127.0.0.1=" + Chave + ";outro.com.br=" + Chave)})
            QTest::newRow(Linha.constData() + 1)
                << Backup << Linha << QByteArray("a\nb\n")
                << QStringLiteral("A lista de servidores de backup (ServidorBackup e "
                                  "ServidorBackupChave) não pode ser usada");
        // Scheduling also checks that the logins are present, even though it runs no backup.
        QTest::newRow("agendar sem logins")
            << QStringList{QStringLiteral("agendar"), QStringLiteral("--hora"),
                           QStringLiteral("03:15"), QStringLiteral("--ini"), Ini}
            << QByteArray("[OrvaSuporte]\nTipo=Ambos\n") << QByteArray()
            << "faltam Empresa, BancoDados, BDUsuario, ServidorBackupUsuario";
    }
    // Every row must exit 2 with its Motivo on standard error, nothing on standard output, and no
    // history, private folder or systemd folder made.
    void uso()
    {
        QFETCH(QStringList, Argumentos);
        QFETCH(QByteArray, Ini);
        QFETCH(QByteArray, Entrada);
        QFETCH(QString, Motivo);
        if (Ini.startsWith('+')) // added to what init() wrote
            TesteGravar(fIni, TesteLer(fIni) + Ini.mid(1));
        else if (Ini.startsWith('=')) // "=Chave=valor": that key's line of init() replaced
            TesteGravar(fIni, QString::fromUtf8(TesteLer(fIni))
                                  .replace(QRegularExpression(QStringLiteral("(?m)^%1=.*$")
                                                                  .arg(QString::fromUtf8(
                                                                      Ini.mid(1).split('=')[0]))),
                                           QString::fromUtf8(Ini.mid(1)))
                                  .toUtf8());
        else if (!Ini.isEmpty())
            TesteGravar(fIni, Ini);
        // A folder named like an INI file, for the "INI é uma pasta" row.
        const QString Pasta = fDir.filePath(QStringLiteral("pasta.ini"));
        QVERIFY(QDir().mkpath(Pasta));
        Argumentos.replaceInStrings(QStringLiteral("$INI"), fIni);
        Argumentos.replaceInStrings(QStringLiteral("$PASTA"), Pasta);
        const TSaida r = Rodar(Argumentos, Entrada);
        QCOMPARE(r.Codigo, 2);
        QVERIFY2(r.Erro.contains(Motivo), qPrintable(r.Erro));
        QCOMPARE(r.Saida, QString());
        // No history file at all, not even an empty one.
        QVERIFY(!QFile::exists(Historico()));
        QCOMPARE(Itens(Privada()), QStringList());
        // Usage errors of "agendar" write no unit files.
        QVERIFY(!QFile::exists(fConfig + QStringLiteral("/systemd")));
    }

    // The newest backup of the company back into a new database, equal to the original; the
    // same target again, a wrong password, bad usage: refused, every database as it was.
    void restaurar()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        const TSaida Feito = Backup();
        QVERIFY2(Feito.Codigo == 0, qPrintable(Feito.Erro));
        // The backup just made is the last record, and its archive is the one the restore must
        // choose.
        const QString Arquivo = Registros().last().Arquivo;
        const auto Remover =
            qScopeGuard([&] { QFile::remove(Remoto() + QLatin1Char('/') + Arquivo); });
        // An older backup of the same company, one of another company, and one of the same
        // company planted with a future date (this computer never sent it): not chosen.
        TSSHDTeste::Gravar(QStringLiteral("backup/backup_empresa_agendada_2001-01-01_00-00-00.7z"),
                           "velho");
        TSSHDTeste::Gravar(QStringLiteral("backup/backup_outra_2999-01-01_00-00-00.7z"), "outra");
        TSSHDTeste::Gravar(QStringLiteral("backup/backup_empresa_agendada_2999-01-01_00-00-00.7z"),
                           "plantado");
        const auto RemoverOutros = qScopeGuard([&] {
            QFile::remove(Remoto() +
                          QStringLiteral("/backup_empresa_agendada_2001-01-01_00-00-00.7z"));
            QFile::remove(Remoto() + QStringLiteral("/backup_outra_2999-01-01_00-00-00.7z"));
            QFile::remove(Remoto() +
                          QStringLiteral("/backup_empresa_agendada_2999-01-01_00-00-00.7z"));
        });
        // The process id keeps the target name unique to this test run.
        const QString Destino =
            QStringLiteral("orva_cmd_restaurado_%1").arg(qApp->applicationPid());
        const auto Apagar = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        const QStringList Comando = {
            QStringLiteral("restaurar"),      QStringLiteral("--ini"),     fIni,
            QStringLiteral("--senhas-stdin"), QStringLiteral("--destino"), Destino};
        const TSaida r = Rodar(Comando, SenhasCertas());
        QVERIFY2(r.Codigo == 0, qPrintable(r.Erro + r.Saida));
        QCOMPARE(r.Erro, QString());
        // Six steps, the archive chosen, the target named and each table with its row count: 2 in
        // cliente, 1 in nota.
        for (const QString &Parte :
             {QStringLiteral("[1/6] "), QStringLiteral("[6/6] Conferindo o banco de dados"),
              Arquivo, QStringLiteral("Banco de dados restaurado e conferido: ") + Destino,
              QStringLiteral("cliente: 2 linha(s)"), QStringLiteral("nota: 1 linha(s)")})
            QVERIFY2(r.Saida.contains(Parte), qPrintable(r.Saida));
        QCOMPARE(fBanco->Checksums(Destino), fBanco->Checksums(fBD));

        // Restoring again into an existing database must fail with exit 1 and leave its checksums
        // unchanged.
        const auto Antes = fBanco->Checksums(Destino);
        const TSaida Existe = Rodar(Comando, SenhasCertas());
        QCOMPARE(Existe.Codigo, 1);
        QVERIFY2(Existe.Erro.startsWith(QStringLiteral("A restauração falhou: ")) &&
                     Existe.Erro.contains(QStringLiteral("já existe")) && UmaLinha(Existe.Erro),
                 qPrintable(Existe.Erro));
        QCOMPARE(fBanco->Checksums(Destino), Antes);

        fBanco->BancoRemover(Destino);
        // With an explicit --arquivo and a wrong database password, the run fails on login and
        // leaves no database behind.
        const TSaida Senha = Rodar(QStringList(Comando) << QStringLiteral("--arquivo") << Arquivo,
                                   Senhas(QStringLiteral("errada"), TSSHDTeste::Senha()));
        QCOMPARE(Senha.Codigo, 1);
        QVERIFY2(Senha.Erro.contains(QStringLiteral("Access denied")), qPrintable(Senha.Erro));
        QVERIFY(fBanco->AdminExecutar(QStringLiteral("SHOW DATABASES LIKE '%1';").arg(Destino))
                    .isEmpty());

        // Each must exit 2: no --destino, a target with a backquote and SQL, an --arquivo that
        // climbs out with "..", and --substituir.
        for (const QStringList &Uso :
             {QStringList{QStringLiteral("restaurar"), QStringLiteral("--ini"), fIni},
              QStringList{QStringLiteral("restaurar"), QStringLiteral("--destino"),
                          QStringLiteral("x`; DROP DATABASE y")},
              QStringList{QStringLiteral("restaurar"), QStringLiteral("--destino"),
                          QStringLiteral("novo"), QStringLiteral("--arquivo"),
                          QStringLiteral("../etc/passwd")},
              QStringList{QStringLiteral("restaurar"), QStringLiteral("--destino"),
                          QStringLiteral("novo"), QStringLiteral("--substituir")}}) {
            const TSaida u = Rodar(Uso, SenhasCertas());
            QVERIFY2(u.Codigo == 2, qPrintable(Uso.join(QLatin1Char(' ')) + u.Erro));
        }
    }

    // A scheduled run that fails tries again after each pause (none here), each try a line of
    // history with its number; the last failure is the run's: exit 1.
    void agendadoTentaDeNovo()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // Two pauses of zero minutes give three tries in all: one plus one per pause.
        TesteGravar(fIni, TesteLer(fIni) + "PausasTentativas=0, 0\n");
        const QStringList NoServidor = Itens(Remoto());
        const TSaida r = Rodar({QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                                QStringLiteral("--senhas-stdin"), QStringLiteral("--agendado")},
                               Senhas(fBanco->Senha(), QStringLiteral("errada")));
        QCOMPARE(r.Codigo, 1);
        // Tries 1 and 2 are announced as failed with another to come; the third is the last, so
        // its failure is the run's own and "tentativa 3 de 3" is not printed.
        for (const char *Parte : {"(tentativa 1 de 3)", "(tentativa 2 de 3)", "O backup falhou: "})
            QVERIFY2(r.Erro.contains(QString::fromUtf8(Parte)), qPrintable(r.Erro));
        QVERIFY2(!r.Erro.contains(QStringLiteral("tentativa 3 de 3")), qPrintable(r.Erro));
        const QList<TRegistroBackup> Lista = Registros();
        // One history record per try, numbered 1, 2 and 3 in order.
        QCOMPARE(Lista.size(), 3);
        for (int i = 0; i < Lista.size(); ++i) {
            QCOMPARE(Lista.at(i).Resultado, QStringLiteral("falhou"));
            QCOMPARE(Lista.at(i).Tentativa, i + 1);
        }
        QCOMPARE(Itens(Remoto()), NoServidor);

        // Proven at the first try: one line, numbered.
        const TSaida Feito = Rodar({QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                                    QStringLiteral("--senhas-stdin"), QStringLiteral("--agendado")},
                                   SenhasCertas());
        QVERIFY2(Feito.Codigo == 0, qPrintable(Feito.Erro));
        // A fourth record, numbered as the first try of its own run.
        QCOMPARE(Registros().size(), 4);
        QCOMPARE(Registros().last().Tentativa, 1);
        QFile::remove(Remoto() + QLatin1Char('/') + Registros().last().Arquivo);
    }

    // A scheduled run whose send the link cut tries again with the same archive, its send going
    // on from what reached the server: the link, cut again at the same point, lets it through.
    void agendadoRetomaEnvio()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        const QString Grande = fDir.filePath(QStringLiteral("extras/retomada.bin"));
        // 8 MiB of random bytes barely compresses, so the archive is about that size and the send
        // takes long enough to be cut.
        constexpr qint64 Tamanho = 8 << 20;
        TesteGravar(Grande, TesteAleatorio(Tamanho));
        const auto Apagar = qScopeGuard([&] { QFile::remove(Grande); });
        TProxyTeste Proxy(TSSHDTeste::Porta(), {TProxyTeste::TModo::Cortar, Tamanho * 7 / 10,
                                                TProxyTeste::TSentido::Ida, 4 << 20, 0});
        // The INI gets the large file as a second extra, the port of the proxy, one zero pause (so
        // two tries) and no sending while packing.
        TesteGravar(
            fIni, TesteLer(fIni)
                          .replace("ArquivosExtras=" + fArquivo.toUtf8(),
                                   "ArquivosExtras=" + fArquivo.toUtf8() + ';' + Grande.toUtf8())
                          .replace("ServidorBackupPorta=" + QByteArray::number(TSSHDTeste::Porta()),
                                   "ServidorBackupPorta=" + QByteArray::number(Proxy.Porta())) +
                      // The cut must reach the send of the first try, not a copy made while
                      // packing, which gives up quietly.
                      "PausasTentativas=0\nEnviarDuranteCompactacao=Nao\n");
        const TSaida r = Rodar({QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                                QStringLiteral("--senhas-stdin"), QStringLiteral("--agendado")},
                               SenhasCertas());
        QVERIFY2(r.Codigo == 0, qPrintable(r.Erro));
        QVERIFY2(r.Erro.contains(QStringLiteral("(tentativa 1 de 2)")), qPrintable(r.Erro));
        const QList<TRegistroBackup> Lista = Registros();
        QCOMPARE(Lista.size(), 2);
        QCOMPARE(Lista.at(0).Resultado, QStringLiteral("falhou"));
        QCOMPARE(Lista.at(1).Resultado, QStringLiteral("comprovado"));
        // One dump and one archive for both tries.
        QCOMPARE(Lista.at(1).Arquivo, Lista.at(0).Arquivo);
        const QString NoRemoto = Remoto() + QLatin1Char('/') + Lista.at(1).Arquivo;
        const auto Remover = qScopeGuard([&] { QFile::remove(NoRemoto); });
        // The file on the server hashes to the receipt's SHA-512, so the resumed parts joined
        // correctly.
        QCOMPARE(TSha512::ArquivoHex(NoRemoto).toLower(), Lista.at(1).Sha512.toLatin1());
        // The second try moved the rest, not the whole archive again.
        QVERIFY2(Proxy.BytesIda() < Lista.at(1).Tamanho * 13 / 10,
                 qPrintable(QString::number(Proxy.BytesIda())));
        // No hidden partial file is left once the archive has its final name.
        QVERIFY(Itens(Remoto()).filter(QStringLiteral(".orv-parcial")).isEmpty());
    }

    // SIGTERM while a scheduled run waits to try again: it ends at once, stopped (130), with no
    // try after it.
    void agendadoParadoNaPausa()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // A 60-minute pause, far longer than the wait for the signal below.
        TesteGravar(fIni, TesteLer(fIni) + "PausasTentativas=60\n");
        QProcess Processo;
        Iniciar(Processo,
                {QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                 QStringLiteral("--senhas-stdin"), QStringLiteral("--agendado")},
                Senhas(fBanco->Senha(), QStringLiteral("errada")));
        // The first failed record appears only when the first try is over, so the run is then in
        // its pause.
        QTRY_COMPARE_WITH_TIMEOUT(Registros().size(), 1, 60000);
        Sinalizar(Processo, false);
        // Not the hour of the pause.
        QVERIFY(Processo.waitForFinished(10000));
        // A handled stop request ends with exit code 130.
        QCOMPARE(Processo.exitCode(), 130);
        QVERIFY2(QString::fromUtf8(Processo.readAllStandardError())
                     .contains(QStringLiteral("Nova tentativa em 60 minuto(s)")),
                 "");
        // Still one record: no try started after the signal.
        QCOMPARE(Registros().size(), 1);
    }

    // "limpar" measured from the newest backup this computer proved: --simular deletes
    // nothing; the real run deletes the company's old archives with their companions, leaves
    // other companies' and says so in the history; a newer archive it never sent stops it.
    void limpar()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        const QStringList Limpar{QStringLiteral("limpar"), QStringLiteral("--ini"), fIni,
                                 QStringLiteral("--senhas-stdin")};
        // With no proven backup in the history there is nothing to measure from, so "limpar"
        // refuses with exit 1.
        const TSaida SemBackup = Rodar(Limpar, SenhasCertas());
        QCOMPARE(SemBackup.Codigo, 1);
        QVERIFY2(SemBackup.Erro.contains(QStringLiteral("faça um backup")),
                 qPrintable(SemBackup.Erro));

        // Two old archives of this company and the companion ".chave" file of the first.
        const QStringList Velhos{
            QStringLiteral("backup_empresa_agendada_2024-01-01_22-30-00.7z"),
            QStringLiteral("backup_empresa_agendada_2024-02-01_22-30-00.7z"),
            QStringLiteral("backup_empresa_agendada_2024-01-01_22-30-00.7z.chave")};
        const QStringList Alheios{QStringLiteral("backup_outra_2024-01-01_22-30-00.7z"),
                                  QStringLiteral("leia-me.txt")};
        // Each file holds the 6 bytes of "antigo", which the freed total below counts.
        for (const QString &Nome : Velhos + Alheios)
            TSSHDTeste::Gravar(QStringLiteral("backup/") + Nome, "antigo");
        // Empty until the future archive is planted; the guard removes whatever it names then.
        QString Futuro;
        const auto Remover = qScopeGuard([&] {
            for (const QString &Nome : Velhos + Alheios + QStringList{Futuro})
                QFile::remove(Remoto() + QLatin1Char('/') + Nome);
            // The guard also removes every archive the history names, since each Backup in this
            // case sends one.
            for (const TRegistroBackup &r : Registros())
                QFile::remove(Remoto() + QLatin1Char('/') + r.Arquivo);
        });
        // Keeping everything: the backup deletes nothing.
        IniGravar(Fixar(TSSHDTeste::ChaveImpressaoDigital()) +
                  "ManterDiarios=0\nManterSemanais=0\nManterMensais=0\n");
        const TSaida Feito = Backup();
        QVERIFY2(Feito.Codigo == 0, qPrintable(Feito.Erro));
        QVERIFY2(Feito.Saida.contains(QStringLiteral("Nenhum backup antigo a remover")),
                 qPrintable(Feito.Saida));
        for (const QString &Nome : Velhos)
            QVERIFY(QFile::exists(Remoto() + QLatin1Char('/') + Nome));

        // Periods count where there is a backup: with these three, only one place is left.
        IniGravar(Fixar(TSSHDTeste::ChaveImpressaoDigital()) +
                  "ManterDiarios=1\nManterSemanais=0\nManterMensais=0\n");
        const TSaida Simulado =
            Rodar(QStringList(Limpar) << QStringLiteral("--simular"), SenhasCertas());
        QVERIFY2(Simulado.Codigo == 0, qPrintable(Simulado.Erro));
        // --simular prints "apagado  " with two spaces for each file it would delete, yet every
        // file is still there.
        for (const QString &Nome : Velhos) {
            QVERIFY2(Simulado.Saida.contains(QStringLiteral("apagado  ") + Nome),
                     qPrintable(Simulado.Saida));
            QVERIFY(QFile::exists(Remoto() + QLatin1Char('/') + Nome));
        }
        QVERIFY2(Simulado.Saida.contains(QStringLiteral("mantido  ") + Registros().last().Arquivo),
                 qPrintable(Simulado.Saida));

        const TSaida Limpo = Rodar(Limpar, SenhasCertas());
        QVERIFY2(Limpo.Codigo == 0, qPrintable(Limpo.Erro));
        // Two archives counted: the companion ".chave" goes with its archive and is not counted on
        // its own.
        QVERIFY2(Limpo.Saida.contains(QStringLiteral("2 backups antigos removidos do servidor")),
                 qPrintable(Limpo.Saida));
        for (const QString &Nome : Velhos)
            QVERIFY2(!QFile::exists(Remoto() + QLatin1Char('/') + Nome), qPrintable(Nome));
        for (const QString &Nome : Alheios)
            QVERIFY2(QFile::exists(Remoto() + QLatin1Char('/') + Nome), qPrintable(Nome));
        const TRegistroBackup Recibo = Registros().last();
        QCOMPARE(Recibo.Resultado, QStringLiteral("limpeza"));
        QCOMPARE(Recibo.Removidos, 2);
        // 3 files × 6 bytes = 18: the companion's bytes count toward the space freed.
        QCOMPARE(Recibo.Liberado, qint64(3 * 6));

        // A backup of the company on the server newer than any this computer proved.
        Futuro = QStringLiteral("backup_empresa_agendada_%1.7z")
                     .arg(QDateTime::currentDateTime().addDays(3).toString(
                         QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Futuro, "plantado");
        const QStringList Antes = Itens(Remoto());
        const TSaida Recusa = Rodar(Limpar, SenhasCertas());
        // The newer unsent archive stops the whole cleanup: exit 1, one line naming it, and the
        // server listing unchanged.
        QCOMPARE(Recusa.Codigo, 1);
        QVERIFY2(
            Recusa.Erro.startsWith(QStringLiteral("Aviso: nenhum backup antigo foi apagado")) &&
                Recusa.Erro.contains(Futuro) && UmaLinha(Recusa.Erro),
            qPrintable(Recusa.Erro));
        QCOMPARE(Itens(Remoto()), Antes);
    }

    // Encrypted: the code printed once; the maker's key opens the seal with "chave abrir"; on
    // another computer (no code in its store) the restore takes the code from --codigo-stdin
    // and refuses a wrong one or none.
    void restaurarCifrado()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // Needs a running Secret Service, which the test environment signals with
        // ORVA_COFRE_TESTE=1.
        if (qEnvironmentVariable("ORVA_COFRE_TESTE") != QLatin1String("1"))
            QSKIP("sem um Secret Service (dbus-run-session e gnome-keyring)");
        const TParRecuperacao Par = ParRecuperacaoCriar(fDir.path(), QStringLiteral("orva"));
        QVERIFY(!Par.Certificado.isEmpty());
        // Retention keeps everything: the second backup of the day must not take the first.
        IniGravar(Fixar(TSSHDTeste::ChaveImpressaoDigital()) +
                  "ChaveRecuperacao=" + Par.Certificado.toUtf8() +
                  "\nManterDiarios=0\nManterSemanais=0\nManterMensais=0\n");
        const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(30);
        const QString Chave = QString::fromLatin1(TCodigoRecuperacao::Chave);
        // Any stored code is removed first, so this backup creates a new code and prints it.
        Cofre->Remover(Chave);
        const auto Esquecer = qScopeGuard([&] { Cofre->Remover(Chave); });

        const TSaida Feito = Backup();
        QVERIFY2(Feito.Codigo == 0, qPrintable(Feito.Erro));
        const QRegularExpressionMatch Impresso =
            QRegularExpression(QStringLiteral("Código de recuperação dos backups: (\\S+)\n"))
                .match(Feito.Saida);
        QVERIFY2(Impresso.hasMatch(), qPrintable(Feito.Saida));
        const QString Codigo = Impresso.captured(1);
        // The printed code is the one kept in the system store, and it is never written to the
        // history.
        QCOMPARE(TCodigoRecuperacao::Ler(*Cofre), Codigo);
        QVERIFY(!TesteLer(Historico()).contains(Codigo.toUtf8()));
        const QString Arquivo = Registros().last().Arquivo;
        // The seal is the companion file whose name TChaveBackup::Nome derives from the archive's.
        const QString Selo = Remoto() + QLatin1Char('/') + TChaveBackup::Nome(Arquivo);
        const auto Remover = qScopeGuard([&] {
            QFile::remove(Remoto() + QLatin1Char('/') + Arquivo);
            QFile::remove(Selo);
        });
        // A second backup prints no code: it was shown once.
        QVERIFY(!Backup().Saida.contains(QStringLiteral("Código de recuperação")));
        // The second backup's archive and seal are removed at once, so the restore below uses the
        // first one's.
        QFile::remove(Remoto() + QLatin1Char('/') + Registros().last().Arquivo);
        QFile::remove(Remoto() + QLatin1Char('/') + TChaveBackup::Nome(Registros().last().Arquivo));

        const QStringList Abrir = {QStringLiteral("chave"), QStringLiteral("abrir"),
                                   QStringLiteral("--chave"), Par.Privada, Selo};
        // "chave abrir" with the private key prints the archive password on its own line.
        const TSaida Aberto = Rodar(Abrir);
        QCOMPARE(Aberto.Codigo, 0);
        const QString Senha = Aberto.Saida.trimmed();
        // The private key and the recovery code must open the same seal to the same password.
        QCOMPARE(Senha, TChaveBackup::AbrirCodigo(TesteLer(Selo), Codigo));
        // The certificate in place of the private key, or a path that does not exist, exits 1;
        // leaving out the seal exits 2 as usage.
        QCOMPARE(Rodar(QStringList(Abrir).replaceInStrings(Par.Privada, Par.Certificado)).Codigo,
                 1);
        QCOMPARE(
            Rodar(QStringList(Abrir).replaceInStrings(Selo, Selo + QStringLiteral("x"))).Codigo, 1);
        QCOMPARE(Rodar(Abrir.mid(0, 4)).Codigo, 2);

        // With the code gone from the store, this machine has no code of its own.
        Cofre->Remover(Chave);
        const QString Destino = QStringLiteral("orva_cmd_cifrado_%1").arg(qApp->applicationPid());
        const auto Apagar = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        const QStringList Comando = {QStringLiteral("restaurar"),
                                     QStringLiteral("--ini"),
                                     fIni,
                                     QStringLiteral("--senhas-stdin"),
                                     QStringLiteral("--arquivo"),
                                     Arquivo,
                                     QStringLiteral("--destino"),
                                     Destino};
        const QStringList ComCodigo = QStringList(Comando) << QStringLiteral("--codigo-stdin");
        // No code at all, and a well-formed wrong one before the passwords: each exits 1 with one
        // line about the recovery code and leaves no database.
        for (const auto &[Argumentos, Entrada] :
             {std::pair{Comando, SenhasCertas()},
              std::pair{ComCodigo, "AAAAA-BBBBB-CCCCC-DDDDD-EEEEE\n" + SenhasCertas()}}) {
            const TSaida Recusado = Rodar(Argumentos, Entrada);
            QCOMPARE(Recusado.Codigo, 1);
            QVERIFY2(Recusado.Erro.contains(QStringLiteral("código de recuperação")) &&
                         UmaLinha(Recusado.Erro),
                     qPrintable(Recusado.Erro));
            QVERIFY(!TRestauro::BancoExiste(fBanco->Login(), Destino));
        }
        // The code alone, without the two password lines after it, exits 2.
        QCOMPARE(Rodar(ComCodigo, Codigo.toUtf8() + '\n').Codigo, 2);
        // The code in lower case is accepted, so letter case does not matter.
        const TSaida r = Rodar(ComCodigo, Codigo.toLower().toUtf8() + '\n' + SenhasCertas());
        QVERIFY2(r.Codigo == 0, qPrintable(r.Erro + r.Saida));
        QCOMPARE(fBanco->Checksums(Destino), fBanco->Checksums(fBD));
    }

    // SIGTERM while the backup comes down a slow link: exit 130, no database made, nothing of
    // the run left in the private folder.
    void restaurarInterrompido()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY2(Backup().Codigo == 0, "backup");
        const QString Arquivo = Registros().last().Arquivo;
        const auto Remover =
            qScopeGuard([&] { QFile::remove(Remoto() + QLatin1Char('/') + Arquivo); });
        TProxyTeste::TOpcoes Lento;
        // 1,500 bytes a second, slow enough for the download to still be running when the signal
        // arrives.
        Lento.Taxa = 1500;
        TProxyTeste Proxy(TSSHDTeste::Porta(), Lento);
        TesteGravar(fIni, TesteLer(fIni).replace(
                              "ServidorBackupPorta=" + QByteArray::number(TSSHDTeste::Porta()),
                              "ServidorBackupPorta=" + QByteArray::number(Proxy.Porta())));
        const QString Destino = QStringLiteral("orva_cmd_parado_%1").arg(qApp->applicationPid());
        QProcess Processo;
        Iniciar(Processo,
                {QStringLiteral("restaurar"), QStringLiteral("--ini"), fIni,
                 QStringLiteral("--senhas-stdin"), QStringLiteral("--arquivo"), Arquivo,
                 QStringLiteral("--destino"), Destino},
                SenhasCertas());
        QByteArray Saida;
        QVERIFY2(Aguardar(Processo, Saida, "[2/6] Baixando o backup"), Saida.constData());
        Sinalizar(Processo, false);
        QVERIFY(Processo.waitForFinished(60000));
        const QString Erro = QString::fromUtf8(Processo.readAllStandardError());
        // A normal exit with code 130 shows the program handled SIGTERM itself rather than being
        // killed by it.
        QCOMPARE(Processo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Processo.exitCode(), 130);
        QVERIFY2(Erro.contains(QStringLiteral("interrompida")) && UmaLinha(Erro), qPrintable(Erro));
        QVERIFY(fBanco->AdminExecutar(QStringLiteral("SHOW DATABASES LIKE '%1';").arg(Destino))
                    .isEmpty());
        // No "restauro_" item is left in the private folder.
        QCOMPARE(Itens(Privada()).filter(QStringLiteral("restauro_")), QStringList());
        // The run's own folder, which held the download and the unpacked dump, went with it.
        QCOMPARE(Itens(fDados + QStringLiteral("/execucoes")).filter(QStringLiteral(".orv-exec-")),
                 QStringList());
    }

    // SIGTERM while 7-Zip packs: exit 130, no archive or packing folder left, 7-Zip gone,
    // nothing sent, and the history says it was stopped.
    void sinalDuranteACompactacao()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        const QString Grande = fDir.filePath(QStringLiteral("extras/grande.bin"));
        // 48 MiB of random bytes keeps 7-Zip busy long enough for the signal to arrive during
        // packing.
        TesteGravar(Grande, TesteAleatorio(48 * 1024 * 1024));
        const auto Apagar = qScopeGuard([&] { QFile::remove(Grande); });
        TesteGravar(fIni, TesteLer(fIni).replace("ArquivosExtras=" + fArquivo.toUtf8(),
                                                 "ArquivosExtras=" + fArquivo.toUtf8() + ';' +
                                                     Grande.toUtf8()));
        const QStringList NoServidor = Itens(Remoto());

        QProcess Processo;
        Iniciar(Processo,
                {QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                 QStringLiteral("--senhas-stdin")},
                SenhasCertas());
        QByteArray Saida;
        QVERIFY2(Aguardar(Processo, Saida, "[2/4] Preparando para o upload"), Saida.constData());
        Sinalizar(Processo, false);
        QVERIFY(Processo.waitForFinished(60000));
        Saida += Processo.readAllStandardOutput();
        const QString Erro = QString::fromUtf8(Processo.readAllStandardError());
        QCOMPARE(Processo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Processo.exitCode(), 130);
        QVERIFY2(Erro.contains(QStringLiteral("interrompido")) && UmaLinha(Erro), qPrintable(Erro));
        // The run never reached the login step, so nothing was sent.
        QVERIFY(!Saida.contains("[3/4]"));

        // The finished dump stays, as "Cancelar" leaves it; nothing half-made does.
        const QStringList Sobras = Itens(Privada());
        QCOMPARE(Sobras.size(), 1);
        QVERIFY2(Sobras.first().endsWith(QStringLiteral(".sql")), qPrintable(Sobras.first()));
        // No process may still have the private folder in its command line; this is how the kill
        // of 7-Zip is checked.
        QDirIterator Processos(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (Processos.hasNext()) {
            const QByteArray Comando = TesteLer(Processos.next() + QStringLiteral("/cmdline"));
            QVERIFY2(!Comando.contains(Privada().toUtf8()), Comando.constData());
        }
        QCOMPARE(Itens(Remoto()), NoServidor);
        const QList<TRegistroBackup> Lista = Registros();
        QCOMPARE(Lista.size(), 1);
        // One record, marked as stopped rather than failed.
        QCOMPARE(Lista.first().Resultado, QStringLiteral("interrompido"));
    }

    // SIGKILL at each step of a backup, with its tool running: the tool dies with the program,
    // the server keeps only the part sent under its hidden name, and the next start of the program
    // removes what the dead run left in its private folder (the option file with the password,
    // partial dump, 7-Zip's work folder); finished dumps and archives stay, as after any run.
    void morteEmCadaEtapa_data()
    {
        QTest::addColumn<QByteArray>("Etapa");
        QTest::addColumn<int>("Extra"); // bytes of a random extra file
        QTest::addColumn<int>("Taxa");  // of the link to the server, bytes a second (0: free)
        // No extra file and a free link; the case locks a table so the dump waits and is still
        // running when killed.
        QTest::newRow("dump") << QByteArray("[1/4] Criando o backup") << 0 << 0;
        // 48 MiB of random data keeps 7-Zip at work.
        QTest::newRow("compactação")
            << QByteArray("[2/4] Preparando para o upload") << 48 * 1024 * 1024 << 0;
        // 400 KiB at 40 KiB a second takes about ten seconds, long enough for a partial file to
        // appear.
        QTest::newRow("envio") << QByteArray("[4/4] Enviando") << 400 * 1024 << 40 * 1024;
    }
    void morteEmCadaEtapa()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        QFETCH(QByteArray, Etapa);
        QFETCH(int, Extra);
        QFETCH(int, Taxa);
        const QString Grande = fDir.filePath(QStringLiteral("extras/morte.bin"));
        QByteArray Extras = "ArquivosExtras=" + fArquivo.toUtf8();
        // Extra 0 writes no file; the guard's remove of a missing file then does nothing.
        if (Extra) {
            TesteGravar(Grande, TesteAleatorio(Extra));
            Extras += ';' + Grande.toUtf8();
        }
        const auto Apagar = qScopeGuard([&] { QFile::remove(Grande); });
        TProxyTeste::TOpcoes Lento;
        Lento.Taxa = Taxa;
        TProxyTeste Proxy(TSSHDTeste::Porta(), Lento);
        TesteGravar(fIni,
                    TesteLer(fIni)
                        .replace("ArquivosExtras=" + fArquivo.toUtf8(), Extras)
                        .replace("ServidorBackupPorta=" + QByteArray::number(TSSHDTeste::Porta()),
                                 "ServidorBackupPorta=" + QByteArray::number(Proxy.Porta())));
        const QStringList NoServidor = Itens(Remoto());
        // The dump waits on a table another session holds.
        QProcess Trava;
        // Only the dump row holds this lock, which keeps mysqldump waiting on cliente.
        if (Etapa.contains("[1/4]"))
            fBanco->AdminSessaoAbrir(Trava, QStringLiteral("LOCK TABLES cliente WRITE;"), fBD);

        QProcess Processo;
        Iniciar(Processo,
                {QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                 QStringLiteral("--senhas-stdin")},
                SenhasCertas());
        QByteArray Saida;
        QVERIFY2(Aguardar(Processo, Saida, Etapa), Saida.constData());
        // For the send, the kill waits until the hidden partial file is on the server. Otherwise
        // it waits until some live process has fDados in its command line, which is the step's
        // tool.
        if (Etapa.contains("[4/4]"))
            QTRY_VERIFY_WITH_TIMEOUT(
                !Itens(Remoto()).filter(QStringLiteral(".orv-parcial")).isEmpty(), 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!Processos(fDados).isEmpty(), 30000);
        // SIGKILL gives the program no chance to clean up; what follows checks what it had set up
        // in advance.
        Sinalizar(Processo, true);
        QVERIFY(Processo.waitForFinished(10000));
        // Closing the locking session's input ends it and frees the table.
        Trava.closeWriteChannel();
        QVERIFY(Trava.state() == QProcess::NotRunning || Trava.waitForFinished());

        // Within five seconds no live process may name fDir: the dump or 7-Zip died along with the
        // program.
        QTRY_COMPARE_WITH_TIMEOUT(Processos(fDir.path()), QStringList(), 5000);
        // The part sent stays under its hidden name, for the next send of that archive to go
        // on from; never under the final name.
        QStringList Ficaram = Itens(Remoto());
        for (const QString &Antigo : NoServidor)
            Ficaram.removeOne(Antigo);
        // While packing, the copy sent beside 7-Zip may have begun its part too.
        const qsizetype Partes = Ficaram.filter(QStringLiteral(".orv-parcial")).size();
        // While packing, the send that runs beside 7-Zip may or may not have begun its part; the
        // dump leaves none, the send exactly one.
        if (Etapa.contains("[2/4]"))
            QVERIFY2(Partes <= 1, qPrintable(Ficaram.join(QLatin1Char(' '))));
        else
            QCOMPARE(Partes, Etapa.contains("[4/4]") ? 1 : 0);
        for (const QString &Parcial : Ficaram.filter(QStringLiteral(".orv-parcial")))
            QVERIFY(QFile::remove(Remoto() + QLatin1Char('/') + Parcial));
        // Once the partials are removed, the listing must equal the snapshot: no archive under its
        // final name.
        QCOMPARE(Itens(Remoto()), NoServidor);
        const QString Execucoes = fDados + QStringLiteral("/execucoes");
        // The killed run's own ".orv-exec-" folder is still there before the next start.
        QVERIFY(!Itens(Execucoes).filter(QStringLiteral(".orv-exec-")).isEmpty());

        // The next start, of any command.
        QCOMPARE(Rodar({QStringLiteral("historico")}).Codigo, 0);
        // Only finished backup dumps and archives remain; the option file with the password,
        // partial dumps and 7-Zip's work folder are gone.
        for (const QString &Item : Itens(Privada()))
            QVERIFY2(
                Item.startsWith(QStringLiteral("backup_")) &&
                    (Item.endsWith(QStringLiteral(".sql")) || Item.endsWith(QStringLiteral(".7z"))),
                qPrintable(Item));
        QCOMPARE(Itens(Execucoes), QStringList());
        QCOMPARE(Itens(fDir.filePath(QStringLiteral("tmp"))), QStringList());
    }

    // A second run for the same database while the first holds it: exit 1 naming the first;
    // the first goes on to its proof.
    void segundaExecucao()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        // The first run's dump waits on a table another session holds.
        QProcess Trava;
        // The lock keeps the first run inside its dump for as long as the second one runs.
        fBanco->AdminSessaoAbrir(Trava, QStringLiteral("LOCK TABLES cliente WRITE;"), fBD);
        QProcess Primeira;
        Iniciar(Primeira,
                {QStringLiteral("backup"), QStringLiteral("--ini"), fIni,
                 QStringLiteral("--senhas-stdin")},
                SenhasCertas());
        QByteArray Saida;
        QVERIFY2(Aguardar(Primeira, Saida, "[1/4] Criando o backup"), Saida.constData());

        const TSaida Segunda = Backup();
        // Released only after the second run has returned, so the first run held its place
        // throughout.
        Trava.closeWriteChannel();
        QVERIFY(Trava.state() == QProcess::NotRunning || Trava.waitForFinished());
        QCOMPARE(Segunda.Codigo, 1);
        // The refusal names the database and the first run's process id.
        QVERIFY2(Segunda.Erro.contains(QStringLiteral("Outro backup do banco %1 já está em "
                                                      "andamento (processo %2)")
                                           .arg(fBD)
                                           .arg(Primeira.processId())),
                 qPrintable(Segunda.Erro));
        QVERIFY(!Segunda.Saida.contains(QStringLiteral("[1/4]")));

        QVERIFY(Primeira.waitForFinished(120000));
        QVERIFY2(Primeira.exitCode() == 0, Primeira.readAllStandardError().constData());
        const QList<TRegistroBackup> Lista = Registros();
        // The second run's failure is recorded first, because the first run's proof comes only
        // after the lock is freed.
        QCOMPARE(Lista.size(), 2);
        QCOMPARE(Lista.at(0).Resultado, QStringLiteral("falhou"));
        QCOMPARE(Lista.at(1).Resultado, QStringLiteral("comprovado"));
        QFile::remove(Remoto() + QLatin1Char('/') + Lista.at(1).Arquivo);
    }

    // With the passwords in the system's credential store: none kept yet is missing settings,
    // kept ones run the backup, an unreachable store fails.
    void senhasNoCofre()
    {
        ORVA_BD_PROGRAMAS_EXIGIR();
        if (qEnvironmentVariable("ORVA_COFRE_TESTE") != QLatin1String("1"))
            QSKIP("sem um Secret Service (dbus-run-session e gnome-keyring): coberto por "
                  "--senhas-stdin");
        // The saved logins are read through the same settings file the program uses, so the store
        // keys match its own. The file is then reset to empty so later code in this process reads
        // no INI.
        TConfiguracao::ArquivoDefinir(fIni);
        const TLoginsSalvos Logins = TLoginsSalvos::Ler();
        TConfiguracao::ArquivoDefinir(QString());
        const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(30);
        Cofre->Remover(Logins.BDSenhaChave());
        Cofre->Remover(Logins.ServidorSenhaChave());
        const QStringList Comando{QStringLiteral("backup"), QStringLiteral("--ini"), fIni};

        // Without --senhas-stdin and with neither password stored, the run exits 2, as with
        // missing settings.
        TSaida r = Rodar(Comando);
        QCOMPARE(r.Codigo, 2);
        QVERIFY2(r.Erro.contains(QStringLiteral("não está guardada no cofre")), qPrintable(r.Erro));

        Cofre->Gravar(Logins.BDSenhaChave(), fBanco->Senha());
        Cofre->Gravar(Logins.ServidorSenhaChave(), TSSHDTeste::Senha());
        const auto Esquecer = qScopeGuard([&] {
            Cofre->Remover(Logins.BDSenhaChave());
            Cofre->Remover(Logins.ServidorSenhaChave());
        });
        r = Rodar(Comando);
        QVERIFY2(r.Codigo == 0, qPrintable(r.Erro));
        const QList<TRegistroBackup> Lista = Registros();
        QCOMPARE(Lista.size(), 1);
        QVERIFY(Lista.first().Valido());
        QFile::remove(Remoto() + QLatin1Char('/') + Lista.first().Arquivo);

        // Without a session bus, display or runtime folder the store cannot be reached: exit 1
        // with one line, and no history record is added.
        QProcessEnvironment SemSessao = fAmbiente;
        SemSessao.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        SemSessao.remove(QStringLiteral("DISPLAY"));
        SemSessao.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        r = Rodar(Comando, QByteArray(), SemSessao);
        QCOMPARE(r.Codigo, 1);
        QVERIFY2(r.Erro.contains(QStringLiteral("cofre de senhas do sistema")) && UmaLinha(r.Erro),
                 qPrintable(r.Erro));
        QCOMPARE(Registros().size(), 1);
    }

    // The daily run as systemd units of the user's: written as expected whether or not a user
    // manager takes them, and removed again.
    void agendar_data()
    {
        QTest::addColumn<bool>("Systemctl");       // a systemctl that works is on PATH
        QTest::addColumn<QByteArray>("Janela");    // a line added to the settings
        QTest::addColumn<QString>("Espalhamento"); // the timer's lines for it
        // With no JanelaAgendamento line, the timer spreads runs over 60 minutes, fixed per
        // machine.
        QTest::newRow("ativado") << true << QByteArray()
                                 << "RandomizedDelaySec=60min\nFixedRandomDelay=true\n";
        // A window of 0 writes no delay lines; with no systemctl on PATH the units are written but
        // not activated.
        QTest::newRow("sem systemctl, sem janela")
            << false << QByteArray("JanelaAgendamento=0\n") << QString();
        QTest::newRow("janela de 90 minutos")
            << true << QByteArray("JanelaAgendamento=90\n")
            << "RandomizedDelaySec=90min\nFixedRandomDelay=true\n";
    }
    void agendar()
    {
#ifdef Q_OS_WIN
        QSKIP("O agendamento do Windows (Agendador de Tarefas) é testado em tst_UAgendaWindows.");
#endif
        QFETCH(bool, Systemctl);
        QFETCH(QByteArray, Janela);
        QFETCH(QString, Espalhamento);
        TesteGravar(fIni, TesteLer(fIni) + Janela);
        // A fresh bin folder becomes the whole PATH, so only what this case puts there can be
        // found.
        const QString Bin = fDir.filePath(QStringLiteral("bin"));
        const QString Chamadas = fDir.filePath(QStringLiteral("systemctl.log"));
        QDir(Bin).removeRecursively();
        QFile::remove(Chamadas);
        QVERIFY(QDir().mkpath(Bin));
        if (Systemctl) {
            const QString Falso = Bin + QStringLiteral("/systemctl");
            // The script appends its arguments to Chamadas, one call per line, so the order of
            // systemctl calls can be compared. Only its owner can run it.
            TesteGravar(Falso, "#!/bin/sh\necho \"$*\" >> '" + Chamadas.toUtf8() + "'\n");
            QFile::setPermissions(Falso, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Never the machine's own systemctl: nothing is really scheduled.
        QProcessEnvironment Ambiente = fAmbiente;
        Ambiente.insert(QStringLiteral("PATH"), Bin);

        // "3:15" is given without a leading zero; the units and the message use 03:15.
        const TSaida r = Rodar({QStringLiteral("agendar"), QStringLiteral("--hora"),
                                QStringLiteral("3:15"), QStringLiteral("--ini"), fIni},
                               QByteArray(), Ambiente);
        const QString Pasta = fConfig + QStringLiteral("/systemd/user/");
        const QString Servico = Pasta + QStringLiteral("orvasuporte-backup.service");
        const QString Timer = Pasta + QStringLiteral("orvasuporte-backup.timer");
        // The service runs the program by its absolute path, with the INI path quoted because it
        // holds spaces, and with --agendado.
        QCOMPARE(QString::fromUtf8(TesteLer(Servico)),
                 QStringLiteral("[Unit]\n"
                                "Description=OrvaSuporte: backup do banco de dados\n"
                                "\n"
                                "[Service]\n"
                                "Type=oneshot\n"
                                "Nice=10\n"
                                "KillMode=mixed\n"
                                "ExecStart=\"%1\" backup --ini \"%2\" --agendado\n")
                     .arg(QFileInfo(QStringLiteral(ORVA_PROGRAMA)).absoluteFilePath(), fIni));
        // Espalhamento is inserted just before the blank line that precedes [Install]; it may be
        // empty.
        QCOMPARE(QString::fromUtf8(TesteLer(Timer)),
                 QStringLiteral("[Unit]\n"
                                "Description=OrvaSuporte: backup diário às 03:15\n"
                                "\n"
                                "[Timer]\n"
                                "OnCalendar=*-*-* 03:15:00\n"
                                "Persistent=true\n"
                                "%1"
                                "\n"
                                "[Install]\n"
                                "WantedBy=timers.target\n")
                     .arg(Espalhamento));
        // What systemd itself makes of them, where its offline checker is installed.
        const QString Analisador =
            QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        // The check runs only where systemd-analyze is installed; elsewhere the exact file texts
        // above are all that is checked.
        if (!Analisador.isEmpty()) {
            QProcess Verificacao;
            // It wants a runtime folder of the user's, private.
            const QString Execucao = fDir.filePath(QStringLiteral("run"));
            QDir().mkpath(Execucao);
            QFile::setPermissions(Execucao, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // The checker gets the system's own environment, with only the runtime folder replaced
            // by a private one.
            QProcessEnvironment Sistema = QProcessEnvironment::systemEnvironment();
            Sistema.insert(QStringLiteral("XDG_RUNTIME_DIR"), Execucao);
            Verificacao.setProcessEnvironment(Sistema);
            Verificacao.setProcessChannelMode(QProcess::MergedChannels);
            Verificacao.start(Analisador,
                              {QStringLiteral("verify"), QStringLiteral("--user"), Timer, Servico});
            QVERIFY(Verificacao.waitForFinished(60000));
            QVERIFY2(Verificacao.exitCode() == 0, Verificacao.readAll().constData());
        }
        // The units are written in both rows; only with systemctl present are they reloaded and
        // then enabled.
        if (Systemctl) {
            QVERIFY2(r.Codigo == 0, qPrintable(r.Erro));
            QVERIFY2(
                r.Saida.contains(QStringLiteral("Backup agendado para todos os dias às 03:15")),
                qPrintable(r.Saida));
            QCOMPARE(TesteLer(Chamadas),
                     QByteArray("--user daemon-reload\n"
                                "--user enable --now orvasuporte-backup.timer\n"));
        } else {
            // Without systemctl the run exits 1 and prints the command the user can run to
            // activate the timer.
            QCOMPARE(r.Codigo, 1);
            QVERIFY2(r.Erro.contains(QStringLiteral("não puderam ser ativados")) &&
                         r.Erro.contains(QStringLiteral("systemctl --user enable --now "
                                                        "orvasuporte-backup.timer")),
                     qPrintable(r.Erro));
        }

        QFile::remove(Chamadas);
        // Removal deletes both unit files either way. With systemctl it disables the timer, then
        // reloads; without it, it exits 1.
        const TSaida Remocao =
            Rodar({QStringLiteral("agendar"), QStringLiteral("--remover")}, QByteArray(), Ambiente);
        QVERIFY(!QFile::exists(Servico) && !QFile::exists(Timer));
        if (Systemctl) {
            QVERIFY2(Remocao.Codigo == 0, qPrintable(Remocao.Erro));
            QCOMPARE(TesteLer(Chamadas),
                     QByteArray("--user disable --now orvasuporte-backup.timer\n"
                                "--user daemon-reload\n"));
        } else {
            QCOMPARE(Remocao.Codigo, 1);
        }
    }
};

// Runs the cases under a QCoreApplication, with no display needed.
QTEST_GUILESS_MAIN(tst_ComandoBackup)
#include "tst_ComandoBackup.moc"
