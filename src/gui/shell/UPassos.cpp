#include "UPassos.h"

#include "UAplicacao.h"
#include "UJanelasEstado.h"
#include "fOpcoes.h"
#include "fPasso.h"

namespace {
TJanelasEstado &Estado()
{
    return TJanelasEstado::Instancia();
}
} // namespace

void TPassos::PassoIncluir(TfrmPassoClass Classe)
{
    Estado().Classes.push_back(std::move(Classe));
}

void TPassos::Avancar(QWidget *Form)
{
    if (Form)
        Form->hide();
    TJanelasEstado &E = Estado();
    if (E.PassoAtual >= int(E.Classes.size())) {
        TAplicacao::Terminar();
        return;
    }
    TfrmPasso *Novo = E.Classes[E.PassoAtual](E.FormPrincipal);
    // After a step back the slot already holds the earlier page; it stays alive, hidden.
    E.Passos.append(nullptr);
    E.Passos[E.PassoAtual] = Novo;
    Novo->show();
    ++E.PassoAtual;
}

void TPassos::PassoVoltar()
{
    --Estado().PassoAtual;
}

void TPassos::OpcoesMostrar(TfrmPasso *Origem)
{
    Q_UNUSED(Origem)
    auto *Opcoes = new TfrmOpcoes(Estado().FormPrincipal);
    Opcoes->setWindowModality(Qt::ApplicationModal);
    Opcoes->show();
    // The rest of the wizard runs inside this loop; it ends when the program is told to end.
    TAplicacao::LacoExecutar();
}

QWidget *TPassos::FormPrincipal()
{
    return Estado().FormPrincipal;
}

void TPassos::FormPrincipalDefinir(QWidget *Form)
{
    Estado().FormPrincipal = Form;
}

int TPassos::PassoAtual()
{
    return Estado().PassoAtual;
}

int TPassos::ClassesQuantidade()
{
    return int(Estado().Classes.size());
}

const QVector<QPointer<TfrmPasso>> &TPassos::Passos()
{
    return Estado().Passos;
}

void TPassos::Reiniciar()
{
    TJanelasEstado &E = Estado();
    E.Classes.clear();
    E.Passos.clear();
    E.PassoAtual = 0;
}
