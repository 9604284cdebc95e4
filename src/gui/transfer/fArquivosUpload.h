#pragma once

#include "fPasso.h"

#include <memory>

namespace Ui {
class TfrmArquivosUpload;
}

// The upload page: files dropped on it are packed into "temp.7z" and sent, proven by their
// SHA-512, to the "temp/" folder of the base directory on the backup server.
class TfrmArquivosUpload final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmArquivosUpload)

public:
    static constexpr int LarguraPagina = 793;
    static constexpr int AlturaPagina = 551;

    explicit TfrmArquivosUpload(QWidget *Dono = nullptr);
    ~TfrmArquivosUpload() override;

    // Full local paths of the listed files, in drop order.
    QStringList Arquivos() const;

private:
    void edtBasePropertiesChange();
    void btnEnviarClick();
    void SituacaoMostrar(const QString &Texto);

    std::unique_ptr<Ui::TfrmArquivosUpload> ui;
};
