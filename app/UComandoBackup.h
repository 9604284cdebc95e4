#pragma once

#include <QStringList>

// "orvasuporte backup [--ini ARQUIVO] [--senhas-stdin]": the backup job with the saved logins,
// nothing asked. Arguments after the command's name; returns the exit status of TComandos.
int BackupComando(const QStringList &Argumentos);
// "orvasuporte agendar --hora HH:MM [--ini ARQUIVO]" and "orvasuporte agendar --remover".
int AgendarComando(const QStringList &Argumentos);
// "orvasuporte historico": the history of backups as a table.
int HistoricoComando(const QStringList &Argumentos);

// The settings file of a command: Ini when given (it must exist), else the user's own file
// when the wizard saved the logins there, else the program's. Returns 0, or the exit status
// of a missing Ini after saying so.
int ConfiguracaoEscolher(const QString &Ini);
