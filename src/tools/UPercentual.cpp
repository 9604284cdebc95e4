/*
 * Reports a packing step's progress as a whole percent, checking for a stop on every call.
 */
#include "UPercentual.h"

#include "UEstado.h"

void TPercentual::Progress(qint64 Value, qint64 MaxValue)
{
    TEstado::CancelamentoVerificar();
    // Clamped to 0–100; 350 of 1000 gives 35.
    const int Percentual =
        MaxValue > 0 ? int(qBound(qint64(0), Value * 100 / MaxValue, qint64(100))) : 0;
    if (Percentual == fUltimo)
        return;
    fUltimo = Percentual;
    fRelato.Situacao(QStringLiteral("%1 — %2%").arg(fTexto).arg(Percentual));
    fRelato.Andamento(Percentual, 100);
}
