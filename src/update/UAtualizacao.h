#pragma once

#include "UBDUtils.h"
#include "UPerguntas.h"
#include "URelato.h"

#include <QString>
#include <QStringList>

// The update job: open a package for the installed version, then run its task list.
// Widget-free: the task list page and the run page only show and ask.
namespace TAtualizacao {

// What opening a package gives: where it was unpacked, the version found, the tasks that apply.
struct TPacoteAberto
{
    QString Destino; // the package folder, with a trailing separator
    QString Versao;
    QStringList Tarefas;
};

// Version query first (nothing is unpacked before it), then a fresh folder, the manifest and
// the tasks for that version. Raises on any failure; Parcial then holds the tasks accepted
// before the line that failed.
TPacoteAberto Abrir(const QString &Arquivo, const TBDUsuario &Usuario,
                    QStringList *Parcial = nullptr);

// Runs every line of Tarefas, in order, from the package folder Destino: executables are awaited,
// scripts fed to the MySQL client, ".config" files shown through Perguntas. One step per line,
// counted before the task runs; a stop is honoured before each task.
void Executar(const QStringList &Tarefas, const QString &Destino, const TBDUsuario &Usuario,
              TPerguntas &Perguntas, TRelato &Relato);

} // namespace TAtualizacao
