#include "UTexto.h"

#include <QtTest>

class tst_UTexto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transferencia_data()
    {
        QTest::addColumn<qint64>("Valor");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<qint64>("Ms");
        QTest::addColumn<QString>("Texto");
        const qint64 MB = 1024 * 1024;
        QTest::newRow("no meio") << 312 * MB << 1024 * MB << qint64(7610)
                                 << QStringLiteral("312 MB de 1,0 GB — 41 MB/s — 18 s restantes");
        QTest::newRow("início") << qint64(0) << qint64(1000) << qint64(0)
                                << QStringLiteral("0 bytes de 1.000 bytes");
        QTest::newRow("fim") << 5 * MB << 5 * MB << qint64(2000)
                             << QStringLiteral("5,0 MB de 5,0 MB — 2,5 MB/s");
        QTest::newRow("acima de 4 GiB")
            << 3 * 1024 * MB << 6 * 1024 * MB << qint64(300000)
            << QStringLiteral("3,0 GB de 6,0 GB — 10 MB/s — 5 min 0 s restantes");
        QTest::newRow("horas") << 10 * MB << 100 * 1024 * MB << qint64(10000)
                               << QStringLiteral(
                                      "10 MB de 100 GB — 1,0 MB/s — 28 h 26 min restantes");
    }
    void transferencia()
    {
        QFETCH(qint64, Valor);
        QFETCH(qint64, Total);
        QFETCH(qint64, Ms);
        QFETCH(QString, Texto);
        QCOMPARE(TTexto::Transferencia(Valor, Total, Ms), Texto);
    }
};

QTEST_GUILESS_MAIN(tst_UTexto)
#include "tst_UTexto.moc"
