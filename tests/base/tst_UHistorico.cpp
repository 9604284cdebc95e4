#include "UHistorico.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <limits>

namespace {
const QByteArray Base = R"({"arquivo":"backup_x.7z","banco":"x","fim":"2026-03-15T22:31:12-03:00",)"
                        R"("inicio":"2026-03-15T22:30:00-03:00","mensagem":"",)"
                        R"("resultado":"comprovado","sha512":"ab")";

TRegistroBackup Registro(const QString &Banco, qint64 Tamanho)
{
    TRegistroBackup r;
    r.Inicio = QDateTime::currentDateTime().addSecs(-60);
    r.Fim = QDateTime::currentDateTime();
    r.Banco = Banco;
    r.Arquivo = QStringLiteral("backup_%1.7z").arg(Banco);
    r.Tamanho = Tamanho;
    r.Sha512 = QString(128, QLatin1Char('a'));
    r.Resultado = QString::fromLatin1(TRegistroBackup::Comprovado);
    return r;
}

constexpr QFileDevice::Permissions Privado = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser;
} // namespace

// The history and the log of the runs without a display: numbers read exactly or not at all,
// every record on a line of its own, the log private and small.
class tst_UHistorico : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(THistorico::Pasta()).removeRecursively();
    }
    void init() { QDir(THistorico::Pasta()).removeRecursively(); }
    void cleanupTestCase() { QDir(THistorico::Pasta()).removeRecursively(); }

    // A size is a whole number from 0 to INT64_MAX, read exactly; anything else (which a
    // conversion would make undefined or wrong) makes the line no record.
    void tamanho_data()
    {
        QTest::addColumn<QByteArray>("Tamanho"); // as it stands in the line; empty: absent
        QTest::addColumn<qint64>("Esperado");    // -1: no record
        QTest::newRow("comum") << QByteArray("1843221") << qint64(1843221);
        QTest::newRow("ausente") << QByteArray() << qint64(0);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("acima de 2^53")
            << QByteArray("9007199254740993") << qint64(9007199254740993LL);
        QTest::newRow("INT64_MAX")
            << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::newRow("INT64_MAX + 1") << QByteArray("9223372036854775808") << qint64(-1);
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(-1);
        QTest::newRow("-1e300") << QByteArray("-1e300") << qint64(-1);
        QTest::newRow("negativo") << QByteArray("-1") << qint64(-1);
        QTest::newRow("fração") << QByteArray("1.5") << qint64(-1);
        QTest::newRow("texto") << QByteArray("\"12\"") << qint64(-1);
        QTest::newRow("nulo") << QByteArray("null") << qint64(-1);
    }
    void tamanho()
    {
        QFETCH(QByteArray, Tamanho);
        QFETCH(qint64, Esperado);
        const QByteArray Linha =
            Base + (Tamanho.isEmpty() ? QByteArray() : ",\"tamanho\":" + Tamanho) + '}';
        const std::optional<TRegistroBackup> r = TRegistroBackup::Ler(Linha);
        QCOMPARE(r.has_value(), Esperado >= 0);
        if (r)
            QCOMPARE(r->Tamanho, Esperado);
    }

    // The server cleanup's figures and a scheduled run's try: read when sound, else left out
    // (the record stands).
    void limpezaETentativa_data()
    {
        QTest::addColumn<QByteArray>("Campos");
        QTest::addColumn<QList<qint64>>("Esperado"); // removidos, liberado, tentativa
        QTest::newRow("ausentes") << QByteArray() << QList<qint64>{-1, 0, 0};
        QTest::newRow("comuns") << QByteArray(R"(,"removidos":3,"liberado":90000000,"tentativa":2)")
                                << QList<qint64>{3, 90000000, 2};
        QTest::newRow("removidos negativo")
            << QByteArray(R"(,"removidos":-5,"liberado":10)") << QList<qint64>{-1, 0, 0};
        QTest::newRow("removidos em texto")
            << QByteArray(R"(,"removidos":"3","liberado":10)") << QList<qint64>{-1, 0, 0};
        QTest::newRow("removidos 1e300")
            << QByteArray(R"(,"removidos":1e300)") << QList<qint64>{-1, 0, 0};
        QTest::newRow("liberado negativo")
            << QByteArray(R"(,"removidos":2,"liberado":-7)") << QList<qint64>{2, 0, 0};
        QTest::newRow("tentativa fora da faixa")
            << QByteArray(R"(,"tentativa":-3)") << QList<qint64>{-1, 0, 0};
    }
    void limpezaETentativa()
    {
        QFETCH(QByteArray, Campos);
        QFETCH(QList<qint64>, Esperado);
        const std::optional<TRegistroBackup> r = TRegistroBackup::Ler(Base + Campos + '}');
        QVERIFY(r);
        QCOMPARE((QList<qint64>{r->Removidos, r->Liberado, r->Tentativa}), Esperado);
        const std::optional<TRegistroBackup> Volta = TRegistroBackup::Ler(r->Json());
        QVERIFY(Volta);
        QCOMPARE(Volta->Json(), r->Json());
        QCOMPARE(Campos.contains("removidos\":3"), r->Json().contains("\"removidos\":3"));
    }

    // What is written is read back exactly, the largest size too.
    void idaEVolta()
    {
        for (const qint64 Tamanho :
             {qint64(0), qint64(9007199254740993LL), std::numeric_limits<qint64>::max()}) {
            const TRegistroBackup Escrito = Registro(QStringLiteral("x"), Tamanho);
            const std::optional<TRegistroBackup> Lido = TRegistroBackup::Ler(Escrito.Json());
            QVERIFY(Lido);
            QCOMPARE(Lido->Tamanho, Tamanho);
            QCOMPARE(Lido->Json(), Escrito.Json());
        }
    }

    // A run that died while writing its line leaves half a line: the next record still starts
    // on a line of its own, so it (and the SHA-512 a restore checks against it) is read.
    void linhaPelaMetade()
    {
        THistorico::Registrar(Registro(QStringLiteral("primeiro"), 10));
        const QByteArray Inteira = Registro(QStringLiteral("morto"), 20).Json();
        TesteGravar(THistorico::Arquivo(),
                    TesteLer(THistorico::Arquivo()) + Inteira.left(Inteira.size() / 2));
        THistorico::Registrar(Registro(QStringLiteral("seguinte"), qint64(1) << 40));
        THistorico::Registrar(Registro(QStringLiteral("último"), 30));
        const QList<TRegistroBackup> Lidos = THistorico::Ler();
        QStringList Bancos;
        for (const TRegistroBackup &r : Lidos)
            Bancos << r.Banco;
        QCOMPARE(Bancos, (QStringList{QStringLiteral("primeiro"), QStringLiteral("seguinte"),
                                      QStringLiteral("último")}));
        QCOMPARE(Lidos.at(1).Tamanho, qint64(1) << 40);
        QCOMPARE(Lidos.at(1).Sha512, QString(128, QLatin1Char('a')));
        // The line after a whole one gets no empty line before it.
        QCOMPARE(TesteLer(THistorico::Arquivo()).count('\n'), 4);
#ifndef Q_OS_WIN
        QCOMPARE(QFile::permissions(THistorico::Arquivo()) & ~Privado, QFileDevice::Permissions());
#endif

        // A history an older version wrote: the record glued after the half line is read too.
        TesteGravar(THistorico::Arquivo(), Inteira.left(Inteira.size() / 2) +
                                               Registro(QStringLiteral("colado"), 5).Json() + '\n');
        QCOMPARE(THistorico::Ler().size(), 1);
        QCOMPARE(THistorico::Ler().first().Banco, QStringLiteral("colado"));
    }

    // The log holds the tools' words: readable by the user alone, made so and kept so, its
    // moved copies too.
    void logPrivado()
    {
#ifdef Q_OS_WIN
        QSKIP("No Windows o que protege o log é a permissão da pasta do usuário (%LOCALAPPDATA%), "
              "não os bits de permissão do arquivo");
#endif
        const QString Log = THistorico::LogArquivo();
        const auto Antigo = [&](int n) { return Log + QLatin1Char('.') + QString::number(n); };
        THistorico::LogEscrever(QStringLiteral("primeira"));
        QCOMPARE(QFile::permissions(Log) & ~Privado, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(Log) & QFileDevice::ReadOwner);

        const QFileDevice::Permissions Aberto =
            Privado | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QVERIFY(QFile::setPermissions(Log, Aberto));
        for (int n = 1; n <= THistorico::LogAntigos; ++n) {
            TesteGravar(Antigo(n), "antigo");
            QVERIFY(QFile::setPermissions(Antigo(n), Aberto));
        }
        THistorico::LogRodar(); // small: the log stays, the copies are narrowed
        THistorico::LogEscrever(QStringLiteral("segunda"));
        for (const QString &Arquivo : {Log, Antigo(1), Antigo(2), Antigo(3)})
            QVERIFY2((QFile::permissions(Arquivo) & ~Privado) == QFileDevice::Permissions(),
                     qPrintable(Arquivo));
        QVERIFY(TesteLer(Log).endsWith(" segunda\n"));
    }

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
