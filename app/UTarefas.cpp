#include "UTarefas.h"

#include "UPassos.h"
#include "fArquivosBackup.h"
#include "fArquivosDownload.h"
#include "fArquivosUpload.h"
#include "fBackupsRestauro.h"
#include "fDestinoRestauro.h"
#include "fLoginBD.h"
#include "fLoginBDRestauro.h"
#include "fLoginBackup.h"
#include "fOpcoes.h"
#include "fProgressoAtualizacao.h"
#include "fProgressoBackup.h"
#include "fProgressoDownload.h"
#include "fProgressoRestauro.h"
#include "fTarefas.h"
#include "fTermino.h"
#include "fTerminoBackup.h"

void TarefasRegistrar()
{
    using C = std::vector<TfrmPassoClass>;
    const TfrmPassoClass LoginBD = TPassos::Classe<TfrmLoginBD>();
    const TfrmPassoClass LoginBackup = TPassos::Classe<TfrmLoginBackup>();
    const TfrmPassoClass Termino = TPassos::Classe<TfrmTermino>();
    const C Backup = {LoginBD, LoginBackup, TPassos::Classe<TfrmArquivosBackup>(),
                      TPassos::Classe<TfrmProgressoBackup>()};
    const C Atualizacao = {TPassos::Classe<TfrmTarefas>(),
                           TPassos::Classe<TfrmProgressoAtualizacao>()};

    // After a backup the final page offers to schedule it.
    const TfrmPassoClass TerminoBackup = TPassos::Classe<TfrmTerminoBackup>();

    C BackupAtualizacao = Backup;
    BackupAtualizacao.insert(BackupAtualizacao.end(), Atualizacao.begin(), Atualizacao.end());
    BackupAtualizacao.push_back(TerminoBackup);
    C SoBackup = Backup;
    SoBackup.push_back(TerminoBackup);
    // The update alone still needs the database login first.
    C SoAtualizacao = {LoginBD};
    SoAtualizacao.insert(SoAtualizacao.end(), Atualizacao.begin(), Atualizacao.end());
    SoAtualizacao.push_back(Termino);

    TPassos::OpcoesDefinir(TPassos::Classe<TfrmOpcoes>());
    TfrmOpcoes::TarefaDefinir(TTarefa::BackupAtualizacao, BackupAtualizacao);
    TfrmOpcoes::TarefaDefinir(TTarefa::Backup, SoBackup);
    TfrmOpcoes::TarefaDefinir(TTarefa::Atualizacao, SoAtualizacao);
    TfrmOpcoes::TarefaDefinir(TTarefa::ArquivosDownload,
                              {LoginBackup, TPassos::Classe<TfrmArquivosDownload>(),
                               TPassos::Classe<TfrmProgressoDownload>(), Termino});
    TfrmOpcoes::TarefaDefinir(TTarefa::Upload,
                              {LoginBackup, TPassos::Classe<TfrmArquivosUpload>(), Termino});
    TfrmOpcoes::TarefaDefinir(TTarefa::Restauracao,
                              {LoginBackup, TPassos::Classe<TfrmBackupsRestauro>(),
                               TPassos::Classe<TfrmLoginBDRestauro>(),
                               TPassos::Classe<TfrmDestinoRestauro>(),
                               TPassos::Classe<TfrmProgressoRestauro>(), Termino});
}
