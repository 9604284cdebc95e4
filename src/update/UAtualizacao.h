#pragma once

#include "UBDUtils.h"
#include "UPerguntas.h"
#include "URelato.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The update job: open a package for the installed version, then run its task list.
// Widget-free: the task list page and the run page only show and ask.
namespace TAtualizacao {

// What opening a package gives: where it was unpacked, the version found, the tasks that apply,
// and who signed it.
struct TPacoteAberto
{
    QString Destino; // the package folder, with a trailing separator
    QString Versao;
    QStringList Tarefas;
    QString Assinante; // the trusted key's name; empty: unsigned, opened on the user's word
};

// Version query first (nothing is unpacked before it), then a fresh folder, the package's
// signature against the trusted keys, the manifest and the tasks for that version. A badly
// signed package is refused; an unsigned one is opened only when Perguntas confirms the risk
// (never with "ExigirAssinatura=Sim"). A refused or declined package's folder is removed.
// Returns nothing when the user declined. Raises on any failure; Parcial then holds the tasks
// accepted before the manifest line that failed.
std::optional<TPacoteAberto> Abrir(const QString &Arquivo, const TBDUsuario &Usuario,
                                   TPerguntas &Perguntas, QStringList *Parcial = nullptr);

// The text of the question asked before an unsigned package opens.
QString SemAssinaturaPergunta();

// The way back when a task fails: a copy of the database as it was before the run.
struct TCopiaSeguranca
{
    // A dump made earlier in this wizard run (the backup's); empty: the run makes one itself,
    // before any task, when a task is a script.
    QString Arquivo;
    // Told where the copy is, once there is one.
    std::function<void(const QString &Arquivo)> Pronta;
};

// Runs every line of Tarefas, in order, from the package folder Destino: executables are awaited,
// scripts fed to the MySQL client, ".config" files shown through Perguntas. No task runs when a
// line leaves the package folder. Before the first task of a list with scripts the database is
// dumped (as the backup does) unless Copia names a dump already; a failing task's message then
// names that copy. One step per line, counted before the task runs; a stop is honoured before
// each task.
void Executar(const QStringList &Tarefas, const QString &Destino, const TBDUsuario &Usuario,
              TPerguntas &Perguntas, TRelato &Relato, const TCopiaSeguranca &Copia = {});

} // namespace TAtualizacao
