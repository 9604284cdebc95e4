#pragma once

#include "fPasso.h"

namespace Ui {
class TfrmInicio;
}

// The welcome page: the main form, the program's version, the last proven backup, and the error
// handler.
class TfrmInicio final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmInicio)

public:
    explicit TfrmInicio(QWidget *Dono = nullptr);
    ~TfrmInicio() override;

    // Shows the error and, once the backup has made a dump, offers to show it.
    static void ApplicationEventsException(const QString &Mensagem);

    static QString Versao();

protected:
    void btnAvancarClick() override;

private:
    void UltimoBackupMostrar();

    std::unique_ptr<Ui::TfrmInicio> ui;
};
