#pragma once

#include "UAssinatura.h"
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

// What opening a package gives: the package, the version found, the tasks that apply, who
// signed it, and the list its files were checked against. Nothing of it stays unpacked: the run
// unpacks the package again, into a folder of its own, and holds it to this list.
struct TPacoteAberto
{
    QString Arquivo; // the package file
    QString Versao;
    QStringList Tarefas;
    QString Assinante; // the trusted key's name; empty: unsigned, opened on the user's word
    QByteArray Lista;  // the signed list; for an unsigned package, the list of what it held
};

// Unpacks the package Arquivo into Destino (a new folder, made here) and checks it: the
// signature against Chaves, every file of the tree against the list, and the archive's own
// listing against the tree, name by name. Raises EOrvaErro, the package refused, on any
// difference; an unsigned package is no error here.
TAssinatura::TVerificacao Desempacotar(const QString &Arquivo, const QString &Destino,
                                       const QList<TAssinatura::TChave> &Chaves);

// Version query first (nothing is unpacked before it), then a new private folder, the
// package's signature against the trusted keys, the manifest and the tasks for that version. A
// badly signed package is refused; an unsigned one is opened only when Perguntas confirms the
// risk (never with "ExigirAssinatura=Sim"). The folder goes before this returns, whatever the
// outcome. Returns nothing when the user declined. Raises on any failure; Parcial then holds
// the tasks accepted before the manifest line that failed.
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

// Runs every line of Tarefas, in order, from the opened Pacote: executables are awaited, scripts
// fed to the MySQL client, ".config" files shown through Perguntas. The package is unpacked
// again into a new private folder and must hold exactly the list it opened with; no task runs
// when it does not or a line leaves the package folder. Before the first task of a list with
// scripts the database is dumped (as the backup does) unless Copia names a dump already; a
// failing task's message then names that copy. Then, right before the tasks, the whole folder
// is checked against the list again, and each task's file once more just before it runs. One
// step per line, counted before the task runs; a stop is honoured before each task. The folder
// goes on every end.
void Executar(const TPacoteAberto &Pacote, const QStringList &Tarefas, const TBDUsuario &Usuario,
              TPerguntas &Perguntas, TRelato &Relato, const TCopiaSeguranca &Copia = {});

} // namespace TAtualizacao
