#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

// The daily backup without the wizard, registered with the system's scheduler: a systemd user
// timer on Linux (orvasuporte-backup.service and .timer in the user's systemd folder), the Task
// Scheduler on Windows. The run is "Programa backup --ini Ini".
namespace TAgenda {

struct TResultado
{
    bool Ativa = false;   // the scheduler took it (or, when removing, let it go)
    QString Mensagem;     // what was done, for the user, in Portuguese
    QStringList Arquivos; // files written or removed
};

constexpr const char *Nome = "orvasuporte-backup";

// Raises EOrvaErro when nothing could be written; a scheduler that could not be reached is
// not an error but a result that is not Ativa, saying so.
TResultado Registrar(const QTime &Hora, const QString &Ini, const QString &Programa);
TResultado Remover();

// Linux: the user's systemd folder ($XDG_CONFIG_HOME/systemd/user).
QString Pasta();

} // namespace TAgenda
