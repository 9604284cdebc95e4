/*
 * Keeps one process-wide state object; the first call to Instancia also registers a reset that
 * empties the navigator and loops but keeps the configuration and seams.
 */
#include "UJanelasEstado.h"

#include "UEstado.h"

TJanelasEstado &TJanelasEstado::Instancia()
{
    static TJanelasEstado Estado;
    static const bool Registrado = [] {
        TEstado::RedefinicaoIncluir([] {
            Estado.Classes.clear();
            Estado.Passos.clear();
            Estado.PassoAtual = 0;
            Estado.Revisitando = false;
            Estado.Lacos.clear();
        });
        return true;
    }();
    Q_UNUSED(Registrado);
    return Estado;
}
