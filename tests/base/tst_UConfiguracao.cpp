#include "UConfiguracao.h"
#include "UErro.h"
#include "UTesteBase.h"

#include <QTemporaryDir>
#include <QtTest>

// The settings file: values read as written, keys written without disturbing the rest.
class tst_UConfiguracao : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;
    QString fIni;

private Q_SLOTS:
    void init()
    {
        fIni = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        QFile::remove(fIni);
        TConfiguracao::ArquivoDefinir(fIni);
    }
    void cleanupTestCase() { TConfiguracao::ArquivoDefinir(QString()); }

    void ler_data()
    {
        QTest::addColumn<QByteArray>("Conteudo");
        QTest::addColumn<QString>("Chave");
        QTest::addColumn<QString>("Valor"); // "<padrão>" when missing
        const QByteArray S = "[OrvaSuporte]\n";
        QTest::newRow("vírgula e ponto e vírgula") << S + "SenhaPacote=a, b;c\n"
                                                   << "SenhaPacote"
                                                   << "a, b;c";
        QTest::newRow("caminho do Windows") << S + "ChavesPacotes=C:\\chaves\\orva.pem;d.pem\n"
                                            << "ChavesPacotes"
                                            << "C:\\chaves\\orva.pem;d.pem";
        QTest::newRow("espaços em volta") << S + "  BDHost   =  servidor  \n"
                                          << "BDHost"
                                          << "servidor";
        QTest::newRow("aspas tiram os espaços de fora") << S + "SenhaPacote=\" x \"\n"
                                                        << "SenhaPacote"
                                                        << " x ";
        QTest::newRow("sinal de igual no valor") << S + "SenhaPacote=a=b\n"
                                                 << "SenhaPacote"
                                                 << "a=b";
        QTest::newRow("letra da seção e da chave")
            << QByteArray("[orvasuporte]\nTIPO=Ambos\n") << "Tipo"
            << "Ambos";
        QTest::newRow("comentários") << S + "; Tipo=Teste\n# Tipo=Teste\nTipo=Ambos\n"
                                     << "Tipo"
                                     << "Ambos";
        QTest::newRow("outra seção") << QByteArray("[Outra]\nTipo=Teste\n[OrvaSuporte]\n") << "Tipo"
                                     << "<padrão>";
        QTest::newRow("CR LF e BOM")
            << QByteArray("\xEF\xBB\xBF[OrvaSuporte]\r\nTipo=Teste\r\n") << "Tipo"
            << "Teste";
        QTest::newRow("acentos em UTF-8") << S + "Empresa=Comércio S/A\n"
                                          << "Empresa"
                                          << "Comércio S/A";
        QTest::newRow("valor vazio") << S + "Tipo=\n"
                                     << "Tipo"
                                     << "";
    }
    void ler()
    {
        QFETCH(QByteArray, Conteudo);
        QFETCH(QString, Chave);
        QFETCH(QString, Valor);
        TesteGravar(fIni, Conteudo);
        QCOMPARE(TConfiguracao::Ler(Chave, QStringLiteral("<padrão>")), Valor);
    }

    void semArquivo()
    {
        QVERIFY(!TConfiguracao::Existe());
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("Tipo"), QStringLiteral("x")),
                 QStringLiteral("x"));
    }

    // A key is replaced where it stands, a new one joins its section, everything else stays.
    void gravar()
    {
        TesteGravar(fIni, "; feito pelo suporte\r\n[Outra]\r\nTipo=Teste\r\n\r\n"
                          "[orvasuporte]\r\nTIPO=Ambos\r\nBDHost=velho\r\n\r\n[Fim]\r\nx=1\r\n");
        TConfiguracao::Gravar(QStringLiteral("BDHost"), QStringLiteral("novo"));
        TConfiguracao::Gravar(QStringLiteral("Empresa"), QStringLiteral(" Pão, Leite; e Cia "));
        QCOMPARE(TesteLer(fIni), QByteArray("; feito pelo suporte\r\n[Outra]\r\nTipo=Teste\r\n\r\n"
                                            "[orvasuporte]\r\nTIPO=Ambos\r\nBDHost=novo\r\n"
                                            "Empresa=\" Pão, Leite; e Cia \"\r\n\r\n"
                                            "[Fim]\r\nx=1\r\n"));
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("empresa")),
                 QStringLiteral(" Pão, Leite; e Cia "));
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("Tipo")), QStringLiteral("Ambos"));
    }

    void gravarArquivoNovo()
    {
        QVERIFY(TConfiguracao::Gravavel());
        TConfiguracao::Gravar(QStringLiteral("Tipo"), QStringLiteral("Ambos"));
        QCOMPARE(TesteLer(fIni), QByteArray("[OrvaSuporte]\nTipo=Ambos\n"));
    }

    // Where the file cannot be made (its folder is a file: not even root can), nothing is
    // written and the caller hears why.
    void gravarImpossivel()
    {
        const QString NaoPasta = fPasta.filePath(QStringLiteral("nao-e-pasta"));
        TesteGravar(NaoPasta, "x");
        TConfiguracao::ArquivoDefinir(NaoPasta + QStringLiteral("/OrvaSuporte.ini"));
        QVERIFY(!TConfiguracao::Gravavel());
        QVERIFY(!TesteErro([] {
                     TConfiguracao::Gravar(QStringLiteral("a"), QStringLiteral("b"));
                 }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_UConfiguracao)
#include "tst_UConfiguracao.moc"
