#pragma once

#include "fPasso.h"

#include <QStringList>

#include <memory>

namespace Ui {
class TfrmArquivosBackup;
}

// Files and folders dragged from the desktop's file manager, packed with the dump.
class TfrmArquivosBackup final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmArquivosBackup)

public:
    explicit TfrmArquivosBackup(QWidget *Dono = nullptr);
    ~TfrmArquivosBackup() override;

    // Appends every listed full path, in list order, without clearing Arquivos.
    void ArquivosObter(QStringList &Arquivos) const;

private:
    void btnRemoverClick();

    std::unique_ptr<Ui::TfrmArquivosBackup> ui;
};
