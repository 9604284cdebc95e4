#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What a caller may add to a plain run.
struct TExecOpcoes
{
    // Bytes written to the child's standard input, which is then closed.
    QByteArray Entrada;
    // When set, the child's standard input is read from this file instead of Entrada.
    QString EntradaArquivo;
    // With EntradaArquivo: the file is fed to the child by us, a block at a time, and this
    // receives the bytes the child has taken so far. It may throw (EOrvaCancelado) like
    // Andamento.
    std::function<void(qint64 Bytes)> EntradaAndamento;
    // Receives the merged output bytes as they arrive.
    std::function<void(const QByteArray &)> Saida;
    // Called every IntervaloMs while the child runs. It may throw (EOrvaCancelado): the child
    // is then killed and the exception leaves ExecuteAndWait once the child is gone.
    std::function<void()> Andamento;
    int IntervaloMs = 200;
    // A stop asked for (TEstado) kills the child and makes ExecuteAndWait throw EOrvaCancelado,
    // also when nothing else watches the run. False for a run that must not stop half-way (an
    // update's installer or SQL script: half run is worse than waited for): it runs to its end
    // and the caller stops before its next step.
    bool Interrompivel = true;
    // Unix: files the child creates are readable by the user only (umask 077).
    bool Privado = false;
};

struct TExecResultado
{
    // Standard output and error in arrival order, bounded: the first SaidaInicio bytes and the
    // last SaidaFim, with a marker naming how much was left out between them. The whole output
    // reaches TExecOpcoes::Saida.
    QString Saida;
    static constexpr int SaidaInicio = 1024;
    static constexpr int SaidaFim = 512;
    int CodigoSaida = 0;  // exit status
    bool Terminou = true; // false when the child crashed or was killed
    bool Sucesso() const { return Terminou && CodigoSaida == 0; }
    // How Programa ended when it failed ("... terminou com o código de saída 2"); empty when it
    // succeeded.
    QString FimMensagem(const QString &Programa) const;
    // Why the run failed for the tools whose every printed line is a failure (the MySQL
    // clients): what the program printed, else how it ended; empty when it succeeded silently.
    QString FalhaMensagem(const QString &Programa) const;
};

class TExecUtils final
{
public:
    TExecUtils() = delete;

    // The first of Nomes found in Pastas, in order, then on PATH unless not ComPath (".exe"
    // added on Windows); empty when there is none. The one place where the programs we drive
    // are looked for.
    static QString ProgramaLocalizar(const QStringList &Nomes, const QStringList &Pastas = {},
                                     bool ComPath = true);

    // Full path of a new, empty, uniquely named file ("~ORV....tmp") in Pasta (this run's
    // private folder, PastaExecucao, when empty), mode 0600. Empty when no file could be made.
    static QString ArquivoTemporarioNome(const QString &Pasta = QString());

    // The user's private folder (mode 0700) for dumps, archives and what the runs make; made
    // when missing. Raises EOrvaErro when it cannot be made.
    static QString PastaPrivada();
    // This run's own private folder (mode 0700, in "execucoes" beside PastaPrivada, on its
    // disk), for every temporary file it makes (option files, partial dumps, 7-Zip's work
    // folders). It is held by a lock file beside it for the
    // life of the process and removed at its normal end; ExecucoesAbandonadasRemover removes
    // those of runs that died. Raises EOrvaErro when it cannot be made.
    static QString PastaExecucao();
    // Where to make what will be renamed into the folder Destino: PastaExecucao when it is on
    // the same disk (a rename then works and a dead run leaves nothing outside the private
    // folder), else Destino itself.
    static QString PastaTrabalho(const QString &Destino);
    // Removes the folders of runs whose process is gone (their lock is free), never those of a
    // run still going, here or in another instance. Called at every start.
    static void ExecucoesAbandonadasRemover();
    // Removes Pasta and everything under it, links not followed. On Unix by the names' bytes,
    // so a name from an archive that is not valid text (which Qt's walk skips) goes too; a
    // folder without rights for its owner is opened first. False when something stayed.
    static bool PastaApagar(const QString &Pasta);
    // Removes the "~ORV*.tmp" files of runs that ended without cleaning up (a crash, a killed
    // process) from Pastas: those nobody wrote to for a while, so a run going on is left alone.
    static void TemporariosAbandonadosRemover(const QStringList &Pastas);

    // Runs Programa with Argumentos (no command interpreter) in the folder Work and waits for
    // it with the GUI's events served. The child dies with us, even when we are killed (Linux:
    // a parent-death signal; Windows: a job object that kills on close), and a stop kills its
    // own children too (its process group). Raises EOrvaErro when the program cannot be started,
    // and EOrvaCancelado once a stop was asked for, the child killed first (see Interrompivel).
    static TExecResultado ExecuteAndWait(const QString &Programa, const QStringList &Argumentos,
                                         const QString &Work, bool Mostrar,
                                         const TExecOpcoes &Opcoes = {});
};
