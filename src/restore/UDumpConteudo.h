#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What a dump of the MySQL/MariaDB dump program declares, read from its statements (never from
// the data rows): the database it came from, the objects it creates and the accounts that own
// them. One pass over the file, one line in memory at a time.
struct TDumpConteudo
{
    QString Banco;       // "-- Host: ...    Database: x" of the header; empty when absent
    QStringList Tabelas; // base tables
    QStringList Visoes;
    QStringList Rotinas; // "FUNCTION f", "PROCEDURE p"
    QStringList Gatilhos;
    QStringList Eventos;
    QSet<QString> Donos; // DEFINER accounts as "user@host"
    // Statements that reach beyond the database fed ("USE x", "CREATE DATABASE", "DROP
    // DATABASE"): our dumps have none.
    QStringList ForaDoBanco;

    // Raises EOrvaErro when the file cannot be read.
    static TDumpConteudo Ler(const QString &Arquivo);
};
