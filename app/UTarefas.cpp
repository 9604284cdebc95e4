/*
 * Builds the wizard's tasks. Each task is a list of page factories, and TfrmOpcoes walks through a
 * task's list in order once that task is chosen. Termino wraps a final page class in a factory
 * that sets its title. TarefasRegistrar puts together the shared login pages and the backup and
 * update sequences, then registers the options page and each task's list.
 */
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

namespace {

// A final page whose title names the task that ran.
template <class T> TfrmPassoClass Termino(const QString &Titulo)
{
    // The title is captured by value, so the factory still works after Titulo has gone out of
    // scope.
    return [Titulo](QWidget *Dono) -> TfrmPasso * {
        auto *Pagina = new T(Dono);
        Pagina->TituloDefinir(Titulo);
        return Pagina;
    };
}

} // namespace

void TarefasRegistrar()
{
    using C = std::vector<TfrmPassoClass>;
    const TfrmPassoClass LoginBD = TPassos::Classe<TfrmLoginBD>();
    const TfrmPassoClass LoginBackup = TPassos::Classe<TfrmLoginBackup>();
    const C Backup = {LoginBD, LoginBackup, TPassos::Classe<TfrmArquivosBackup>(),
                      TPassos::Classe<TfrmProgressoBackup>()};
    const C Atualizacao = {TPassos::Classe<TfrmTarefas>(),
                           TPassos::Classe<TfrmProgressoAtualizacao>()};

    // After a backup the final page offers to schedule it; with an update it ends on the
    // update's own title.
    C BackupAtualizacao = Backup;
    // The combined task runs the whole backup first and then the update pages: database login,
    // server login, backup files, backup progress, task list, update progress.
    BackupAtualizacao.insert(BackupAtualizacao.end(), Atualizacao.begin(), Atualizacao.end());
    // No title is set here, so this final page keeps its own default title.
    BackupAtualizacao.push_back(TPassos::Classe<TfrmTerminoBackup>());
    C SoBackup = Backup;
    SoBackup.push_back(
        Termino<TfrmTerminoBackup>(QStringLiteral("O backup foi realizado com sucesso!")));
    // The update alone still needs the database login first.
    C SoAtualizacao = {LoginBD};
    SoAtualizacao.insert(SoAtualizacao.end(), Atualizacao.begin(), Atualizacao.end());
    SoAtualizacao.push_back(TPassos::Classe<TfrmTermino>());

    // The options page is registered before the task tables it serves are filled in.
    TPassos::OpcoesDefinir(TPassos::Classe<TfrmOpcoes>());
    TfrmOpcoes::TarefaDefinir(TTarefa::BackupAtualizacao, BackupAtualizacao);
    TfrmOpcoes::TarefaDefinir(TTarefa::Backup, SoBackup);
    TfrmOpcoes::TarefaDefinir(TTarefa::Atualizacao, SoAtualizacao);
    TfrmOpcoes::TarefaDefinir(
        TTarefa::ArquivosDownload,
        {LoginBackup, TPassos::Classe<TfrmArquivosDownload>(),
         TPassos::Classe<TfrmProgressoDownload>(),
         Termino<TfrmTermino>(QStringLiteral("O download foi realizado com sucesso!"))});
    TfrmOpcoes::TarefaDefinir(
        TTarefa::Upload,
        {LoginBackup, TPassos::Classe<TfrmArquivosUpload>(),
         Termino<TfrmTermino>(QStringLiteral("O upload foi realizado com sucesso!"))});
    // The server login comes first here, because the backup has to be chosen before the database
    // login and the destination of the restore.
    TfrmOpcoes::TarefaDefinir(
        TTarefa::Restauracao,
        {LoginBackup, TPassos::Classe<TfrmBackupsRestauro>(),
         TPassos::Classe<TfrmLoginBDRestauro>(), TPassos::Classe<TfrmDestinoRestauro>(),
         TPassos::Classe<TfrmProgressoRestauro>(),
         Termino<TfrmTermino>(QStringLiteral("A restauração foi realizada com sucesso!"))});
}
