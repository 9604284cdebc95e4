#pragma once

#include "UPerguntas.h"

// The answers of a run without anybody at the keyboard: nothing is shown and nothing is waited
// for. An unknown server key is refused with the way to trust it; a risk is declined.
class TPerguntasAutomaticas final : public TPerguntas
{
public:
    // Raises EOrvaErro naming the key and how to pin it (ServidorBackupChave).
    bool ChaveHostConfiar(const TChaveHost &Chave) override;
    void ArquivoMostrar(const QString &Arquivo) override;
    bool Confirmar(const QString &Texto) override;
};
