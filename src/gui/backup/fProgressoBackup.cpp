#include "fProgressoBackup.h"

#include "UEstado.h"
#include "UExecucaoBackup.h"
#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"

TfrmProgressoBackup::TfrmProgressoBackup(QWidget *Dono) : TfrmProgresso(Dono)
{
    FormCreate();
}

TfrmProgressoBackup::~TfrmProgressoBackup() = default;

void TfrmProgressoBackup::FormCreate()
{
    NumeroPassos(TTrabalhoBackup::EtapasQuantidade);
    PassoGeral(QStringLiteral("Realizando o backup do banco de dados"));
}

QString TfrmProgressoBackup::DumpNome() const
{
    return TEstado::DumpNome();
}

void TfrmProgressoBackup::Executar()
{
    ExecutarUmaVez(QStringLiteral("O backup foi enviado com sucesso"), [this] {
        const TBDUsuario BD = TPassos::PassoObter<TfrmLoginBD>()->BDUsuario();
        const TBackupUsuario Servidor = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
        QStringList Extras;
        TPassos::PassoObter<TfrmArquivosBackup>()->ArquivosObter(Extras);

        TPerguntasJanela Perguntas(TPassos::FormPrincipal());
        TRelatoPagina Relato(*this);
        TExecucaoBackup(Perguntas, Relato).Executar(BD, Servidor, Extras);
    });
}
