#include "fProgressoAtualizacao.h"

#include "UPassos.h"
#include "fLoginBD.h"
#include "fTarefas.h"

TfrmProgressoAtualizacao::TfrmProgressoAtualizacao(QWidget *Dono) : TfrmProgresso(Dono)
{
    PassoGeral(QStringLiteral("Atualizando o banco de dados"));
}

TfrmProgressoAtualizacao::~TfrmProgressoAtualizacao() = default;

void TfrmProgressoAtualizacao::Executar()
{
    ExecutarUmaVez(QStringLiteral("As atualizações foram executadas com sucesso!"), [this] {
        TfrmLoginBD *Login = TPassos::PassoObter<TfrmLoginBD>();
        TfrmTarefas *Tarefas = TPassos::PassoObter<TfrmTarefas>();
        Tarefas->Atualizar(Login->BDUsuario(), this);
    });
}
