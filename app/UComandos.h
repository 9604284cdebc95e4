#pragma once

#include "UComandosSaida.h"

#include <QStringList>

// The program's command line: "orvasuporte COMANDO ..." runs a job without a display and
// without asking anything. Exit status: 0 done, 1 failed, 2 bad usage or missing settings,
// 130 stopped by SIGINT/SIGTERM.
namespace TComandos {

// True when the arguments name a command (or --help / --version): the wizard does not start.
bool Reconhecer(const QStringList &Argumentos);
// Runs it; Argumentos as QCoreApplication::arguments() gives them.
int Executar(const QStringList &Argumentos);

} // namespace TComandos
