/*
 * Runs the built program's "relatorio" command as a separate process against a temporary tree of
 * account folders, then checks its exit code, what it printed and any HTML page it wrote. Each row
 * of relatorio_data gives arguments with $RAIZ and $HTML placeholders. relatorio rebuilds the tree
 * from scratch, puts real paths in place of the placeholders, runs the program through Rodar and
 * compares the result. fDir holds both the tree and the page for every row, and initTestCase
 * checks it once.
 */
#include "UTesteBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct TSaida
{
    // Stays -1 when the run times out or ends abnormally, so such a run never matches an expected
    // 0, 1 or 2.
    int Codigo = -1;
    QString Saida;
    QString Erro;
};

// The program run as a server's cron runs it; it needs no settings and no servers.
TSaida Rodar(const QStringList &Argumentos)
{
    QProcess Processo;
    Processo.start(QStringLiteral(ORVA_PROGRAMA), Argumentos);
    // Closes standard input so that a program reading it sees end of input at once instead of
    // blocking until the timeout.
    Processo.closeWriteChannel();
    // A run longer than 60 s, or one that crashes, returns a default TSaida: code -1 with empty
    // texts.
    if (!Processo.waitForFinished(60000) || Processo.exitStatus() != QProcess::NormalExit)
        return {};
    return {Processo.exitCode(), QString::fromUtf8(Processo.readAllStandardOutput()),
            QString::fromUtf8(Processo.readAllStandardError())};
}
} // namespace

class tst_ComandoRelatorio : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(fDir.isValid()); }

    // The maker's report from the command line: its exit status tells a server's cron whether
    // anybody needs a call; bad usage is 2.
    void relatorio_data()
    {
        QTest::addColumn<QStringList>("Argumentos"); // $RAIZ: a tree of one healthy account
        QTest::addColumn<bool>("ContaVazia");        // plus an account with no archive
        QTest::addColumn<int>("Codigo");
        QTest::addColumn<QString>("Texto"); // on standard output, or error for 2
        const QString Raiz = QStringLiteral("$RAIZ");
        QTest::newRow("em dia") << QStringList{QStringLiteral("--pasta"), Raiz} << false << 0
                                << "0 de 1 marcados";
        QTest::newRow("conta sem backup")
            << QStringList{QStringLiteral("--pasta"), Raiz} << true << 1 << "1 de 2 marcados";
        // With --html given, the page is written to the file that stands in for $HTML, and
        // relatorio checks that it starts with the doctype.
        QTest::newRow("página") << QStringList{QStringLiteral("--pasta"), Raiz,
                                               QStringLiteral("--dias"),  QStringLiteral("5"),
                                               QStringLiteral("--html"),  QStringLiteral("$HTML")}
                                << true << 1 << "sem backup";
        // --html points at the tree's directory, so the page cannot be written and the run ends
        // with 1. The empty text always matches; the real check is the error message tested at the
        // end of relatorio.
        QTest::newRow("página onde não se grava")
            << QStringList{QStringLiteral("--pasta"), Raiz, QStringLiteral("--html"), Raiz} << false
            << 1 << "";
        QTest::newRow("sem --pasta") << QStringList{QStringLiteral("--dias"), QStringLiteral("3")}
                                     << false << 2 << "Uso: orvasuporte relatorio";
        // Zero days is bad usage: exit 2, and stderr quotes the offending option.
        QTest::newRow("dias zero") << QStringList{QStringLiteral("--pasta"), Raiz,
                                                  QStringLiteral("--dias"), QStringLiteral("0")}
                                   << false << 2 << "--dias 0";
        QTest::newRow("pasta ausente")
            << QStringList{QStringLiteral("--pasta"), QStringLiteral("/nao/existe")} << false << 2
            << "não existe";
    }
    void relatorio()
    {
        QFETCH(QStringList, Argumentos);
        QFETCH(bool, ContaVazia);
        QFETCH(int, Codigo);
        QFETCH(QString, Texto);
        const QString Raiz = fDir.filePath(QStringLiteral("relatorio"));
        // Clears the previous row's tree so that each row starts with exactly the one healthy
        // account.
        QDir(Raiz).removeRecursively();
        // The archive is named with the current time, so the "padaria" account counts as up to
        // date in every row.
        TesteGravar(Raiz + QStringLiteral("/padaria/backup/backup_padaria_%1.7z")
                               .arg(QDateTime::currentDateTime().toString(
                                   QStringLiteral("yyyy-MM-dd_HH-mm-ss"))),
                    "backup");
        // Adds an account whose backup folder is empty, which turns "0 de 1" into "1 de 2" marked
        // and sets the exit code to 1.
        if (ContaVazia)
            QVERIFY(QDir().mkpath(Raiz + QStringLiteral("/nova/backup")));
        const QString Html = fDir.filePath(QStringLiteral("relatorio.html"));
        QFile::remove(Html);
        Argumentos.replaceInStrings(QStringLiteral("$RAIZ"), Raiz);
        Argumentos.replaceInStrings(QStringLiteral("$HTML"), Html);
        const TSaida r = Rodar(QStringList{QStringLiteral("relatorio")} + Argumentos);
        QCOMPARE(r.Codigo, Codigo);
        // For usage errors (2) the text is looked for on stderr, otherwise on stdout. A failure
        // prints both streams.
        QVERIFY2((Codigo == 2 ? r.Erro : r.Saida).contains(Texto), qPrintable(r.Saida + r.Erro));
        if (Argumentos.contains(Html))
            QVERIFY(TesteLer(Html).startsWith("<!DOCTYPE html>"));
        // Only the "página onde não se grava" row has the tree's own path as its last argument.
        if (Argumentos.contains(QStringLiteral("--html")) && Argumentos.last() == Raiz)
            QVERIFY2(r.Erro.contains(QStringLiteral("Não foi possível gravar")),
                     qPrintable(r.Erro));
    }
};

QTEST_GUILESS_MAIN(tst_ComandoRelatorio)
#include "tst_ComandoRelatorio.moc"
