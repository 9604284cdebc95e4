/*
 * Checks that TFalhas::CausaBanco sorts the error text printed by the MySQL and MariaDB clients
 * into a TCausa. CausaBanco_data pairs each text with the cause expected: codes 1044 and 1045 give
 * LoginBanco, 1049 gives BancoInexistente, and 2002, 2003 and 2005 give BancoInacessivel. Every
 * other text in the table, the empty one included, must give Desconhecida. QtTest runs CausaBanco
 * once per row, fetching that row's columns by the names the data method gave them.
 */
#include "UFalhas.h"

#include <QtTest>

// Registers TCausa with Qt's type system, so that addColumn<TCausa> and QFETCH can carry the enum
// through the test table.
Q_DECLARE_METATYPE(TCausa)

class tst_UFalhas : public QObject
{
    Q_OBJECT

private slots:
    // The MySQL/MariaDB clients' texts as they print them (mysql, mysqldump, mariadb-dump), and
    // texts with no cause of ours in them.
    void CausaBanco_data()
    {
        QTest::addColumn<QString>("Saida");
        QTest::addColumn<TCausa>("Causa");
        QTest::newRow("senha errada")
            << "ERROR 1045 (28000): Access denied for user 'orva'@'localhost' (using password: "
               "YES)"
            << TCausa::LoginBanco;
        QTest::newRow("senha errada no dump")
            << "mysqldump: Got error: 1045: \"Access denied for user 'orva'@'localhost' (using "
               "password: YES)\" when trying to connect"
            << TCausa::LoginBanco;
        QTest::newRow("sem acesso ao banco")
            << "ERROR 1044 (42000): Access denied for user 'orva'@'%' to database 'empresa'"
            << TCausa::LoginBanco;
        QTest::newRow("banco inexistente")
            << "ERROR 1049 (42000): Unknown database 'empresa'" << TCausa::BancoInexistente;
        QTest::newRow("banco inexistente no dump")
            << "mariadb-dump: Got error: 1049: \"Unknown database 'empresa'\" when selecting the "
               "database"
            << TCausa::BancoInexistente;
        QTest::newRow("socket ausente")
            << "ERROR 2002 (HY000): Can't connect to local server through socket "
               "'/run/mysqld/mysqld.sock' (2)"
            << TCausa::BancoInacessivel;
        QTest::newRow("porta fechada")
            << "ERROR 2003 (HY000): Can't connect to MySQL server on '127.0.0.1' (111)"
            << TCausa::BancoInacessivel;
        QTest::newRow("host desconhecido")
            << "mysqldump: Got error: 2005: \"Unknown server host 'servidor' (-2)\" when trying "
               "to connect"
            << TCausa::BancoInacessivel;
        // The client's warning comes on the line before the error, so the code must still be found
        // after a newline.
        QTest::newRow("aviso antes do erro")
            << "mysql: [Warning] Using a password on the command line interface can be "
               "insecure.\nERROR 1045 (28000): Access denied for user 'root'@'localhost'"
            << TCausa::LoginBanco;
        // Not ours to explain: shown as the tool wrote it.
        QTest::newRow("vazio") << QString() << TCausa::Desconhecida;
        QTest::newRow("tabela inexistente")
            << "ERROR 1146 (42S02): Table 'empresa.cliente' doesn't exist" << TCausa::Desconhecida;
        QTest::newRow("sem privilégio")
            << "ERROR 1142 (42000): SELECT command denied to user 'orva'@'localhost' for table "
               "'cliente'"
            << TCausa::Desconhecida;
        QTest::newRow("conexão perdida")
            << "ERROR 2013 (HY000): Lost connection to server during query" << TCausa::Desconhecida;
        // Each known code appears here only inside a longer number or followed by a letter, so
        // none may match: 10450 holds 1045 and 20030 holds 2003.
        QTest::newRow("número dentro de outro")
            << "ERROR 10450: x; ERROR 20030: y; 1049x" << TCausa::Desconhecida;
        // This 2003 is part of the word t_2003, and the real code in the text, 1064, is not one of
        // the listed ones.
        QTest::newRow("código colado a uma palavra")
            << "mysqldump: Got error: 1064: \"You have an error in your SQL syntax\" near "
               "'t_2003'"
            << TCausa::Desconhecida;
        // A script's line number and a value quoted in the message are not the error's code.
        QTest::newRow("linha 2003 de um script")
            << "ERROR 1062 (23000) at line 2003: Duplicate entry '7' for key 'PRIMARY'"
            << TCausa::Desconhecida;
        QTest::newRow("valor 1045 num erro")
            << "ERROR 1062 (23000) at line 12: Duplicate entry '1045' for key 'PRIMARY'"
            << TCausa::Desconhecida;
    }
    void CausaBanco()
    {
        QFETCH(QString, Saida);
        QFETCH(TCausa, Causa);
        // The names fetched must match those given to addColumn, or QFETCH fails the test.
        QCOMPARE(TFalhas::CausaBanco(Saida), Causa);
    }
};

// Builds main around a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_UFalhas)
#include "tst_UFalhas.moc"
