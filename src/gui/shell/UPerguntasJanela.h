#pragma once

#include "UPerguntas.h"

#include <QPointer>
#include <QWidget>

// The wizard's answers to a job's questions: a message box for an unknown server key, the text
// viewer for a file to show (owned by Dono), a warning box whose default is "Não" for a risk,
// a line to type for a backup's recovery code.
class TPerguntasJanela final : public TPerguntas
{
public:
    explicit TPerguntasJanela(QWidget *Dono) : fDono(Dono) {}

    bool ChaveHostConfiar(const TChaveHost &Chave) override;
    void ArquivoMostrar(const QString &Arquivo) override;
    bool Confirmar(const QString &Texto) override;
    QString CodigoPedir(const QString &Texto) override;

private:
    QPointer<QWidget> fDono;
};
