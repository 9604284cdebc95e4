#include "UNomeArquivo.h"

#include <QtTest>

class tst_UNomeArquivo : public QObject
{
    Q_OBJECT

private slots:
    // One table for both systems: what Windows refuses or opens as a device is refused here too.
    void Valido_data()
    {
        QTest::addColumn<QString>("Nome");
        QTest::addColumn<bool>("Valido");
        QTest::newRow("simples") << "relatorio.pdf" << true;
        QTest::newRow("acentos e espaços") << "relatório de ação 2024.pdf" << true;
        QTest::newRow("oculto") << ".bashrc" << true;
        QTest::newRow("pontos no meio") << "a..b.tar.gz" << true;
        QTest::newRow("espaço no início") << " nota.txt" << true;
        QTest::newRow("parece dispositivo") << "CONSOLE.txt" << true;
        // Near the device names but not one of them.
        QTest::newRow("COM10") << "COM10" << true;
        QTest::newRow("LPT") << "LPT" << true;
        QTest::newRow("COM sem número") << "com.txt" << true;
        QTest::newRow("COM⁴") << "COM⁴" << true;
        QTest::newRow("CONIN sem cifrão") << "CONIN" << true;
        QTest::newRow("CONOUT$ com sufixo") << "CONOUT$x.txt" << true;
        QTest::newRow("CON no meio") << "xCON.txt" << true;
        QTest::newRow("COM1 seguido de letra") << "COM1x" << true;
        QTest::newRow("empresa com barra") << "Comércio S/A" << false;
        QTest::newRow("CON") << "CON" << false;
        QTest::newRow("con minúsculo") << "con" << false;
        QTest::newRow("nul.txt") << "nul.txt" << false;
        QTest::newRow("Aux.tar.gz") << "Aux.tar.gz" << false;
        QTest::newRow("COM1") << "COM1" << false;
        QTest::newRow("lpt9.log") << "lpt9.log" << false;
        // Every device form Windows opens: digits 0 and the superscripts too, the console's
        // own names, and blanks or dots between the name and the extension.
        QTest::newRow("COM0") << "COM0" << false;
        QTest::newRow("LPT0.txt") << "LPT0.txt" << false;
        QTest::newRow("COM¹") << "COM¹" << false;
        QTest::newRow("COM².log") << "COM².log" << false;
        QTest::newRow("com³ minúsculo") << "com³" << false;
        QTest::newRow("LPT¹") << "LPT¹" << false;
        QTest::newRow("lpt².txt") << "lpt².txt" << false;
        QTest::newRow("LPT³") << "LPT³" << false;
        QTest::newRow("CONIN$") << "CONIN$" << false;
        QTest::newRow("conout$.txt") << "conout$.txt" << false;
        QTest::newRow("CON espaço extensão") << "CON .txt" << false;
        QTest::newRow("PRN espaços extensão") << "PRN   .tar.gz" << false;
        QTest::newRow("NUL pontos extensão") << "NUL...txt" << false;
        QTest::newRow("AUX espaço ponto extensão") << "aux . .log" << false;
        QTest::newRow("COM9 espaço extensão") << "COM9 .log" << false;
        QTest::newRow("dois pontos") << "a:b" << false;
        QTest::newRow("fluxo alternativo") << "nota.txt:oculto" << false;
        QTest::newRow("letra de unidade") << "C:x.bat" << false;
        QTest::newRow("caminho do Windows")
            << "..\\..\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\x.bat"
            << false;
        QTest::newRow("barra invertida") << "a\\b" << false;
        QTest::newRow("barra") << "a/b" << false;
        QTest::newRow("asterisco") << "a*b" << false;
        QTest::newRow("interrogação") << "a?b" << false;
        QTest::newRow("aspas") << "a\"b" << false;
        QTest::newRow("menor") << "a<b" << false;
        QTest::newRow("maior") << "a>b" << false;
        QTest::newRow("barra vertical") << "a|b" << false;
        QTest::newRow("tabulação") << "a\tb" << false;
        QTest::newRow("DEL") << "a\x7f" << false;
        QTest::newRow("ponto final") << "fim." << false;
        QTest::newRow("espaço final") << "fim " << false;
        QTest::newRow("ponto") << "." << false;
        QTest::newRow("dois pontos seguidos") << ".." << false;
        QTest::newRow("vazio") << "" << false;
    }

    void Valido()
    {
        QFETCH(QString, Nome);
        QFETCH(bool, Valido);
        QCOMPARE(TNomeArquivo::Valido(Nome), Valido);
        // A refusal always says why; the reason names the character at fault.
        const QString Motivo = TNomeArquivo::Motivo(Nome);
        QCOMPARE(Motivo.isEmpty(), Valido);
        if (Nome.contains(QLatin1Char(':')))
            QVERIFY2(Motivo.contains(QStringLiteral("\":\"")), qPrintable(Motivo));
        // What Seguro makes of a name, as a part between others, is a valid name.
        QVERIFY(TNomeArquivo::Valido(QStringLiteral("x_") + TNomeArquivo::Seguro(Nome) +
                                     QStringLiteral("_x")));
    }

    // Names from before are never handed out again; each same name gets the next number.
    void NomesLivres()
    {
        TNomeArquivo::TNomesLivres Nomes;
        Nomes.Ocupar(QStringLiteral("leia.txt"));
        Nomes.Ocupar(QStringLiteral("leia (3).txt"));
        Nomes.Ocupar(QStringLiteral("fotos"));
        QStringList Obtidos;
        for (const char *Nome : {"leia.txt", "leia.txt", "leia.txt", "fotos", "novo.txt",
                                 "novo.txt", "relatório %2.txt", "relatório %2.txt"})
            Obtidos << Nomes.Reservar(QString::fromUtf8(Nome));
        QCOMPARE(Obtidos, (QStringList{"leia (2).txt", "leia (4).txt", "leia (5).txt", "fotos (2)",
                                       "novo.txt", "novo (2).txt", "relatório %2.txt",
                                       "relatório %2 (2).txt"}));
        QVERIFY(Nomes.Ocupado(QStringLiteral("leia (5).txt")));
        QVERIFY(!Nomes.Ocupado(QStringLiteral("leia (6).txt")));
    }

    // 100,000 files of one name: work that grew with the square of the count (17 s for 10,000)
    // would run for half an hour here, far past the test's limit.
    void NomesLivresMuitos()
    {
        constexpr int Quantidade = 100000;
        TNomeArquivo::TNomesLivres Nomes;
        QString Ultimo;
        for (int i = 0; i < Quantidade; ++i)
            Ultimo = Nomes.Reservar(QStringLiteral("dados.csv"));
        QCOMPARE(Ultimo, QStringLiteral("dados (%1).csv").arg(Quantidade));
        QVERIFY(Nomes.Ocupado(QStringLiteral("dados (2).csv")));
        QCOMPARE(Nomes.Reservar(QStringLiteral("dados (2).csv")),
                 QStringLiteral("dados (2) (2).csv"));
    }
};

QTEST_GUILESS_MAIN(tst_UNomeArquivo)
#include "tst_UNomeArquivo.moc"
