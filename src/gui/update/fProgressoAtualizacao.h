#pragma once

#include "fProgresso.h"

// The update run: executes the task list page's list once this page is shown.
class TfrmProgressoAtualizacao final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoAtualizacao)

public:
    explicit TfrmProgressoAtualizacao(QWidget *Dono = nullptr);
    ~TfrmProgressoAtualizacao() override;

protected:
    void Executar() override;
};
