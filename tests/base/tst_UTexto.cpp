/*
 * Data-driven Qt tests pin the exact texts of TTexto::Tamanho, which renders a byte count, and
 * TTexto::Transferencia, which renders a progress line from bytes done, total, elapsed
 * milliseconds, stalled milliseconds and an optional starting count. Each _data method fills a
 * table that QtTest feeds row by row, through QFETCH, into the test method of the same name, which
 * compares the call's result with the expected string.
 */
#include "UTexto.h"

#include <QtTest>

class tst_UTexto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One unit rule everywhere: decimal units, KB below a megabyte, one decimal from MB on.
    void tamanho_data()
    {
        QTest::addColumn<qint64>("Bytes");
        QTest::addColumn<QString>("Texto");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 bytes");
        QTest::newRow("999") << qint64(999) << QStringLiteral("999 bytes");
        QTest::newRow("1000") << qint64(1000) << QStringLiteral("1 KB");
        QTest::newRow("340 mil") << qint64(340'400) << QStringLiteral("340 KB");
        // At 999,600 bytes, rounding to kilobytes would give 1000 KB, so the text moves up a unit
        // and shows 1,0 MB; the row at the gigabyte edge below works the same way.
        QTest::newRow("quase 1 MB") << qint64(999'600) << QStringLiteral("1,0 MB");
        QTest::newRow("1,4 MB") << qint64(1'449'000) << QStringLiteral("1,4 MB");
        // 1 << 20 is 1,048,576 bytes, which is 1.05 decimal megabytes, so it shows as 1,0 MB.
        QTest::newRow("1 MiB não é 1 MB") << qint64(1 << 20) << QStringLiteral("1,0 MB");
        QTest::newRow("centenas de MB") << qint64(327'155'712) << QStringLiteral("327,2 MB");
        QTest::newRow("quase 1 GB") << qint64(999'960'000) << QStringLiteral("1,0 GB");
        QTest::newRow("2,1 GB") << qint64(2'147'483'648) << QStringLiteral("2,1 GB");
        // GB is the top unit, so 5e12 bytes stay in GB as 5.000,0 GB, with a dot grouping
        // thousands and a comma before the decimal.
        QTest::newRow("milhares de GB")
            << qint64(5'000'000'000'000) << QStringLiteral("5.000,0 GB");
    }
    void tamanho()
    {
        QFETCH(qint64, Bytes);
        QFETCH(QString, Texto);
        QCOMPARE(TTexto::Tamanho(Bytes), Texto);
    }

    void transferencia_data()
    {
        QTest::addColumn<qint64>("Valor");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<qint64>("Ms");
        QTest::addColumn<qint64>("Parado");
        QTest::addColumn<QString>("Texto");
        const qint64 MB = 1'000'000;
        // 312 MB in 7.8 s gives 40,0 MB/s. The 688 MB left would take 17.2 s, which shows as 18 s,
        // so the remaining time is rounded up.
        QTest::newRow("no meio") << 312 * MB << 1000 * MB << qint64(7800) << qint64(0)
                                 << QStringLiteral(
                                        "312,0 MB de 1,0 GB — 40,0 MB/s — 18 s restantes");
        // With zero elapsed time, neither speed nor remaining time is shown.
        QTest::newRow("início") << qint64(0) << qint64(1000) << qint64(0) << qint64(0)
                                << QStringLiteral("0 bytes de 1 KB");
        // Once Valor reaches Total, the remaining-time part is left out.
        QTest::newRow("fim") << 5 * MB << 5 * MB << qint64(2000) << qint64(0)
                             << QStringLiteral("5,0 MB de 5,0 MB — 2,5 MB/s");
        // 6 GB does not fit in 32 bits. The 3000 MB left at 10 MB/s take 300 s, which shows as 5
        // min 0 s.
        QTest::newRow("acima de 4 GiB")
            << 3000 * MB << 6000 * MB << qint64(300000) << qint64(0)
            << QStringLiteral("3,0 GB de 6,0 GB — 10,0 MB/s — 5 min 0 s restantes");
        // The 99,990 MB left at 1 MB/s take 99,990 s, or 27 h 46 min 30 s; once hours are shown,
        // the seconds are dropped.
        QTest::newRow("horas") << 10 * MB << 100'000 * MB << qint64(10000) << qint64(0)
                               << QStringLiteral(
                                      "10,0 MB de 100,0 GB — 1,0 MB/s — 27 h 46 min restantes");
        // Standing still: the wait is said, the average speed falls with the time, no time left.
        QTest::newRow("parado") << 312 * MB << 1000 * MB << qint64(7800 + 14500) << qint64(14500)
                                << QStringLiteral("312,0 MB de 1,0 GB — 14,0 MB/s — aguardando "
                                                  "o servidor há 14 s");
        QTest::newRow("parado desde o início")
            << qint64(0) << 1000 * MB << qint64(3000) << qint64(3000)
            << QStringLiteral("0 bytes de 1,0 GB — aguardando o servidor há 3 s");
        QTest::newRow("parado no fim") // every byte handed over, none taken in yet
            << 5 * MB << 5 * MB << qint64(2000) << qint64(3000)
            << QStringLiteral("5,0 MB de 5,0 MB — 2,5 MB/s — aguardando o servidor há 3 s");
        // A stall of 1999 ms is not yet reported, while the 3000 ms rows are; the speed still
        // counts all 7800 ms.
        QTest::newRow("pausa curta")
            << 312 * MB << 1000 * MB << qint64(7800) << qint64(1999)
            << QStringLiteral("312,0 MB de 1,0 GB — 40,0 MB/s — 18 s restantes");
    }
    void transferencia()
    {
        QFETCH(qint64, Valor);
        QFETCH(qint64, Total);
        QFETCH(qint64, Ms);
        QFETCH(qint64, Parado);
        QFETCH(QString, Texto);
        QCOMPARE(TTexto::Transferencia(Valor, Total, Ms, Parado), Texto);
    }

    // A copy that goes on from 200 MB: only what moved since counts in the speed.
    void transferenciaContinuada()
    {
        const qint64 MB = 1'000'000;
        // The fifth argument is the count the copy started from, so 400 MB moved in 10 s gives
        // 40,0 MB/s, and the 400 MB left take 10 s.
        QCOMPARE(TTexto::Transferencia(600 * MB, 1000 * MB, 10000, 0, 200 * MB),
                 QStringLiteral("600,0 MB de 1,0 GB — 40,0 MB/s — 10 s restantes"));
        // With nothing moved past the starting 200 MB, no speed is shown, only the wait.
        QCOMPARE(TTexto::Transferencia(200 * MB, 1000 * MB, 3000, 3000, 200 * MB),
                 QStringLiteral("200,0 MB de 1,0 GB — aguardando o servidor há 3 s"));
    }
};

QTEST_GUILESS_MAIN(tst_UTexto)
#include "tst_UTexto.moc"
