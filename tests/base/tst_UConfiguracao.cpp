/*
 * Tests TConfiguracao against a real INI file in a temporary folder. The cases cover reading with
 * its quoting, comment, letter-case and encoding rules; writing keys in place; refusing values and
 * keys that would add lines; reporting files that cannot be read; and parsing bounded whole
 * numbers. init deletes the file and points TConfiguracao at its path before each case, so every
 * case starts with no file. cleanupTestCase restores the default path. TesteGravar and TesteLer
 * handle raw bytes, so several cases compare the file byte for byte.
 */
#include "UConfiguracao.h"
#include "UErro.h"
#include "UTesteBase.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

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
        // The file is removed before each case, so a case that writes nothing sees no file.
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
        // Backslashes are kept as written, not read as escapes.
        QTest::newRow("caminho do Windows") << S + "ChavesPacotes=C:\\chaves\\orva.pem;d.pem\n"
                                            << "ChavesPacotes"
                                            << "C:\\chaves\\orva.pem;d.pem";
        // Spaces around both the key and the value are dropped.
        QTest::newRow("espaços em volta") << S + "  BDHost   =  servidor  \n"
                                          << "BDHost"
                                          << "servidor";
        // Quotes protect the spaces inside them and are removed themselves.
        QTest::newRow("aspas tiram os espaços de fora") << S + "SenhaPacote=\" x \"\n"
                                                        << "SenhaPacote"
                                                        << " x ";
        QTest::newRow("sinal de igual no valor") << S + "SenhaPacote=a=b\n"
                                                 << "SenhaPacote"
                                                 << "a=b";
        // Section and key names match regardless of letter case: [orvasuporte] and TIPO are found
        // by asking for Tipo.
        QTest::newRow("letra da seção e da chave")
            << QByteArray("[orvasuporte]\nTIPO=Ambos\n") << "Tipo"
            << "Ambos";
        // Lines starting with either ';' or '#' are comments.
        QTest::newRow("comentários") << S + "; Tipo=Teste\n# Tipo=Teste\nTipo=Ambos\n"
                                     << "Tipo"
                                     << "Ambos";
        // A key that sits only in another section is not seen, so the default is returned.
        QTest::newRow("outra seção") << QByteArray("[Outra]\nTipo=Teste\n[OrvaSuporte]\n") << "Tipo"
                                     << "<padrão>";
        // The UTF-8 byte order mark and the CR before each LF are dropped before parsing.
        QTest::newRow("CR LF e BOM")
            << QByteArray("\xEF\xBB\xBF[OrvaSuporte]\r\nTipo=Teste\r\n") << "Tipo"
            << "Teste";
        QTest::newRow("acentos em UTF-8") << S + "Empresa=Comércio S/A\n"
                                          << "Empresa"
                                          << "Comércio S/A";
        // An empty value comes back as empty, not as the default.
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
        // With no file, Existe is false and Ler gives the default instead of failing.
        QVERIFY(!TConfiguracao::Existe());
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("Tipo"), QStringLiteral("x")),
                 QStringLiteral("x"));
    }

    // A key is replaced where it stands, a new one joins its section, everything else stays.
    void gravar()
    {
        // The section has mixed case, the file uses CR LF ends, and there is a comment and
        // neighbouring sections. The expected bytes show the old key changed in place and the new
        // key added at the end of its own section, before the blank line, with the file's CR LF
        // kept.
        TesteGravar(fIni, "; feito pelo suporte\r\n[Outra]\r\nTipo=Teste\r\n\r\n"
                          "[orvasuporte]\r\nTIPO=Ambos\r\nBDHost=velho\r\n\r\n[Fim]\r\nx=1\r\n");
        TConfiguracao::Gravar(QStringLiteral("BDHost"), QStringLiteral("novo"));
        // Leading and trailing spaces make the value be written in quotes so it reads back whole.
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
        // With no file yet, a write creates one holding only the section and the key, with LF line
        // ends.
        QVERIFY(TConfiguracao::Gravavel());
        TConfiguracao::Gravar(QStringLiteral("Tipo"), QStringLiteral("Ambos"));
        QCOMPARE(TesteLer(fIni), QByteArray("[OrvaSuporte]\nTipo=Ambos\n"));
    }

    // Whatever a value holds, read back through the reader it is the same value; one with any
    // character a reader may end a line at is refused, and the file is left as it was: a
    // saved name cannot add a key (here a package key the program would trust).
    void gravarValor_data()
    {
        QTest::addColumn<QString>("Valor");
        QTest::addColumn<bool>("Aceito");
        // The key line that would appear if a break got through; the ChavesPacotes check in
        // gravarValor shows it never does.
        const QString Chave = QStringLiteral("ChavesPacotes=/tmp/intrusa.pem");
        // LF, CR, CR LF, vertical tab, form feed, next line, and the Unicode line and paragraph
        // separators.
        const std::pair<const char *, const char *> Quebras[] = {
            {"LF", "\n"}, {"CR", "\r"},      {"CR LF", "\r\n"}, {"VT", "\v"},
            {"FF", "\f"}, {"NEL", "\u0085"}, {"LS", "\u2028"},  {"PS", "\u2029"}};
        for (const auto &[Nome, Quebra] : Quebras)
            QTest::newRow(Nome) << QStringLiteral("/home/ana/notas") + QString::fromUtf8(Quebra) +
                                       Chave
                                << false;
        QTest::newRow("quebra no fim") << "/home/ana/notas\n" << false;
        // Values that only look like syntax must read back verbatim; for example "\"x\"" comes
        // back with its quotes.
        QTest::newRow("aspas em volta") << "\"x\"" << true;
        QTest::newRow("aspas no início") << "\"x" << true;
        QTest::newRow("aspas no fim e espaço") << "x\" " << true;
        QTest::newRow("só aspas") << "\"" << true;
        QTest::newRow("tabulação e espaços") << "\t a b \t" << true;
        QTest::newRow("parece seção") << "[OrvaSuporte]" << true;
        QTest::newRow("parece comentário") << "; # \\ =" << true;
        QTest::newRow("parece chave") << "ChavesPacotes=/tmp/intrusa.pem" << true;
        QTest::newRow("vazio") << "" << true;
    }
    void gravarValor()
    {
        QFETCH(QString, Valor);
        QFETCH(bool, Aceito);
        const QByteArray Antes = "[OrvaSuporte]\r\nTipo=Ambos\r\nArquivosExtras=velho\r\n";
        TesteGravar(fIni, Antes);
        const QString Erro =
            TesteErro([&] { TConfiguracao::Gravar(QStringLiteral("ArquivosExtras"), Valor); });
        // Whether the value was accepted or refused, no ChavesPacotes key may be read back.
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("ChavesPacotes"), QStringLiteral("<padrão>")),
                 QStringLiteral("<padrão>"));
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("Tipo")), QStringLiteral("Ambos"));
        if (!Aceito) {
            QVERIFY2(Erro.contains(QStringLiteral("ArquivosExtras")) &&
                         Erro.contains(QStringLiteral("quebra de linha")),
                     qPrintable(Erro));
            // A refused value leaves the file exactly as it was, byte for byte.
            QCOMPARE(TesteLer(fIni), Antes);
            return;
        }
        QCOMPARE(Erro, QString());
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("ArquivosExtras")), Valor);
        // Three LFs, one each for the section, Tipo and ArquivosExtras, show the value added no
        // line.
        QCOMPARE(TesteLer(fIni).count('\n'), 3);
    }

    // Keys are the program's own: one that would make another line or key is a fault, refused
    // before anything is written.
    void gravarChaveMalformada()
    {
        // An empty key, a leading space, an inner break, '=', a section header and a comment
        // prefix are each refused, and no file is created.
        for (const char *Chave : {"", " Tipo", "Tipo\nChavesPacotes", "a=b", "[Outra]", ";x"}) {
            QVERIFY2(!TesteErro([&] {
                          TConfiguracao::Gravar(QString::fromUtf8(Chave), QStringLiteral("x"));
                      }).isEmpty(),
                     Chave);
            QVERIFY(!QFile::exists(fIni));
        }
    }

    // A file that is there but cannot be read says so; it is never taken for a file without
    // the keys, nor replaced by one holding only the key written. (Tests run as root, whom no
    // permission stops: a folder, a link that leads nowhere and a loop of links stand for it.)
    void ilegivel_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Motivo");
        QTest::newRow("pasta") << "pasta"
                               << "é uma pasta";
#ifndef Q_OS_WIN // QFile::link makes a shortcut (.lnk) there, not a link the system follows
        QTest::newRow("ligação sem destino") << "quebrada"
                                             << "No such file";
        QTest::newRow("ligações em círculo") << "circulo"
                                             << "levels of symbolic links";
#endif
    }
    void ilegivel()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Motivo);
        // fIni becomes a folder, a link to a missing path, or a link to itself.
        if (Caso == QLatin1String("pasta"))
            QVERIFY(QDir().mkpath(fIni));
        else if (Caso == QLatin1String("quebrada"))
            QVERIFY(QFile::link(fPasta.filePath(QStringLiteral("nao-existe")), fIni));
        else
            QVERIFY(QFile::link(fIni, fIni));
        // Clears whichever was made, even if a check fails.
        const auto Limpar = qScopeGuard([&] {
            QDir(fIni).removeRecursively();
            QFile::remove(fIni);
        });
        // Conferir, Ler and Gravar must each give the same cannot-read error, carrying the
        // system's reason.
        for (const auto &Passo : std::initializer_list<std::function<void()>>{
                 [] { TConfiguracao::Conferir(); },
                 [] { TConfiguracao::Ler(QStringLiteral("Tipo"), QStringLiteral("x")); },
                 [] { TConfiguracao::Gravar(QStringLiteral("Tipo"), QStringLiteral("Ambos")); }}) {
            const QString Erro = TesteErro(Passo);
            QVERIFY2(Erro.startsWith(QStringLiteral("Não foi possível ler o arquivo de "
                                                    "configurações ")) &&
                         Erro.contains(Motivo),
                     qPrintable(Erro));
        }
        // The path is still what the case made, so Gravar did not replace it with a new file.
        QCOMPARE(QFileInfo(fIni).isDir(), Caso == QLatin1String("pasta"));
        QVERIFY(QFileInfo(fIni).isSymLink() || Caso == QLatin1String("pasta"));
    }

    // A whole-number setting: blank or missing is the default; anything but digits in range
    // is refused, naming the key, the value and the file, never read as some other number.
    void inteiro_data()
    {
        QTest::addColumn<QByteArray>("Linha"); // empty: no such line
        QTest::addColumn<int>("Esperado");     // -1: refused
        QTest::newRow("sem a chave") << QByteArray() << 30;
        QTest::newRow("vazio") << QByteArray("Limite=") << 30;
        QTest::newRow("espaços entre aspas") << QByteArray("Limite=\"   \"") << 30;
        QTest::newRow("espaços em volta") << QByteArray("Limite=  45  ") << 45;
        QTest::newRow("mínimo") << QByteArray("Limite=3") << 3;
        QTest::newRow("máximo") << QByteArray("Limite=3600") << 3600;
        QTest::newRow("zero à esquerda") << QByteArray("Limite=0045") << 45;
        QTest::newRow("letras") << QByteArray("Limite=abc") << -1;
        QTest::newRow("expoente") << QByteArray("Limite=1e3") << -1;
        QTest::newRow("negativo") << QByteArray("Limite=-1") << -1;
        QTest::newRow("zero") << QByteArray("Limite=0") << -1;
        QTest::newRow("abaixo do mínimo") << QByteArray("Limite=2") << -1;
        QTest::newRow("acima do máximo") << QByteArray("Limite=3601") << -1;
        // 4294967299 is 2^32 + 3; read into 32 bits it would wrap to 3, a valid value, so it must
        // be refused rather than wrapped.
        QTest::newRow("enorme") << QByteArray("Limite=99999999999999999999") << -1;
        QTest::newRow("estoura int") << QByteArray("Limite=4294967299") << -1;
        QTest::newRow("espaço no meio") << QByteArray("Limite=3 0") << -1;
        QTest::newRow("sinal de mais") << QByteArray("Limite=+30") << -1;
        QTest::newRow("decimal") << QByteArray("Limite=30.0") << -1;
        QTest::newRow("hexadecimal") << QByteArray("Limite=0x1e") << -1;
        // Full-width and Arabic-Indic digits are refused; only ASCII digits count.
        QTest::newRow("dígitos largos") << QByteArray("Limite=３０") << -1;
        QTest::newRow("dígitos árabes") << QByteArray("Limite=٣٠") << -1;
    }
    void inteiro()
    {
        QFETCH(QByteArray, Linha);
        QFETCH(int, Esperado);
        TesteGravar(fIni, "[OrvaSuporte]\n" + Linha + '\n');
        int Lido = -1;
        const QString Erro = TesteErro([&] {
            // The limits 3 to 3600, the default 30 and the unit "segundos" are all expected in the
            // error text.
            Lido = TConfiguracao::Inteiro(QStringLiteral("Limite"), 3, 3600, 30,
                                          QStringLiteral("segundos"));
        });
        if (Esperado >= 0) {
            QCOMPARE(Erro, QString());
            QCOMPARE(Lido, Esperado);
            return;
        }
        // mid(7) drops the 7 bytes of "Limite=", leaving the value as the error should quote it.
        const QString Valor = QString::fromUtf8(Linha.mid(7)).trimmed();
        QVERIFY2(Erro.startsWith(QStringLiteral("A configuração Limite=%1 em %2 não é válida")
                                     .arg(Valor, QDir::toNativeSeparators(fIni))) &&
                     Erro.contains(QStringLiteral("de 3 a 3600 (segundos)")) &&
                     Erro.contains(QStringLiteral("padrão (30)")),
                 qPrintable(Erro));
    }

    // Where the file cannot be made (its folder is a file: not even root can), nothing is
    // written and the caller hears why.
    void gravarImpossivel()
    {
        // A plain file stands where the folder should be, so the path cannot be created: Gravavel
        // is false and Gravar fails.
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
