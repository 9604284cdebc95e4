#pragma once

#include "UHistorico.h"
#include "UTrabalhoBackup.h"

// A backup run as the program keeps it, from the wizard or without it: one run per database at
// a time (a lock in the user's data folder), the job, and one line of history whatever the
// outcome.
class TExecucaoBackup final
{
public:
    TExecucaoBackup(TPerguntas &Perguntas, TRelato &Relato);
    TExecucaoBackup(const TExecucaoBackup &) = delete;
    TExecucaoBackup &operator=(const TExecucaoBackup &) = delete;

    // Scheduled runs number their tries in the history; 0 (the default): not scheduled.
    void TentativaDefinir(int Tentativa) { fTentativa = Tentativa; }
    // Raises as the job does; also when another run holds the database's lock.
    void Executar(const TBDUsuario &BD, const TBackupUsuario &Servidor, const QStringList &Extras);

    const TTrabalhoBackup &Trabalho() const { return fTrabalho; }
    // The history line of the last Executar.
    const TRegistroBackup &Registro() const { return fRegistro; }
    // Why the history line could not be written; the run's outcome stands.
    const QString &HistoricoErro() const { return fHistoricoErro; }

    // The lock file of a database (by host, port and name).
    static QString TravaArquivo(const TBDUsuario &BD);

private:
    void Registrar(const char *Resultado, const QString &Mensagem);
    // A line of its own for a server of the list passed over by this run.
    void ServidorRegistrar(const TServidorFalha &Falha, const QDateTime &Inicio);
    void Trabalhar(const TBDUsuario &BD, const TBackupUsuario &Servidor, const QStringList &Extras);

    TTrabalhoBackup fTrabalho;
    TRegistroBackup fRegistro;
    QString fHistoricoErro;
    int fTentativa = 0;
    int fServidores = 0; // how many servers the list of this run names
};
