#pragma once

#include "fTermino.h"

#include <memory>

class QLabel;

namespace Ui {
class TfrmTerminoBackup;
}

// The final page of the backup tasks: "Agendar este backup" saves the logins (the passwords in
// the system's credential store) and registers the daily run without the wizard.
class TfrmTerminoBackup final : public TfrmTermino
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTerminoBackup)

public:
    explicit TfrmTerminoBackup(QWidget *Dono = nullptr);
    ~TfrmTerminoBackup() override;

protected:
    // Shows what the person must know of the run's encryption: a new recovery code, warnings.
    void Executar() override;

private:
    void btnAgendarClick();
    // The settings file the schedule runs with: the program's own, or the user's copy of it
    // where the program's cannot be written (Texto then says so).
    static QString Destino(QStringList &Texto);

    QWidget *fPainel;
    QLabel *fCifra; // over the schedule's explanation while it has something to say
    std::unique_ptr<Ui::TfrmTerminoBackup> ui;
};
