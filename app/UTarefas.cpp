#include "UTarefas.h"

#include "UPassos.h"
#include "fOpcoes.h"
#include "fTermino.h"

// Pages join the table as their folders are built.
#if __has_include("fLoginBD.h")
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"
#include "fProgressoBackup.h"
#define ORVA_BACKUP 1
#endif
#if __has_include("fTarefas.h")
#include "fProgressoAtualizacao.h"
#include "fTarefas.h"
#define ORVA_UPDATE 1
#endif
#if __has_include("fArquivosDownload.h")
#include "fArquivosDownload.h"
#include "fArquivosUpload.h"
#include "fProgressoDownload.h"
#define ORVA_TRANSFER 1
#endif

void TarefasRegistrar()
{
    using C = std::vector<TfrmPassoClass>;
    const TfrmPassoClass Termino = TPassos::Classe<TfrmTermino>();
    C Backup, Atualizacao, Download, Upload;
#ifdef ORVA_BACKUP
    Backup = {TPassos::Classe<TfrmLoginBD>(), TPassos::Classe<TfrmLoginBackup>(),
              TPassos::Classe<TfrmArquivosBackup>(), TPassos::Classe<TfrmProgressoBackup>()};
#endif
#ifdef ORVA_UPDATE
    Atualizacao = {TPassos::Classe<TfrmTarefas>(), TPassos::Classe<TfrmProgressoAtualizacao>()};
#endif
#ifdef ORVA_TRANSFER
    Download = {TPassos::Classe<TfrmLoginBackup>(), TPassos::Classe<TfrmArquivosDownload>(),
                TPassos::Classe<TfrmProgressoDownload>()};
    Upload = {TPassos::Classe<TfrmLoginBackup>(), TPassos::Classe<TfrmArquivosUpload>()};
#endif

    C BackupAtualizacao = Backup;
    BackupAtualizacao.insert(BackupAtualizacao.end(), Atualizacao.begin(), Atualizacao.end());
#ifdef ORVA_BACKUP
    // The update alone still needs the database login first.
    if (!Atualizacao.empty())
        Atualizacao.insert(Atualizacao.begin(), TPassos::Classe<TfrmLoginBD>());
#endif
    for (C *Sequencia : {&BackupAtualizacao, &Backup, &Atualizacao, &Download, &Upload})
        Sequencia->push_back(Termino);

    TfrmOpcoes::TarefaDefinir(TTarefa::BackupAtualizacao, BackupAtualizacao);
    TfrmOpcoes::TarefaDefinir(TTarefa::Backup, Backup);
    TfrmOpcoes::TarefaDefinir(TTarefa::Atualizacao, Atualizacao);
    TfrmOpcoes::TarefaDefinir(TTarefa::ArquivosDownload, Download);
    TfrmOpcoes::TarefaDefinir(TTarefa::Upload, Upload);
}
