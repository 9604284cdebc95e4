#include "UPassos.h"

#include "UAplicacao.h"
#include "UJanelasEstado.h"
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
    // Walking again the steps after a "Tentar novamente": their pages keep what the user entered.
    if (E.Revisitando && E.PassoAtual < E.Passos.size()) {
        TfrmPasso *Existente = E.Passos.at(E.PassoAtual);
        if (Existente && Existente->Reutilizavel()) {
            ++E.PassoAtual;
            Existente->show();
            return;
        }
    }
    E.Revisitando = false;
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
    Estado().Revisitando = false;
}

void TPassos::Voltar(QWidget *Atual, TfrmPasso *Destino)
{
    TJanelasEstado &E = Estado();
    const qsizetype Indice = Destino ? E.Passos.indexOf(Destino) : -1;
    if (Indice < 0)
        throw EOrvaErro(QStringLiteral("Passo não encontrado para obtenção de dados"));
    if (Atual)
        Atual->hide();
    E.PassoAtual = int(Indice) + 1;
    E.Revisitando = true;
    Destino->show();
}

void TPassos::OpcoesMostrar(TfrmPasso *Origem)
{
    Q_UNUSED(Origem)
    if (!Estado().Opcoes)
        throw EOrvaErro(QStringLiteral("Página de escolha da tarefa não registrada"));
    TfrmPasso *Opcoes = Estado().Opcoes(Estado().FormPrincipal);
    Opcoes->setWindowModality(Qt::ApplicationModal);
    Opcoes->show();
    // The rest of the wizard runs inside this loop; it ends when the program is told to end.
    TAplicacao::LacoExecutar();
}

void TPassos::OpcoesDefinir(TfrmPassoClass Classe)
{
    Estado().Opcoes = std::move(Classe);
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
    E.Revisitando = false;
}
