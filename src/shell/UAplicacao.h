#pragma once

#include "UErro.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The application object and the program-wide state the pages share: the terminate request,
// the error handler and the path of the dump made by the backup run.
class TAplicacao : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAplicacao)

public:
    TAplicacao(int &argc, char **argv);

    // Safety net: whatever escapes a handler is given to the error handler, never to Qt.
    bool notify(QObject *Receptor, QEvent *Evento) override;

    static QString Titulo();

    // Runs an event loop that ends when the program is told to end: the main loop, and the loop
    // of the task choice page that hosts the wizard. Returns at once if that already happened.
    static void LacoExecutar();
    // Ends those loops once control is back in them; long steps see it at their next report.
    static void Terminar();
    static bool Terminado();
    static void TerminadoRedefinir();
    // Throws EOrvaCancelado once the user asked to end the program.
    static void CancelamentoVerificar();

    using TTratadorExcecao = std::function<void(const QString &Mensagem)>;
    static void ExcecaoTratadorDefinir(TTratadorExcecao Tratador);
    static void ExcecaoTratar(std::exception_ptr Excecao);

    // Runs a handler body; any exception goes to the error handler.
    template <class F> static void Proteger(F &&Corpo)
    {
        try {
            Corpo();
        } catch (...) {
            ExcecaoTratar(std::current_exception());
        }
    }

    static QString DumpNome();
    static void DumpNomeDefinir(const QString &Nome);
};
