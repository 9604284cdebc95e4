/*
 * Discards every text and number, but each progress call, including those of the copies it starts,
 * still checks for a requested stop. A job run where nothing is shown can therefore be halted at
 * the same points as one that is shown.
 */
#include "URelato.h"

#include "UEstado.h"

namespace {
class TTransferenciaNula final : public TTransferenciaRelato
{
public:
    void Andamento(qint64, qint64) override { TEstado::CancelamentoVerificar(); }
    // This step does not check for a stop.
    void Conferindo() override {}
};
} // namespace

void TRelatoNulo::Etapa(const QString &)
{
    TEstado::CancelamentoVerificar();
}

void TRelatoNulo::Situacao(const QString &)
{
    TEstado::CancelamentoVerificar();
}

void TRelatoNulo::Andamento(qint64, qint64)
{
    TEstado::CancelamentoVerificar();
}

std::unique_ptr<TTransferenciaRelato> TRelatoNulo::TransferenciaIniciar(const QString &,
                                                                        const QString &)
{
    // Each copy gets its own object, owned by the caller.
    return std::make_unique<TTransferenciaNula>();
}
