#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// The daily backup without the wizard, registered with the system's scheduler: a systemd user
// timer on Linux (orvasuporte-backup.service and .timer in the user's systemd folder), the Task
// Scheduler on Windows. The run is "Programa backup --ini Ini --agendado": it starts at a random
// moment within Janela() minutes of the hour (thousands of installations do not reach the server
// at once) and tries again after each of Pausas() when it fails.
namespace TAgenda {

struct TResultado
{
    bool Ativa = false;   // the scheduler took it (or, when removing, let it go)
    QString Mensagem;     // what was done, for the user, in Portuguese
    QStringList Arquivos; // files written or removed
};

constexpr const char *Nome = "orvasuporte-backup";

// Minutes after the hour within which a run starts at random: the setting JanelaAgendamento
// (0 to 720; 0: at the hour), default 60. Raises EOrvaErro naming a bad value.
int Janela();
// Minutes to wait before each new try of a failed scheduled run: the setting PausasTentativas,
// whole numbers (0 to 1440) separated by ",", at most 10; default 15, 30, 60. Raises EOrvaErro
// naming a bad value.
QList<int> Pausas();

// Raises EOrvaErro when nothing could be written; a scheduler that could not be reached is
// not an error but a result that is not Ativa, saying so.
TResultado Registrar(const QTime &Hora, const QString &Ini, const QString &Programa);
TResultado Remover();

// Linux: the user's systemd folder ($XDG_CONFIG_HOME/systemd/user).
QString Pasta();

} // namespace TAgenda
