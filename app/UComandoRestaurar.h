#pragma once

#include <QStringList>

// "orvasuporte restaurar [--ini ARQUIVO] [--senhas-stdin] [--arquivo NOME] --destino BANCO":
// the restore job with the saved logins into a new database, nothing asked; the newest backup
// of the configured company when no NOME is given. Returns the exit status of TComandos.
int RestaurarComando(const QStringList &Argumentos);
