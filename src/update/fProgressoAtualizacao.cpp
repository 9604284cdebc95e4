#include "fProgressoAtualizacao.h"

#include "UPassos.h"
#include "fLoginBD.h"
#include "fTarefas.h"

#include <QPushButton>

TfrmProgressoAtualizacao::TfrmProgressoAtualizacao(QWidget *Dono) : TfrmProgresso(Dono)
{
    PassoGeral(QStringLiteral("Atualizando o banco de dados"));
}

TfrmProgressoAtualizacao::~TfrmProgressoAtualizacao() = default;

void TfrmProgressoAtualizacao::Executar()
{
    if (fExecutado)
        return;
    fExecutado = true;
    // "Avançar" waits for the end of the run, whatever the counter says; a failed run leaves it
    // off.
    AvancarReter(true);
    TfrmLoginBD *Login = TPassos::PassoObter<TfrmLoginBD>();
    TfrmTarefas *Tarefas = TPassos::PassoObter<TfrmTarefas>();
    Tarefas->Atualizar(Login->BDUsuario(), this);
    Finalizar(QStringLiteral("As atualizações foram executadas com sucesso!"));
    btnAvancar->setEnabled(true);
}
