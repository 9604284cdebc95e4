#include "UTarefas.h"

#include "UPassos.h"
#include "fOpcoes.h"
#include "fTermino.h"

void TarefasRegistrar()
{
    const TfrmPassoClass Termino = TPassos::Classe<TfrmTermino>();

    TfrmOpcoes::TarefaDefinir(TTarefa::BackupAtualizacao, {Termino});
    TfrmOpcoes::TarefaDefinir(TTarefa::Backup, {Termino});
    TfrmOpcoes::TarefaDefinir(TTarefa::Atualizacao, {Termino});
    TfrmOpcoes::TarefaDefinir(TTarefa::ArquivosDownload, {Termino});
    TfrmOpcoes::TarefaDefinir(TTarefa::Upload, {Termino});
}
