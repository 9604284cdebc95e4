#include "UTrabalhoBackup.h"

#include "UServidores.h"

// The send step over the list of backup servers: the first one that logs in, takes the copy and
// proves it holds the backup; the others are passed over, each said in the history and the
// warnings.

void TTrabalhoBackup::ServidoresEnviar(TBackup &Backup, const TBackupUsuario &Servidor,
                                       TEnvioSimultaneo *Simultaneo)
{
    fServidor.clear();
    fServidorAvisos.clear();
    fRelato.Etapa(QStringLiteral("Fazendo login na nuvem"));
    bool Enviando = false;
    // Its connection, once the whole archive went, serves the first server's login.
    if (Simultaneo)
        Simultaneo->Concluir(fRelato, Backup, [&] {
            fRelato.Etapa(QStringLiteral("Enviando o backup para a nuvem"));
            Enviando = true;
        });
    Backup.Login(
        Servidor,
        [&] {
            if (!Enviando)
                fRelato.Etapa(QStringLiteral("Enviando o backup para a nuvem"));
            Enviando = true;
            Enviar(Backup);
        },
        fServidorFalhou);
    fServidor = Backup.Servidor();
    ServidorAvisar(Backup.Falhas());
}

void TTrabalhoBackup::ServidorAvisar(const QList<TServidorFalha> &Falhas)
{
    for (const TServidorFalha &Falha : Falhas)
        if (Falha.Recusado())
            fServidorAvisos << QStringLiteral("ATENÇÃO: o servidor %1 foi RECUSADO POR SEGURANÇA "
                                              "e não recebeu o backup, que foi enviado para o "
                                              "servidor %2. %3 Avise o suporte da Orva Sistemas.")
                                   .arg(Falha.Servidor, fServidor, Falha.Mensagem);
    for (const TServidorFalha &Falha : Falhas)
        if (!Falha.Recusado())
            fServidorAvisos << QStringLiteral("O servidor %1 não pôde ser usado (%2); o backup "
                                              "foi enviado para o servidor %3.")
                                   .arg(Falha.Servidor, Falha.Mensagem, fServidor);
}
