#pragma once

#include <QStringList>

// "orvasuporte relatorio --pasta RAIZ [--dias N] [--html ARQUIVO]", run on the backup server:
// one row per company of every RAIZ/<conta>/backup/ folder. Exit 0 when no customer is
// flagged, 1 when one is (or the page cannot be written), 2 for bad usage.
int RelatorioComando(const QStringList &Argumentos);
