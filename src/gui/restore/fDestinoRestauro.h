#pragma once

#include "fPasso.h"

#include <memory>

namespace Ui {
class TfrmDestinoRestauro;
}

// Where the chosen backup goes: a new database (default "restaurado_<empresa>_<data>", which
// the user may change), or, after a second confirmation that defaults to "Não", the database it
// was made of, first copied locally for safety.
class TfrmDestinoRestauro final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDestinoRestauro)

public:
    explicit TfrmDestinoRestauro(QWidget *Dono = nullptr);
    ~TfrmDestinoRestauro() override;

    QString Destino() const;
    bool Substituir() const;

protected:
    void showEvent(QShowEvent *Evento) override;
    void btnAvancarClick() override;

private:
    void Atualizar();
    void BackupMostrar(const QString &Nome);
    void FalhaMostrar(const QString &Texto);

    std::unique_ptr<Ui::TfrmDestinoRestauro> ui;
    QString fBackup; // the backup the page was last shown for
    QString fPadrao; // the default name offered for it
};
