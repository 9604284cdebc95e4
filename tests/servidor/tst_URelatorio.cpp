/*
 * Builds a fake server home with one folder per account, whose backup/ subfolder holds archives of
 * set sizes and modification times. It then checks the rows TRelatorio::Ler makes, the text table
 * from Texto and the HTML page from Html. initTestCase writes 3000 healthy accounts, one account
 * for each case that must be flagged, a folder without backup/ and a backup/ that is a link to
 * another account's folder. Every test reads that same tree against the same Agora, so ages set in
 * hours and names dated in days stay in step. raizAusente covers a root that does not exist.
 */
#include "URelatorio.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// One instant for building the tree and for every Ler call, so a file written "1 hour ago" is
// still one hour old when it is read.
const QDateTime Agora = QDateTime::currentDateTime();

// An archive of Conta's backup folder that reached the server Horas ago.
void Arquivo(const QString &Raiz, const QString &Conta, const QString &Nome, qsizetype Tamanho,
             int Horas)
{
    const QString Caminho = Raiz + QLatin1Char('/') + Conta + QStringLiteral("/backup/") + Nome;
    TesteGravar(Caminho, QByteArray(Tamanho, 'x'));
    QFile f(Caminho);
    // setFileTime works only on an open file, hence the reopen after TesteGravar has written it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    // For example, Horas 25 sets the time 90000 seconds back; the LL suffix keeps the product
    // 64-bit.
    QVERIFY(f.setFileTime(Agora.addSecs(-3600LL * Horas), QFileDevice::FileModificationTime));
}

QString Nome(const QString &Empresa, int DiasAtras)
{
    // The time part is fixed text; only the date moves. A negative DiasAtras dates the name ahead,
    // as relogio's -400 does.
    return QStringLiteral("backup_%1_%2.7z")
        .arg(Empresa, Agora.addDays(-DiasAtras).toString(QStringLiteral("yyyy-MM-dd_22-30-00")));
}

// Returns a pointer into Linhas, valid only while the caller's list lives; an empty Empresa finds
// the row of an account with no archive at all.
const TRelatorioLinha *Achar(const QList<TRelatorioLinha> &Linhas, const QString &Conta,
                             const QString &Empresa)
{
    for (const TRelatorioLinha &Linha : Linhas)
        if (Linha.Conta == Conta && Linha.Empresa == Empresa)
            return &Linha;
    return nullptr;
}
} // namespace

class tst_URelatorio : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    QString fRaiz;
    // Used by arvore, which expects Comuns + 8 rows: atrasada, encolheu, metade, vazia, relogio,
    // Hostil and two for duas.
    static constexpr int Comuns = 3000;
#ifdef Q_OS_WIN
    // Windows names hold no < > " nor control characters: entities written as text are what is
    // left to escape.
    const QString Hostil = QStringLiteral("conta&lt;img src=x&gt;&x");
    // Windows row: the only characters left to escape are the ampersands, each written as &amp;.
    const QString HostilEscapado = QStringLiteral("conta&amp;lt;img src=x&amp;gt;&amp;x");
#else
    const QString Hostil = QStringLiteral("conta<img src=x onerror=alert(1)>&\"\x1b[31m");
    // Expected escaping turns < > & and " into entities and the escape character into '?', so
    // neither markup nor a terminal colour code survives.
    const QString HostilEscapado =
        QStringLiteral("conta&lt;img src=x onerror=alert(1)&gt;&amp;&quot;?[31m");
#endif

private Q_SLOTS:
    // A few thousand healthy accounts and one of each kind that needs a call.
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        // Stands for the server's home root, one subfolder per account.
        fRaiz = fDir.filePath(QStringLiteral("home"));
        for (int i = 0; i < Comuns; ++i) {
            // Zero-padded to four digits: cliente0000 to cliente2999.
            const QString Conta = QStringLiteral("cliente%1").arg(i, 4, 10, QLatin1Char('0'));
            // Each healthy account has an archive of one hour ago and one of 25 hours ago, both
            // 100 bytes: neither late nor shrunk.
            Arquivo(fRaiz, Conta, Nome(Conta, 0), 100, 1);
            Arquivo(fRaiz, Conta, Nome(Conta, 1), 100, 25);
        }
        // Its only archive is 72 hours old: late with a 2-day limit, not late with 4 days.
        Arquivo(fRaiz, QStringLiteral("atrasada"), Nome(QStringLiteral("atrasada"), 3), 100, 72);
        // 49 bytes after 100 is less than half, so the row is flagged; the text reports "encolheu
        // 51%", since (100-49)/100 is 51%.
        Arquivo(fRaiz, QStringLiteral("encolheu"), Nome(QStringLiteral("encolheu"), 0), 49, 1);
        Arquivo(fRaiz, QStringLiteral("encolheu"), Nome(QStringLiteral("encolheu"), 1), 100, 25);
        // Exactly half (50 of 100) is expected not to count as shrunk.
        Arquivo(fRaiz, QStringLiteral("metade"), Nome(QStringLiteral("metade"), 0), 50, 1);
        Arquivo(fRaiz, QStringLiteral("metade"), Nome(QStringLiteral("metade"), 1), 100, 25);
        // Only a copy still travelling and a file of somebody else's: no backup.
        Arquivo(fRaiz, QStringLiteral("vazia"),
                QStringLiteral(".%1.orv-parcial").arg(Nome(QStringLiteral("vazia"), 0)), 100, 1);
        // Neither file is a backup of the program, so vazia is expected as a row with empty
        // Empresa, Quantidade 0 and flagged late.
        Arquivo(fRaiz, QStringLiteral("vazia"), QStringLiteral("notas.txt"), 100, 1);
        // A name dated in the future does not hide that nothing came for days.
        Arquivo(fRaiz, QStringLiteral("relogio"), Nome(QStringLiteral("relogio"), -400), 100, 120);
        // One account holding two companies gives two rows: loja_a fresh, loja_b 120 hours old and
        // late.
        Arquivo(fRaiz, QStringLiteral("duas"), Nome(QStringLiteral("loja_a"), 0), 100, 1);
        Arquivo(fRaiz, QStringLiteral("duas"), Nome(QStringLiteral("loja_b"), 5), 100, 120);
        // An account folder named with markup characters, for the escaping checks in arvore and
        // html.
        Arquivo(fRaiz, Hostil, Nome(QStringLiteral("hostil"), 0), 100, 1);
        QVERIFY(QDir().mkpath(fRaiz + QStringLiteral("/sem-pasta-backup")));
        QVERIFY(QDir().mkpath(fRaiz + QStringLiteral("/link")));
        // The link gives account "link" a backup folder that is really atrasada's; arvore expects
        // no row for it.
        QVERIFY(QFile::link(fRaiz + QStringLiteral("/atrasada/backup"),
                            fRaiz + QStringLiteral("/link/backup")));
    }

    void linhas_data()
    {
        QTest::addColumn<QString>("Conta");
        QTest::addColumn<QString>("Empresa");
        // The late limit in days passed to Ler.
        QTest::addColumn<int>("Dias");
        QTest::addColumn<bool>("Atrasado");
        QTest::addColumn<bool>("Encolheu");
        QTest::newRow("em dia") << "cliente0042"
                                << "cliente0042" << 2 << false << false;
        QTest::newRow("atrasada") << "atrasada"
                                  << "atrasada" << 2 << true << false;
        QTest::newRow("atrasada no limite maior") << "atrasada"
                                                  << "atrasada" << 4 << false << false;
        QTest::newRow("menos da metade") << "encolheu"
                                         << "encolheu" << 2 << false << true;
        QTest::newRow("metade exata") << "metade"
                                      << "metade" << 2 << false << false;
        QTest::newRow("só arquivos alheios") << "vazia"
                                             << "" << 2 << true << false;
        QTest::newRow("data futura no nome") << "relogio"
                                             << "relogio" << 2 << true << false;
        QTest::newRow("duas empresas, uma em dia") << "duas"
                                                   << "loja_a" << 2 << false << false;
        QTest::newRow("duas empresas, uma atrasada") << "duas"
                                                     << "loja_b" << 2 << true << false;
    }
    void linhas()
    {
        QFETCH(QString, Conta);
        QFETCH(QString, Empresa);
        QFETCH(int, Dias);
        QFETCH(bool, Atrasado);
        QFETCH(bool, Encolheu);
        // Each row reads the whole tree again, over 3000 accounts.
        const QList<TRelatorioLinha> Linhas = TRelatorio::Ler(fRaiz, Dias, Agora);
        const TRelatorioLinha *Linha = Achar(Linhas, Conta, Empresa);
        QVERIFY(Linha);
        QCOMPARE(Linha->Atrasado, Atrasado);
        QCOMPARE(Linha->Encolheu, Encolheu);
        if (!Empresa.isEmpty()) {
            // section(..., 0, -3) drops the last two '_' fields (date and time), e.g.
            // backup_loja_a_<date>_22-30-00.7z gives backup_loja_a, so a company with '_' in its
            // name still compares whole.
            QCOMPARE(Linha->Ultimo.section(QLatin1Char('_'), 0, -3),
                     QStringLiteral("backup_") + Empresa);
            // Total is the last archive plus the previous one; qMax counts a negative previous
            // size as zero.
            QCOMPARE(Linha->Total, Linha->UltimoTamanho + qMax<qint64>(0, Linha->AnteriorTamanho));
        } else {
            QCOMPARE(Linha->Quantidade, 0);
        }
    }

    // Every account with a backup folder has its rows, flagged ones first; a folder without
    // "backup/" and a "backup" that is a link are no account to report.
    void arvore()
    {
        const QList<TRelatorioLinha> Linhas = TRelatorio::Ler(fRaiz, 2, Agora);
        QCOMPARE(Linhas.size(), Comuns + 8);
        int Marcados = 0;
        for (const TRelatorioLinha &Linha : Linhas)
            Marcados += Linha.Marcado();
        // The five flagged rows are atrasada, encolheu, vazia, relogio and duas/loja_b.
        QCOMPARE(Marcados, 5);
        // Flagged rows must all come before the unflagged ones.
        for (int i = 0; i < Linhas.size(); ++i)
            QCOMPARE(Linhas.at(i).Marcado(), i < Marcados);
        QVERIFY(!Achar(Linhas, QStringLiteral("link"), QStringLiteral("atrasada")));
        QVERIFY(!Achar(Linhas, QStringLiteral("sem-pasta-backup"), QString()));
        QVERIFY(Achar(Linhas, QStringLiteral("cliente2999"), QStringLiteral("cliente2999")));

        const QString Texto = TRelatorio::Texto(Linhas, Agora);
        // One line per row plus two more.
        QCOMPARE(Texto.count(QLatin1Char('\n')), Linhas.size() + 2);
        // Hostil's escape character must not reach the text output.
        QVERIFY(!Texto.contains(QChar(0x1b)));
        QVERIFY2(Texto.contains(QStringLiteral("5 de %1 marcados").arg(Linhas.size())),
                 qPrintable(Texto.right(200)));
        QVERIFY(Texto.contains(QStringLiteral("encolheu 51%")));
        QVERIFY(Texto.contains(QStringLiteral("sem backup")));
    }

    // The page: one document, rows flagged as in the table, no name able to add markup.
    void html()
    {
        const QList<TRelatorioLinha> Linhas = TRelatorio::Ler(fRaiz, 2, Agora);
        const QString Pagina = TRelatorio::Html(Linhas, fRaiz, 2, Agora);
        QVERIFY(Pagina.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QCOMPARE(Pagina.count(QStringLiteral("<tr class=\"marcado\">")), 5);
        // One more <tr than rows, for the header row.
        QCOMPARE(Pagina.count(QStringLiteral("<tr")), Linhas.size() + 1);
        QCOMPARE(Pagina.count(QStringLiteral("<img")), 0);
        QVERIFY(Pagina.contains(HostilEscapado));
        QVERIFY(!Pagina.contains(QChar(0x1b)));
        // The page must carry a content-security-policy that allows no sources by default.
        QVERIFY(Pagina.contains(QStringLiteral("default-src 'none'")));
    }

    void raizAusente()
    {
        // A missing root is an error mentioning "não existe", not an empty report.
        QVERIFY(TesteErro([&] {
                    TRelatorio::Ler(fDir.filePath(QStringLiteral("nao-existe")), 2, Agora);
                }).contains(QStringLiteral("não existe")));
    }
};

QTEST_GUILESS_MAIN(tst_URelatorio)
#include "tst_URelatorio.moc"
