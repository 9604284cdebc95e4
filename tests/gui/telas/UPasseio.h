#pragma once

#include "UPassos.h"

#include <QString>
#include <QWidget>

#include <functional>

class TfrmPasso;

// A walk through the wizard's pages as a person makes it, on a real display: each page and
// each box captured to "NN-tarefa-pagina.png" by ImageMagick's "import". A page or a box that
// does not come in time ends the walk with exit code 1.
namespace TPasseio {

void SaidaDefinir(const QString &Pasta);
// The task the next pictures belong to.
void TarefaDefinir(const QString &Tarefa);

// Captures the whole screen once the windows shown are drawn.
void Capturar(const QString &Pagina);

// Ends the walk, telling why.
[[noreturn]] void Falhar(const QString &Motivo);

// Waits up to Segundos for Condicao; fails the walk, naming Oque, when it does not come. A run
// page's work serves the GUI's events from inside: what must happen during it is done from a
// timer, not from here.
void Esperar(const std::function<bool()> &Condicao, int Segundos, const QString &Oque);

// The page of class T when the navigator has made it and it is on the screen; none otherwise.
template <class T> T *Visivel()
{
    try {
        T *Encontrada = TPassos::PassoObter<T>();
        return Encontrada && Encontrada->isVisible() ? Encontrada : nullptr;
    } catch (const EOrvaErro &) {
        return nullptr;
    }
}

// The page of class T once it is on the screen.
template <class T> T *Pagina(int Segundos = 60)
{
    Esperar([] { return Visivel<T>() != nullptr; }, Segundos,
            QString::fromLatin1(T::staticMetaObject.className()));
    return Visivel<T>();
}

// The next message box (or modal window with "Ok") to come is captured under Nome, then
// answered: Resposta is a button's IDYES/IDNO/IDOK, or 0 for its default button.
void CaixaEsperar(const QString &Nome, int Resposta = 0);
// Waits until every box announced came and was answered.
void CaixasEsperar(int Segundos = 60);

// Types Texto into the page's line edit or editable combo box, as the user would.
void Digitar(QWidget *Pagina, const char *Campo, const QString &Texto);
// Clicks the page's button (a widget's object name, or "Avancar").
void Clicar(QWidget *Pagina, const char *Botao);

} // namespace TPasseio
