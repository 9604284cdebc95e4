#pragma once

#include "fProgresso.h"

class QLabel;

// The update run: executes the task list page's list once this page is shown, and shows where
// the copy of the database made before it is.
class TfrmProgressoAtualizacao final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoAtualizacao)

public:
    explicit TfrmProgressoAtualizacao(QWidget *Dono = nullptr);
    ~TfrmProgressoAtualizacao() override;

    // The copy of the database the run falls back on, shown below the bar.
    void CopiaMostrar(const QString &Arquivo);
    QLabel *lblCopia() const { return flblCopia; }

protected:
    void Executar() override;
    // A database that refused the login is mended on its login page; anything else on the task
    // list (another package, an edited list).
    TfrmPasso *RepeticaoDestino(TCausa Causa) override;

private:
    QLabel *flblCopia;
};
