#include "UHistorico.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

// The log of the runs without a display stays small: a full log moves aside at the next run,
// the older ones move one place on, and the oldest beyond the count goes.
class tst_UHistorico : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(THistorico::Pasta()).removeRecursively();
    }
    void cleanupTestCase() { QDir(THistorico::Pasta()).removeRecursively(); }

    void logRodar()
    {
        const QString Log = THistorico::LogArquivo();
        const auto Antigo = [&](int n) { return Log + QLatin1Char('.') + QString::number(n); };
        THistorico::LogEscrever(QStringLiteral("primeira"));
        THistorico::LogRodar(); // small: stays
        QVERIFY(TesteLer(Log).endsWith(" primeira\n"));
        QVERIFY(!QFile::exists(Antigo(1)));

        for (int n = 1; n <= THistorico::LogAntigos; ++n)
            TesteGravar(Antigo(n), "antigo " + QByteArray::number(n));
        TesteGravar(Log, QByteArray(THistorico::LogLimite, 'x'));
        THistorico::LogRodar();
        QVERIFY(!QFile::exists(Log));
        QCOMPARE(TesteLer(Antigo(1)).size(), THistorico::LogLimite);
        QCOMPARE(TesteLer(Antigo(2)), QByteArray("antigo 1"));
        QCOMPARE(TesteLer(Antigo(3)), QByteArray("antigo 2"));
        QVERIFY(!QFile::exists(Antigo(THistorico::LogAntigos + 1)));
        THistorico::LogEscrever(QStringLiteral("nova"));
        QVERIFY(TesteLer(Log).endsWith(" nova\n"));
    }
};

QTEST_GUILESS_MAIN(tst_UHistorico)
#include "tst_UHistorico.moc"
