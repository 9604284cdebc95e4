#pragma once

#include <QList>
#include <QString>

#include <functional>

// A scheduled backup that fails tries again: the link may have been down at that minute.
// Runs Executar (given the try's number, from 1) until it returns, a stop is asked for, or it
// has failed once more than Pausas (minutes) has pauses; before each new try it waits the pause
// of its turn, serving events, so SIGTERM ends the wait at once. A backup of Banco proven by
// another run meanwhile ends the tries with success. Returns Executar's result; raises its last
// error.
int TentativasExecutar(const QString &Banco, const QList<int> &Pausas,
                       const std::function<int(int)> &Executar);
