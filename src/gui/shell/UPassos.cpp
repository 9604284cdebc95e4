#include "UPassos.h"

#include "UAplicacao.h"
#include "UEstado.h"
#include "fOpcoes.h"
#include "fPasso.h"

std::vector<TfrmPassoClass> TPassos::fClasses;
QVector<QPointer<TfrmPasso>> TPassos::fPassos;
int TPassos::fPassoAtual = 0;
QPointer<QWidget> TPassos::fFormPrincipal;

void TPassos::PassoIncluir(TfrmPassoClass Classe)
{
    fClasses.push_back(std::move(Classe));
}

void TPassos::Avancar(QWidget *Form)
{
    if (Form)
        Form->hide();
    if (fPassoAtual >= int(fClasses.size())) {
        TAplicacao::Terminar();
        return;
    }
    TfrmPasso *Novo = fClasses[fPassoAtual](fFormPrincipal);
    // After a step back the slot already holds the earlier page; it stays alive, hidden.
    fPassos.append(nullptr);
    fPassos[fPassoAtual] = Novo;
    Novo->show();
    ++fPassoAtual;
}

void TPassos::PassoVoltar()
{
    --fPassoAtual;
}

void TPassos::OpcoesMostrar(TfrmPasso *Origem)
{
    Q_UNUSED(Origem)
    auto *Opcoes = new TfrmOpcoes(fFormPrincipal);
    Opcoes->setWindowModality(Qt::ApplicationModal);
    Opcoes->show();
    // The rest of the wizard runs inside this loop; it ends when the program is told to end.
    TAplicacao::LacoExecutar();
}

QWidget *TPassos::FormPrincipal()
{
    return fFormPrincipal;
}

void TPassos::FormPrincipalDefinir(QWidget *Form)
{
    fFormPrincipal = Form;
}

namespace {
const bool gRedefinicao = (TEstado::RedefinicaoIncluir(&TPassos::Reiniciar), true);
}

void TPassos::Reiniciar()
{
    fClasses.clear();
    fPassos.clear();
    fPassoAtual = 0;
}
