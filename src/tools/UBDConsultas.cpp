// The statements the jobs run on the server, each quoting what it is given.
#include "UBDUtils.h"

#include "UErro.h"

// Quotes a name in backticks, doubling any backtick inside, so "a`b" becomes `a``b` and stays one
// identifier.
QString TBDUtils::Identificador(const QString &Nome)
{
    return QLatin1Char('`') + QString(Nome).replace(QLatin1Char('`'), QStringLiteral("``")) +
           QLatin1Char('`');
}

// Backslashes are doubled before quotes are escaped; the other order would double the backslash
// just added, turning "O'Brien" into 'O\\'Brien' instead of 'O\'Brien'.
QString TBDUtils::Literal(const QString &Texto)
{
    QString Valor = Texto;
    Valor.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + Valor + QLatin1Char('\'');
}

// Empty lines are dropped and the first remaining line is left out, so only the lines after it
// become rows; each is split at tabs, and a doubled backslash inside a field becomes one.
QList<QStringList> TBDUtils::Linhas(const QString &Saida)
{
    QList<QStringList> Resultado;
    const QStringList Todas = Saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int I = 1; I < Todas.size(); ++I) {
        QStringList Campos = Todas.at(I).split(QLatin1Char('\t'));
        for (QString &Campo : Campos)
            Campo.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        Resultado << Campos;
    }
    return Resultado;
}

bool TBDUtils::BancoExiste(const QString &Banco)
{
    const QList<QStringList> Achados = Linhas(ExecutarConsulta(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1;")
            .arg(Literal(Banco))));
    // False when no row comes back or the count does not parse, since toInt then gives 0.
    return !Achados.isEmpty() && Achados.first().value(0).toInt() > 0;
}

QStringList TBDUtils::Bancos()
{
    QStringList Nomes;
    for (const QStringList &Campos : Linhas(ExecutarConsulta(
             QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA;"))))
        Nomes << Campos.value(0);
    return Nomes;
}

QStringList TBDUtils::BancoConjunto(const QString &Banco)
{
    const QList<QStringList> Conjunto = Linhas(
        ExecutarConsulta(QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME "
                                        "FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1;")
                             .arg(Literal(Banco))));
    // Yields the character set and collation only as an exact pair, which is the form BancoRecriar
    // checks for; anything else gives an empty list.
    if (Conjunto.isEmpty() || Conjunto.first().size() != 2)
        return {};
    return Conjunto.first();
}

void TBDUtils::BancoCriar(const QString &Banco)
{
    ExecutarConsulta(QStringLiteral("CREATE DATABASE %1;").arg(Identificador(Banco)));
}

void TBDUtils::BancoRecriar(const QString &Banco, const QStringList &Conjunto, bool SeExistir)
{
    QString Criar = QStringLiteral("CREATE DATABASE %1").arg(Identificador(Banco));
    // The server's own names, as information_schema gave them.
    if (Conjunto.size() == 2)
        Criar += QStringLiteral(" CHARACTER SET %1 COLLATE %2").arg(Conjunto.at(0), Conjunto.at(1));
    // Drop and create go out as one statement text, drop first; without SeExistir the DROP carries
    // no IF EXISTS.
    ExecutarConsulta(
        QStringLiteral("DROP DATABASE %1%2; %3;")
            .arg(SeExistir ? QStringLiteral("IF EXISTS ") : QString(), Identificador(Banco), Criar),
        false);
}

void TBDUtils::BancoRemover(const QString &Banco)
{
    ExecutarConsulta(QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(Identificador(Banco)),
                     false);
}

TBDUtils::TConta TBDUtils::Conta()
{
    // MariaDB names the privilege SET USER; MySQL 8 SET_USER_ID, and SET_ANY_DEFINER from 8.2.
    const QList<QStringList> Eu = Linhas(ExecutarConsulta(QStringLiteral(
        "SELECT CURRENT_USER(), (SELECT COUNT(*) FROM information_schema.USER_PRIVILEGES WHERE "
        "GRANTEE = CONCAT('\\'', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '\\'@\\'', "
        "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '\\'') AND PRIVILEGE_TYPE IN ('SUPER', "
        "'SET USER', 'SET_USER_ID', 'SET_ANY_DEFINER'));")));
    // A missing row leaves an empty user name and false, since value() then returns empty strings.
    return {Eu.value(0).value(0), Eu.value(0).value(1).toInt() > 0};
}

// Each pair is a one-letter kind (T table, V view, R routine, G trigger, E event) and a name; a
// routine's name carries its type first, as "PROCEDURE nome". arg fills every %1 with the same
// quoted database name.
QList<std::pair<QString, QString>> TBDUtils::Objetos(const QString &Banco)
{
    QList<std::pair<QString, QString>> Lista;
    const QList<QStringList> Existentes = Linhas(ExecutarConsulta(
        QStringLiteral(
            "SELECT 'T', TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 AND "
            "TABLE_TYPE = 'BASE TABLE' UNION ALL SELECT 'V', TABLE_NAME FROM "
            "information_schema.TABLES WHERE TABLE_SCHEMA = %1 AND TABLE_TYPE = 'VIEW' UNION "
            "ALL SELECT 'R', CONCAT(ROUTINE_TYPE, ' ', ROUTINE_NAME) FROM "
            "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1 UNION ALL SELECT 'G', "
            "TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1 UNION ALL "
            "SELECT 'E', EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = %1;")
            .arg(Literal(Banco))));
    for (const QStringList &Campos : Existentes)
        Lista.append({Campos.value(0), Campos.value(1)});
    return Lista;
}

QList<qint64> TBDUtils::LinhasContar(const QStringList &Tabelas)
{
    // Some tables a query, so a long list never makes a long command line.
    constexpr int PorConsulta = 50;
    QList<qint64> Contagens;
    // For 120 tables this runs three queries, of 50, 50 and 20 counts, appended in the tables'
    // order.
    for (int Inicio = 0; Inicio < Tabelas.size(); Inicio += PorConsulta) {
        QStringList Partes;
        const QStringList Grupo = Tabelas.mid(Inicio, PorConsulta);
        for (const QString &Tabela : Grupo)
            Partes << QStringLiteral("SELECT COUNT(*) FROM %1").arg(Identificador(Tabela));
        const QList<QStringList> Respostas =
            Linhas(ExecutarConsulta(Partes.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(';')));
        for (const QStringList &Campos : Respostas)
            Contagens << Campos.value(0).toLongLong();
        // When a group returns a different number of rows than it had tables, the loop stops, so
        // the result can be shorter than Tabelas.
        if (Respostas.size() != Grupo.size())
            break;
    }
    return Contagens;
}
