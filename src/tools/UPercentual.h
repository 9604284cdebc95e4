#pragma once

#include "U7Zip.h"
#include "URelato.h"

#include <QString>

// A packing or unpacking step's percent on its status line ("Texto — 35%") and bar, told only
// when it changes; each report may stop the work (EOrvaCancelado).
class TPercentual final : public T7ZipProgress
{
public:
    TPercentual(TRelato &Relato, const QString &Texto) : fRelato(Relato), fTexto(Texto) {}
    void Progress(qint64 Value, qint64 MaxValue) override;

private:
    TRelato &fRelato;
    QString fTexto;
    int fUltimo = -1;
};
