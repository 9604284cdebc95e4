/*
 * Tests the SSH backup: the progress text and windows, packing files and sending the archive to a
 * test server, fetching it back, failed logins and copies, and the proof computed by the server's
 * sha512sum after an upload. All tests share one temporary folder and one parent window, and
 * initTestCase must run first because it points the known-hosts file at a copy in that folder.
 * init resets the steps before each test. Results are compared as the text that Erro produces, so
 * a passing call yields an empty string.
 */
#include "UAplicacao.h"
#include "UBackup.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "USSHDTeste.h"
#include "UTesteShell.h"
#include "fProgresso.h"

#include "UEstado.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// A file that cannot be opened reads as an empty array.
QByteArray Ler(const QString &Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only whole 32-bit words are filled, Tamanho / 4 of them. For 3 MiB + 13 bytes that is 786435
// words, or 3145740 bytes, and the last byte keeps whatever the allocation held.
QByteArray Aleatorio(qsizetype Tamanho)
{
    QByteArray Dados(Tamanho, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(Dados.data()), Tamanho / 4);
    return Dados;
}

// Parent folders are created first. A failed open or a short write aborts the whole run through
// qFatal.
void Gravar(const QString &Caminho, const QByteArray &Dados)
{
    QDir().mkpath(QFileInfo(Caminho).path());
    QFile f(Caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(Dados) != Dados.size())
        qFatal("não foi possível gravar %s", qPrintable(Caminho));
}

// The defaults reach the shared test server. Other tests pass a second server's port or a wrong
// password. The port is passed as text.
TBackupUsuario Conta(int Porta = TSSHDTeste::Porta(), const QString &Senha = TSSHDTeste::Senha())
{
    return TBackupUsuario(TSSHDTeste::Host(), QString::number(Porta), TSSHDTeste::Usuario(), Senha);
}

// Turns the outcome into text: empty when Corpo returns, "<cancelado>" for a cancel, otherwise the
// error's own message. The cancel is caught first so it gets its own marker.
QString Erro(const std::function<void()> &Corpo)
{
    try {
        Corpo();
    } catch (const EOrvaCancelado &) {
        return QStringLiteral("<cancelado>");
    } catch (const EOrvaErro &E) {
        return E.Mensagem();
    }
    return QString();
}

// The exact message expected whenever the server's hash fails to prove the uploaded copy.
const QString ErroProva =
    QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente");
} // namespace

class tst_UBackup : public QObject
{
    Q_OBJECT

private:
    // Holds the local files and the copied known-hosts file for the whole run.
    QTemporaryDir fDir;
    // Parent window: janelas checks that the progress windows are its children.
    std::unique_ptr<QWidget> fPrincipal;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        // Host keys are read from, and accepted into, a copy inside fDir.
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        fPrincipal = std::make_unique<QWidget>();
    }

    void init() { TestePassosReiniciar(fPrincipal.get()); }

    void situacaoTexto_data()
    {
        QTest::addColumn<qint64>("Valor");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<qint64>("Ms");
        QTest::addColumn<QString>("Texto");
        const qint64 MB = 1024 * 1024;
        // Here 312 MB arrive in 7.61 s, about 41 MB/s. The remaining 712 MB at that rate take
        // about 17.4 s, shown as 18 s, and 1024 MB is shown as 1,0 GB.
        QTest::newRow("no meio") << 312 * MB << 1024 * MB << qint64(7610)
                                 << QStringLiteral("312 MB de 1,0 GB — 41 MB/s — 18 s restantes");
        // With no time elapsed, neither a rate nor a time left is shown.
        QTest::newRow("início") << qint64(0) << qint64(1000) << qint64(0)
                                << QStringLiteral("0 bytes de 1.000 bytes");
        // At the end no time left is shown. The rate is 5 MB in 2 s, so 2,5 MB/s.
        QTest::newRow("fim") << 5 * MB << 5 * MB << qint64(2000)
                             << QStringLiteral("5,0 MB de 5,0 MB — 2,5 MB/s");
        // The totals exceed 32 bits. 3072 MB in 300 s is about 10 MB/s, and the other 3072 MB at
        // that rate take 300 s, shown as 5 min 0 s.
        QTest::newRow("acima de 4 GiB")
            << 3 * 1024 * MB << 6 * 1024 * MB << qint64(300000)
            << QStringLiteral("3,0 GB de 6,0 GB — 10 MB/s — 5 min 0 s restantes");
        // At 1 MB/s, the remaining 102390 MB take 102390 s, which is 28 h 26 min 30 s, shown
        // without seconds.
        QTest::newRow("horas") << 10 * MB << 100 * 1024 * MB << qint64(10000)
                               << QStringLiteral(
                                      "10 MB de 100 GB — 1,0 MB/s — 28 h 26 min restantes");
    }
    void situacaoTexto()
    {
        QFETCH(qint64, Valor);
        QFETCH(qint64, Total);
        QFETCH(qint64, Ms);
        QFETCH(QString, Texto);
        QCOMPARE(TBackupLibSSH2Progress::SituacaoTexto(Valor, Total, Ms), Texto);
    }

    // The adapters' own windows: texts, bar, 64-bit totals, "Avançar" never offered, cancel.
    void janelas()
    {
        QPointer<TfrmProgresso> Janela;
        {
            TBackupLibSSH2Progress Envio;
            Janela = Envio.Janela();
            QVERIFY(Janela && Janela->isVisible());
            QCOMPARE(Janela->parentWidget(), fPrincipal.get());
            QCOMPARE(Janela->lblSituacaoGeral()->text(),
                     QStringLiteral("Enviado o backup para a nuvem"));
            QCOMPARE(Janela->lblSituacaoAtual()->text(), QString());
            // A report of 500 of 1000 gives 50 percent.
            Envio.Progress(500, 1000);
            QCOMPARE(Janela->ProgressBar()->value(), 50);
            QVERIFY(Janela->lblSituacaoAtual()->text().startsWith(
                QStringLiteral("500 bytes de 1.000 bytes")));
            // A report right after another is not drawn, the last one always is.
            Envio.Progress(600, 1000);
            // 600 of 1000 would give 60, but a report this soon after the last one is skipped.
            QCOMPARE(Janela->ProgressBar()->value(), 50);
            const qint64 GiB = 1024LL * 1024 * 1024;
            // This report reaches the total, so it is drawn despite following at once.
            Envio.Progress(5 * GiB, 5 * GiB);
            QCOMPARE(Janela->ProgressBar()->value(), 100);
            QVERIFY(
                Janela->lblSituacaoAtual()->text().startsWith(QStringLiteral("5,0 GB de 5,0 GB")));
            // Waiting past IntervaloMs lets the next report be drawn: 3 of 4 gives 75.
            QTest::qWait(TBackupLibSSH2Progress::IntervaloMs + 50);
            Envio.Progress(3 * GiB, 4 * GiB);
            QCOMPARE(Janela->ProgressBar()->value(), 75);
            QVERIFY(!Janela->btnAvancar->isVisible());
        }
        // QPointer becomes null once the adapter's destructor has taken the window.
        QVERIFY(!Janela); // the window goes with the adapter

        {
            TDownloadLibSSH2Progress Baixa;
            QCOMPARE(Baixa.Janela()->lblSituacaoGeral()->text(),
                     QStringLiteral("Fazendo o download do arquivo..."));
            QVERIFY(!Baixa.Janela()->btnAvancar->isVisible());
            // "Cancelar" on the window stops the copy at its next report.
            QTest::mouseClick(Baixa.Janela()->btnCancelar, Qt::LeftButton);
            QCOMPARE(Erro([&] { Baixa.Progress(1, 10); }), QStringLiteral("<cancelado>"));
        }
    }

    // Packs a file and a folder, sends the archive to ./backup/ and fetches it back.
    void realizarEDownload()
    {
        const QString Dados = fDir.filePath(QStringLiteral("dados.bin"));
        // The size is over 3 MiB, so the copy spans many progress reports.
        const QByteArray Conteudo = Aleatorio(3 * 1024 * 1024 + 13);
        Gravar(Dados, Conteudo);
        Gravar(fDir.filePath(QStringLiteral("pasta/sub/nota.txt")), "nota\n");
        // The random suffix keeps runs from meeting on the same remote name.
        const QString Nome = QStringLiteral("backup_x_2024-03-15_14-05-%1.7z")
                                 .arg(QRandomGenerator::global()->bounded(100000));
        const QString Arquivo = fDir.filePath(Nome);

        TBackup Backup;
        Backup.Compactar(Arquivo, {Dados, fDir.filePath(QStringLiteral("pasta"))});
        QCOMPARE(Backup.ArquivoCompactado(), Arquivo);
        // NuvemCaminho keeps only the file name under ./backup/, for Windows paths too.
        QCOMPARE(TBackup::NuvemCaminho(Arquivo), QStringLiteral("./backup/") + Nome);
        QCOMPARE(TBackup::NuvemCaminho(QStringLiteral("C:\\temp\\b.7z")),
                 QStringLiteral("./backup/b.7z"));
        Backup.Login(Conta());
        Backup.Realizar();
        // The server stores ./backup/ relative to the test user's home.
        const QString Remoto = TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
        QCOMPARE(Ler(Remoto), Ler(Arquivo));

        // Two-argument form, to a path with a space, replacing what is there.
        TSSHDTeste::Gravar(QStringLiteral("dados/com espaço.bin"), "velho");
        Backup.Realizar(Dados, QStringLiteral("./dados/com espaço.bin"));
        QCOMPARE(Ler(TSSHDTeste::Home() + QStringLiteral("/dados/com espaço.bin")), Conteudo);

        const QString Baixado = fDir.filePath(QStringLiteral("baixado.7z"));
        Backup.Download(QStringLiteral("./backup/") + Nome, Baixado);
        QCOMPARE(Ler(Baixado), Ler(Arquivo));
        // Only the remote copy is removed, because fDir goes away by itself.
        QFile::remove(Remoto);
    }

    void falhas()
    {
        const QString Dados = fDir.filePath(QStringLiteral("pequeno.txt"));
        Gravar(Dados, "pequeno\n");
        {
            TBackup Backup; // no login yet
            // Sending before Login must fail with some message.
            QVERIFY(!Erro([&] { Backup.Realizar(Dados, QStringLiteral("./backup/x")); }).isEmpty());
        }
        {
            TBackup Backup;
            QVERIFY(Erro([&] {
                        // A wrong password must yield a message containing "auth" in any case.
                        Backup.Login(Conta(TSSHDTeste::Porta(), QStringLiteral("errada")));
                    }).contains(QStringLiteral("uth"), Qt::CaseInsensitive));
        }
        {
            TBackup Backup;
            QVERIFY(Erro([&] {
                        // A port that is not a number must be refused with a message naming the
                        // port.
                        Backup.Login(TBackupUsuario(TSSHDTeste::Host(), QStringLiteral("22x"),
                                                    TSSHDTeste::Usuario(), TSSHDTeste::Senha()));
                    }).contains(QStringLiteral("porta")));
        }
        {
            TBackup Backup;
            Backup.Login(Conta());
            const QString Ausente = fDir.filePath(QStringLiteral("nao-existe.7z"));
            QVERIFY(!Erro([&] {
                         Backup.Realizar(Ausente, QStringLiteral("./backup/nao-existe.7z"));
                     }).isEmpty());
            QVERIFY(!Erro([&] {
                         Backup.Download(QStringLiteral("./backup/nao-existe.7z"),
                                         fDir.filePath(QStringLiteral("nada")));
                     }).isEmpty());
            // The user cancels: the copy stops at its first report and nothing is proven.
            TAplicacao::Terminar();
            // After TAplicacao::Terminar the copy stops at its first report. TEstado::Redefinir
            // follows so later tests are not cancelled too.
            QCOMPARE(
                Erro([&] { Backup.Realizar(Dados, QStringLiteral("./backup/cancelado.txt")); }),
                QStringLiteral("<cancelado>"));
            TEstado::Redefinir();
        }
    }

    // The server's sha512sum is replaced by a fake placed first on its PATH; the host key of
    // that second server is put to the user, who accepts it.
    void prova_data()
    {
        QTest::addColumn<QByteArray>("Falso");
        QTest::addColumn<bool>("Aceito");
        // The right hash in capitals is still accepted.
        QTest::newRow("maiúsculas") << QByteArray("/usr/bin/sha512sum \"$@\" | tr a-f A-F") << true;
        // A well-formed line whose hash is not that of the file just sent.
        QTest::newRow("outro arquivo")
            << QByteArray("echo 'cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                          "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e  x'")
            << false;
        // The fake prints nothing and still exits with success.
        QTest::newRow("nada") << QByteArray("exit 0") << false;
        // The fake appends to the uploaded file before hashing it, so the hash no longer matches
        // what was sent.
        QTest::newRow("alterado depois do envio")
            << QByteArray("echo alterado >> \"$1\"; /usr/bin/sha512sum \"$@\"") << false;
    }
    void prova()
    {
        QFETCH(QByteArray, Falso);
        QFETCH(bool, Aceito);
        // The fake lives under the server user's home, and Possuir hands that folder to that user.
        QTemporaryDir Pasta(TSSHDTeste::Home() + QStringLiteral("/falso-XXXXXX"));
        QFile Programa(Pasta.filePath(QStringLiteral("sha512sum")));
        QVERIFY(Programa.open(QIODevice::WriteOnly));
        Programa.write("#!/bin/sh\n" + Falso + "\n");
        Programa.close();
        Programa.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                QFile::ExeOther);
        TSSHDTeste::Possuir(Pasta.path());
        // The second server puts the fake's folder first on PATH, so its sha512sum is the fake.
        TSSHDExtra Servidor({QStringLiteral("SetEnv PATH=%1:/usr/bin:/bin").arg(Pasta.path())});

        const QString Local = fDir.filePath(QStringLiteral("prova.bin"));
        Gravar(Local, Aleatorio(200000));
        TTesteRespostas Respostas;
        // The next host-key question will be answered "yes".
        Respostas.Responder(IDYES);
        TBackup Backup;
        Backup.Login(Conta(Servidor.Porta()));
        // Exactly one question is asked, for the unknown key of the second server.
        QCOMPARE(Respostas.Mensagens.size(), 1);
        const TTesteRespostas::TMensagem Pergunta = Respostas.Mensagens[0];
        QCOMPARE(Pergunta.Flags, int(MB_YESNO | MB_ICONQUESTION));
        QVERIFY(Pergunta.Texto.contains(TSSHDTeste::ChaveTipo()));
        QVERIFY(Pergunta.Texto.contains(QStringLiteral("SHA256:")));
        QVERIFY(Pergunta.Texto.contains(QString::number(Servidor.Porta())));

        // The data tag in the name keeps the rows from overwriting each other's upload.
        const QString Remoto = QStringLiteral("./backup/prova %1.bin").arg(QTest::currentDataTag());
        QCOMPARE(Erro([&] { Backup.Realizar(Local, Remoto); }), Aceito ? QString() : ErroProva);
        // Nothing is removed from the server after a failed proof.
        QVERIFY(QFile::exists(TSSHDTeste::Home() + Remoto.mid(1)));
        QFile::remove(TSSHDTeste::Home() + Remoto.mid(1));
    }

    void chaveRecusada()
    {
        TSSHDExtra Servidor;
        TTesteRespostas Respostas;
        // Answering "no" to the key question must make Login fail after one question.
        Respostas.Responder(IDNO);
        TBackup Backup;
        QVERIFY(!Erro([&] { Backup.Login(Conta(Servidor.Porta())); }).isEmpty());
        QCOMPARE(Respostas.Mensagens.size(), 1);
    }
};

// QTEST_MAIN rather than the GUI-less form, because the progress windows are real widgets.
QTEST_MAIN(tst_UBackup)
#include "tst_UBackup.moc"
