#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// Where a dump may reach: its target, and the databases it must never name.
struct TDumpAlvo
{
    QString Destino;      // the database the dump is fed into
    QSet<QString> Outros; // every other database of the server, lower case
};

// What a dump of the MySQL/MariaDB dump program declares, read from its statements: the
// database it came from, the objects it creates and the accounts that own them. Read once, in
// order, in memory that does not grow with a line or a statement; every statement must be one
// of the forms a dump of one database holds and reach no other database.
struct TDumpConteudo
{
    QString Banco;       // "-- Host: ...    Database: x" of the header; empty when absent
    QStringList Tabelas; // base tables
    QStringList Visoes;
    QStringList Rotinas; // "FUNCTION f", "PROCEDURE p"
    QStringList Gatilhos;
    QStringList Eventos;
    QSet<QString> Donos; // DEFINER accounts as "user@host"
    // Byte ranges of the database named by "ALTER DATABASE x CHARACTER SET ...", which the dump
    // tool writes around routines: blanked, the statement changes the current database.
    QList<QPair<qint64, qint64>> Apagar;

    // Raises EOrvaErro (BackupInvalido, "linha N: why") for anything else, or when the file
    // cannot be read; EOrvaCancelado when stopped. Defined with its checker (UConferenteSql.cpp).
    static TDumpConteudo Ler(const QString &Arquivo, const TDumpAlvo &Alvo);
    // Blanks the ranges of Apagar in the file, so it only touches the database it is fed into.
    void Ajustar(const QString &Arquivo) const;
};
