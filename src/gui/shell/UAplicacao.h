#pragma once

#include "UErro.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The application object: the wizard's own event loops, the terminate request and the error
// handler that every page's work reports to.
class TAplicacao : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAplicacao)

public:
    TAplicacao(int &argc, char **argv);

    // Safety net: whatever escapes a handler is given to the error handler, never to Qt.
    bool notify(QObject *Receptor, QEvent *Evento) override;

    static QString Titulo();
    // One typeface everywhere, the Tahoma the pages are laid out for: pages, style sheets, item
    // views and message boxes.
    static void FonteDefinir();

    // Runs an event loop that ends when the program is told to end: the main loop, and the loop
    // of the task choice page that hosts the wizard. Returns at once if that already happened.
    static void LacoExecutar();
    // Asks every running step to stop and ends those loops once control is back in them.
    static void Terminar();

    using TTratadorExcecao = std::function<void(const QString &Mensagem)>;
    static void ExcecaoTratadorDefinir(TTratadorExcecao Tratador);
    static void ExcecaoTratar(std::exception_ptr Excecao);
    // The user-facing text of an error (explained when its cause is known); empty for a cancel,
    // which is not one.
    static QString ExcecaoMensagem(std::exception_ptr Excecao);

    // Runs a handler body; any exception goes to the error handler.
    template <class F> static void Proteger(F &&Corpo)
    {
        try {
            Corpo();
        } catch (...) {
            ExcecaoTratar(std::current_exception());
        }
    }
};
