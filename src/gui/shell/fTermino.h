#pragma once

#include "fPasso.h"

namespace Ui {
class TfrmTermino;
}

// The final page: "Finalizar" advances past the last step, which ends the program. A task may
// add to it (the backup's offers to schedule itself) and names itself in its title.
class TfrmTermino : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTermino)

public:
    explicit TfrmTermino(QWidget *Dono = nullptr);
    ~TfrmTermino() override;

    // The title names the task that ran; the update tasks keep the page's own.
    void TituloDefinir(const QString &Titulo);
    QString Titulo() const;

private:
    std::unique_ptr<Ui::TfrmTermino> ui;
};
