#include "UTrabalhoBackup.h"

#include "UEstado.h"
#include "UServidores.h"

// The send step over the list of backup servers: the first one that logs in, takes the copy and
// proves it holds the backup; the others are passed over, each said in the history and the
// warnings.

void TTrabalhoBackup::ServidoresEnviar(TBackup &Backup, const TBackupUsuario &Servidor)
{
    const QList<TServidorAlvo> Alvos = TBackup::Servidores(Servidor);
    fServidor.clear();
    fServidorFalhas.clear();
    fServidorAvisos.clear();
    fRelato.Etapa(QStringLiteral("Fazendo login na nuvem"));
    bool Enviando = false;
    for (const TServidorAlvo &Alvo : Alvos) {
        const QDateTime Inicio = QDateTime::currentDateTime();
        try {
            Backup.Login(Servidor, Alvo);
            if (!Enviando)
                fRelato.Etapa(QStringLiteral("Enviando o backup para a nuvem"));
            Enviando = true;
            Enviar(Backup);
            fServidor = Alvo.Nome;
            ServidorAvisar();
            return;
        } catch (const EOrvaErro &Erro) {
            // One server fails the run with its own words, as it always did.
            if (Alvos.size() == 1)
                throw;
            // A stop is no reason to try the next server.
            TEstado::CancelamentoVerificar();
            fServidorFalhas << TServidores::Falha(Alvo.Nome, Erro);
            if (fServidorFalhou)
                fServidorFalhou(fServidorFalhas.last(), Inicio);
            fRelato.Situacao(QStringLiteral("O servidor %1 não recebeu o backup; tentando o "
                                            "próximo da lista")
                                 .arg(Alvo.Nome));
        }
    }
    throw TServidores::FalhasErro(fServidorFalhas);
}

void TTrabalhoBackup::ServidorAvisar()
{
    for (const TServidorFalha &Falha : std::as_const(fServidorFalhas))
        if (Falha.Recusado())
            fServidorAvisos << QStringLiteral("ATENÇÃO: o servidor %1 foi RECUSADO POR SEGURANÇA "
                                              "e não recebeu o backup, que foi enviado para o "
                                              "servidor %2. %3 Avise o suporte da Orva Sistemas.")
                                   .arg(Falha.Servidor, fServidor, Falha.Mensagem);
    for (const TServidorFalha &Falha : std::as_const(fServidorFalhas))
        if (!Falha.Recusado())
            fServidorAvisos << QStringLiteral("O servidor %1 não pôde ser usado (%2); o backup "
                                              "foi enviado para o servidor %3.")
                                   .arg(Falha.Servidor, Falha.Mensagem, fServidor);
}
