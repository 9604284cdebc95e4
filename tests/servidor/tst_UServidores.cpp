/*
 * Tests that TServidores::Ler turns a semicolon-separated server list and an optional key list
 * into targets, or refuses them, and that TServidores::FalhasErro folds per-server failures into
 * one error. ler_data gives each case as plain strings. ler flattens every returned target into
 * "nome|host|porta|chave" and joins them with ";", so one comparison checks order, default ports
 * and which key went to which server. TesteErro runs the reading and hands back the refusal's
 * text, empty when nothing was thrown.
 */
#include "UErro.h"
#include "UServidores.h"
#include "UTesteBase.h"

#include <QtTest>

// The list of backup servers and their pinned keys, as the settings (or the login page) give it:
// hostile input, read before anything connects.
class tst_UServidores : public QObject
{
    Q_OBJECT

private:
    // 43 characters of base64 whose last one carries no spare bits, as ssh-keygen prints them.
    static QString Chave(char Letra)
    {
        // Chave('B') gives "SHA256:" plus 42 'B' and a final 'A', so keys built from different
        // letters differ while each still ends in 'A'.
        return QStringLiteral("SHA256:") + QString(42, QLatin1Char(Letra)) + QLatin1Char('A');
    }

private Q_SLOTS:
    void ler_data()
    {
        QTest::addColumn<QString>("Lista");
        QTest::addColumn<QString>("Chaves");
        QTest::addColumn<QString>("Esperado"); // "nome|host|porta|chave" per server, ";" between
        QTest::addColumn<QString>("Erro");     // part of the refusal; empty: read
        // Two distinct well-formed keys, for the rows that give one key to every server or one key
        // per server.
        const QString A = Chave('A'), B = Chave('B');
        QTest::newRow("um servidor, como sempre")
            << "backup.orva.com.br" << QString() << "backup.orva.com.br|backup.orva.com.br|22|"
            << QString();
        // Blanks around names and empty items are skipped; the name keeps its ":2222" while the
        // port column takes 2222, and a name without a port gets the 22 that ler passes to Ler.
        QTest::newRow("espaços, itens vazios, porta própria")
            << " a.com.br ; ;b.com.br:2222;" << QString()
            << "a.com.br|a.com.br|22|;b.com.br:2222|b.com.br|2222|" << QString();
        // A bracketed address loses its brackets in the host column; an unbracketed one with
        // colons is taken whole and gets the default port.
        QTest::newRow("IPv6 com e sem porta")
            << "[::1]:2200;fe80::1" << QString() << "[::1]:2200|::1|2200|;fe80::1|fe80::1|22|"
            << QString();
        // A key with no "name=" prefix applies to every server in the list.
        QTest::newRow("uma chave vale para todos")
            << "a.com.br;b.com.br" << A
            << QStringLiteral("a.com.br|a.com.br|22|%1;b.com.br|"
                              "b.com.br|22|%1")
                   .arg(A)
            << QString();
        // Key entries are matched to list entries ignoring case and surrounding blanks, in any
        // order; c.com.br has no entry and gets an empty key.
        QTest::newRow("uma chave por servidor, um sem chave")
            << "a.com.br;b.com.br:2222;c.com.br"
            << " B.COM.BR:2222=" + B + " ; a.com.br=" + A
            << QStringLiteral("a.com.br|a.com.br|22|%1;b.com.br:2222|b.com.br|2222|%2;"
                              "c.com.br|c.com.br|22|")
                   .arg(A, B)
            << QString();
        QTest::newRow("nome como opção") << "a.com.br;-oProxyCommand=sh -c id" << QString()
                                         << QString() << "\"-oProxyCommand=sh -c id\" não é o nome";
        QTest::newRow("espaço no nome")
            << "a.com.br;b com.br" << QString() << QString() << "\"b com.br\" não é o nome";
        // The control character is shown as U+FFFD in the refusal.
        QTest::newRow("controle no nome") << QStringLiteral("a\x01.com.br") << QString()
                                          << QString() << QStringLiteral("\"a\uFFFD.com.br\" não");
        // "A.COM.BR:22" counts as "a.com.br" once case is ignored and the default port filled in.
        QTest::newRow("repetido (maiúsculas)")
            << "a.com.br;b.com.br;A.COM.BR:22" << QString() << QString()
            << "\"A.COM.BR:22\" aparece mais de uma vez";
        QTest::newRow("porta inválida")
            << "a.com.br:0" << QString() << QString() << "a porta de \"a.com.br:0\"";
        QTest::newRow("porta vazia") << "a.com.br:" << QString() << QString() << "a porta de";
        QTest::newRow("só separadores") << " ; ;" << QString() << QString() << "nenhum servidor";
        QTest::newRow("chave de servidor fora da lista")
            << "a.com.br;b.com.br"
            << "a.com.br=" + A + ";c.com.br=" + B << QString()
            << "fixa a chave de \"c.com.br\", que não está em ServidorBackup";
        QTest::newRow("duas chaves para um servidor")
            << "a.com.br;b.com.br"
            << "a.com.br=" + A + ";A.com.br=" + B << QString()
            << "mais de uma chave para \"a.com.br\"";
        QTest::newRow("chave que não é SHA-256")
            << "a.com.br;b.com.br"
            << "a.com.br=MD5:9a:3e" << QString() << "\"a.com.br=MD5:9a:3e\" não está na forma";
    }
    void ler()
    {
        QFETCH(QString, Lista);
        QFETCH(QString, Chaves);
        QFETCH(QString, Esperado);
        QFETCH(QString, Erro);
        QStringList Lidos;
        const QString Resultado = TesteErro([&] {
            for (const TServidorAlvo &Alvo : TServidores::Ler(Lista, 22, Chaves))
                Lidos << QStringLiteral("%1|%2|%3|%4")
                             .arg(Alvo.Nome, Alvo.Host)
                             .arg(Alvo.Porta)
                             .arg(Alvo.Chave);
        });
        // An empty Erro column means the list must be read and match exactly; otherwise the
        // refusal only has to contain the column's text, so rows pin just the distinctive phrase.
        if (Erro.isEmpty()) {
            QCOMPARE(Resultado, QString());
            QCOMPARE(Lidos.join(QLatin1Char(';')), Esperado);
        } else {
            QVERIFY2(Resultado.contains(Erro), qPrintable(Resultado));
        }
    }

    // A run no server could serve says each one's reason; a refused key is the cause.
    void falhas()
    {
        // The key refusal is listed second, yet it becomes the combined error's cause over the
        // unreachable and login failures.
        const EOrvaErro Erro = TServidores::FalhasErro(
            {{QStringLiteral("a.com.br"), QStringLiteral("recusou a conexão"),
              TCausa::ServidorInacessivel},
             {QStringLiteral("b.com.br"), QStringLiteral("chave diferente"), TCausa::ChaveServidor},
             {QStringLiteral("c.com.br"), QStringLiteral("senha"), TCausa::LoginServidor}});
        QCOMPARE(Erro.Causa(), TCausa::ChaveServidor);
        // Servers appear in the order given, one bullet each, and only the key refusal carries the
        // security marker.
        QCOMPARE(Erro.Mensagem(), QStringLiteral("Nenhum dos servidores de backup pôde ser usado:\n"
                                                 "• a.com.br: recusou a conexão\n"
                                                 "• b.com.br (RECUSADO POR SEGURANÇA): chave "
                                                 "diferente\n"
                                                 "• c.com.br: senha"));
    }
};

QTEST_GUILESS_MAIN(tst_UServidores)
#include "tst_UServidores.moc"
