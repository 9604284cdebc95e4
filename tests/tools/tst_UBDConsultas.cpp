#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UErro.h"
#include "UMariaDBTeste.h"

#include <QCoreApplication>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Names that break SQL quoted by hand: quotes, backticks, backslashes, LIKE wildcards, accents.
void NomesHostis()
{
    QTest::addColumn<QString>("Parte");
    QTest::newRow("apóstrofo") << QStringLiteral("a'b");
    QTest::newRow("aspas") << QStringLiteral("a\"b");
    QTest::newRow("crase") << QStringLiteral("a`b``c");
    QTest::newRow("barra invertida") << QStringLiteral("a\\b\\'");
    QTest::newRow("curingas") << QStringLiteral("a%b_c");
    QTest::newRow("acentos") << QStringLiteral("ação_日本");
    QTest::newRow("comentário") << QStringLiteral("a -- b; #c /*d*/");
}

// Drops the database when the test ends, passed or not.
class TBancoGuarda
{
public:
    TBancoGuarda(TBDUtils &Servidor, const QString &Banco) : fServidor(Servidor), fBanco(Banco) {}
    ~TBancoGuarda()
    {
        try {
            fServidor.BancoRemover(fBanco);
        } catch (const EOrvaErro &) {
        }
    }
    TBancoGuarda(const TBancoGuarda &) = delete;
    TBancoGuarda &operator=(const TBancoGuarda &) = delete;

private:
    TBDUtils &fServidor;
    QString fBanco;
};

} // namespace

class tst_UBDConsultas : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TMariaDBTeste> fServidor;

    // A database name of the test user's that ends in Parte, new for each call.
    static QString Nome(const QString &Parte)
    {
        static int Numero = 0;
        return QStringLiteral("orva_c%1_%2_%3")
            .arg(QCoreApplication::applicationPid())
            .arg(Numero++)
            .arg(Parte);
    }

private slots:
    void initTestCase() { fServidor = std::make_unique<TMariaDBTeste>(); }

    void init() { ORVA_BD_PROGRAMAS_EXIGIR(); }

    // Whatever a text holds, the server reads back the same text, and what the client prints
    // comes back as it was.
    void Literal_data()
    {
        NomesHostis();
        QTest::newRow("barras seguidas") << QStringLiteral("\\\\\\n\\");
        QTest::newRow("vazio") << QString();
    }

    void Literal()
    {
        QFETCH(QString, Parte);
        TBDUtils Servidor(fServidor->Login());
        const QList<QStringList> Linhas = TBDUtils::Linhas(Servidor.ExecutarConsulta(
            QStringLiteral("SELECT %1, 'x';").arg(TBDUtils::Literal(Parte))));
        QCOMPARE(Linhas.size(), 1);
        QCOMPARE(Linhas.first(), QStringList({Parte, QStringLiteral("x")}));
    }

    // A database of any name is made, found by its exact name only (never by a wildcard's
    // match), recreated with another character set, and dropped.
    void Bancos_data() { NomesHostis(); }

    void Bancos()
    {
        QFETCH(QString, Parte);
        TBDUtils Servidor(fServidor->Login(QString()));
        const QString Banco = Nome(Parte);
        const TBancoGuarda Guarda(Servidor, Banco);
        QVERIFY(!Servidor.BancoExiste(Banco));
        QVERIFY_THROWS_EXCEPTION(EOrvaErro, Servidor.BancoRecriar(Banco, {}, false));
        QVERIFY(!Servidor.BancoExiste(Banco));

        Servidor.BancoCriar(Banco);
        QVERIFY(Servidor.BancoExiste(Banco));
        QVERIFY(Servidor.Bancos().contains(Banco));
        QVERIFY_THROWS_EXCEPTION(EOrvaErro, Servidor.BancoCriar(Banco));
        // A look-alike that LIKE would match, and a name differing only in its end.
        QString Parecido = Banco;
        Parecido.replace(QLatin1Char('%'), QLatin1Char('x'))
            .replace(QLatin1Char('_'), QLatin1Char('y'));
        QVERIFY(!Servidor.BancoExiste(Parecido));
        QVERIFY(!Servidor.BancoExiste(Banco + QLatin1Char('z')));
        QCOMPARE(Servidor.BancoConjunto(Banco),
                 QStringList({QStringLiteral("utf8mb4"), QStringLiteral("utf8mb4_unicode_ci")}));

        const QStringList Latino = {QStringLiteral("latin1"), QStringLiteral("latin1_swedish_ci")};
        Servidor.BancoRecriar(Banco, Latino, false);
        QCOMPARE(Servidor.BancoConjunto(Banco), Latino);

        Servidor.BancoRemover(Banco);
        QVERIFY(!Servidor.BancoExiste(Banco));
        QVERIFY(!Servidor.Bancos().contains(Banco));
        QVERIFY(Servidor.BancoConjunto(Banco).isEmpty());
        Servidor.BancoRemover(Banco); // already gone: nothing to say
        Servidor.BancoRecriar(Banco, {}, true);
        QVERIFY(Servidor.BancoExiste(Banco));
    }

    // Every kind of object is listed by its name, and rows are counted table by table in
    // order, past one query's worth of tables.
    void ObjetosLinhas_data() { NomesHostis(); }

    void ObjetosLinhas()
    {
        QFETCH(QString, Parte);
        TBDUtils Servidor(fServidor->Login(QString()));
        const QString Banco = Nome(Parte);
        const TBancoGuarda Guarda(Servidor, Banco);
        Servidor.BancoCriar(Banco);
        TBDUtils Utils(fServidor->Login(Banco));
        auto Id = [&](const char *Tipo) {
            return TBDUtils::Identificador(QLatin1String(Tipo) + Parte);
        };
        QStringList Tabelas;
        QList<qint64> Esperadas;
        QStringList Sql;
        for (int I = 0; I < 53; ++I) {
            const QString Tabela = QStringLiteral("t%1%2").arg(I).arg(Parte);
            Tabelas << Tabela;
            Esperadas << I % 4;
            Sql << QStringLiteral("CREATE TABLE %1 (i INT);").arg(TBDUtils::Identificador(Tabela));
            for (int L = 0; L < I % 4; ++L)
                Sql << QStringLiteral("INSERT INTO %1 VALUES (%2);")
                           .arg(TBDUtils::Identificador(Tabela))
                           .arg(L);
        }
        const QString Primeira = TBDUtils::Identificador(Tabelas.first());
        Sql << QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS um;").arg(Id("v"))
            << QStringLiteral("CREATE PROCEDURE %1() SELECT 1;").arg(Id("p"))
            << QStringLiteral("CREATE FUNCTION %1() RETURNS INT DETERMINISTIC RETURN 1;")
                   .arg(Id("f"))
            << QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW SET NEW.i = 1;")
                   .arg(Id("g"), Primeira)
            << QStringLiteral("CREATE EVENT %1 ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM %2;")
                   .arg(Id("e"), Primeira);
        Utils.ExecutarConsulta(Sql.join(QLatin1Char('\n')));

        QSet<QString> Achados;
        for (const auto &[Tipo, Objeto] : Servidor.Objetos(Banco))
            Achados.insert(Tipo + QLatin1Char(' ') + Objeto);
        QSet<QString> Esperados = {QStringLiteral("V v") + Parte,
                                   QStringLiteral("R PROCEDURE p") + Parte,
                                   QStringLiteral("R FUNCTION f") + Parte,
                                   QStringLiteral("G g") + Parte, QStringLiteral("E e") + Parte};
        for (const QString &Tabela : Tabelas)
            Esperados.insert(QStringLiteral("T ") + Tabela);
        QCOMPARE(Achados, Esperados);
        // Another database's objects never count.
        QVERIFY(Servidor.Objetos(Banco + QLatin1Char('z')).isEmpty());

        QCOMPARE(Utils.LinhasContar(Tabelas), Esperadas);
        QCOMPARE(Utils.LinhasContar({}), QList<qint64>());
        QVERIFY_THROWS_EXCEPTION(
            EOrvaErro, Utils.LinhasContar({Tabelas.first(), QStringLiteral("x") + Parte}));
    }

    // Who the server takes the login for, and whether it may create objects for others.
    void Conta_data()
    {
        QTest::addColumn<QString>("Usuario");
        QTest::addColumn<bool>("OutrosDonos");
        QTest::newRow("com SET USER") << QString() << true;
        QTest::newRow("sem privilégio")
            << QStringLiteral("orva_sem_%1").arg(QCoreApplication::applicationPid()) << false;
    }

    void Conta()
    {
        QFETCH(QString, Usuario);
        QFETCH(bool, OutrosDonos);
        TBDUsuario Login = fServidor->Login();
        // The account made for the case goes when it ends, passed or not.
        const std::unique_ptr<const QString, std::function<void(const QString *)>> Guarda(
            &Usuario, [this](const QString *Nome) {
                if (Nome->isEmpty())
                    return;
                try {
                    fServidor->AdminExecutar(
                        QStringLiteral("DROP USER IF EXISTS '%1'@'%';").arg(*Nome));
                } catch (const EOrvaErro &) {
                }
            });
        if (!Usuario.isEmpty()) {
            fServidor->AdminExecutar(
                QStringLiteral("CREATE OR REPLACE USER '%1'@'%' IDENTIFIED BY 'senha';")
                    .arg(Usuario));
            Login = TBDUsuario(Login.Empresa(), QString(), Login.Host(), Login.Porta(), Usuario,
                               QStringLiteral("senha"));
        }
        TBDUtils Servidor(Login);
        const TBDUtils::TConta Eu = Servidor.Conta();
        QCOMPARE(Eu.Nome,
                 (Usuario.isEmpty() ? fServidor->Usuario() : Usuario) + QStringLiteral("@%"));
        QCOMPARE(Eu.OutrosDonos, OutrosDonos);
    }
};

QTEST_GUILESS_MAIN(tst_UBDConsultas)
#include "tst_UBDConsultas.moc"
