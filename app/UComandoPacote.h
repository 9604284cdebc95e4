#pragma once

#include <QStringList>

// "orvasuporte pacote assinar|verificar ...": the maker signs update packages and anybody checks
// one. Arguments after "pacote"; returns the exit status of TComandos.
int PacoteComando(const QStringList &Argumentos);
