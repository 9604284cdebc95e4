#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How sizes, speeds and times read for the user, the same on every page and on the console.
namespace TTexto {
// "512 bytes", "340 KB", "1,4 MB", "2,1 GB": decimal units, pt-BR separators
QString Tamanho(qint64 Bytes);
// "312 MB de 1,0 GB — 41 MB/s — 18 s restantes"; with no byte moved for ParadoMs (two seconds
// or more, the last byte too) "312 MB de 1,0 GB — 38 MB/s — aguardando o servidor há 14 s", the
// speed an average that keeps falling while the wait lasts. Inicial: bytes that were there when
// Milissegundos began (a copy that goes on), left out of the speed.
QString Transferencia(qint64 Feito, qint64 Total, qint64 Milissegundos, qint64 ParadoMs = 0,
                      qint64 Inicial = 0);
// How long a copy may stand still before its line says it waits.
constexpr qint64 ParadaMs = 2000;
// Linhas (the first one the titles) as columns for a terminal: each cell padded to its
// column's widest and two blanks, one line each, blanks at its end dropped.
QString Colunas(const QList<QStringList> &Linhas);
} // namespace TTexto
