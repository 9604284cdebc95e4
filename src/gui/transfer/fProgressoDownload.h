#pragma once

#include "fProgresso.h"

// The download run: logs in, makes the destination folder, fetches each ticked file and
// unpacks the ".7z" ones beside themselves. After a failure "Avançar" leads back to the browser.
class TfrmProgressoDownload final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoDownload)

public:
    explicit TfrmProgressoDownload(QWidget *Dono = nullptr);
    ~TfrmProgressoDownload() override;

    bool DownloadErro() const { return fDownloadErro; }

protected:
    void Executar() override;
    void btnAvancarClick() override;
    // A failed download is said on the page and leads back to the browser; no error box.
    void FalhaTratar(const QString &Motivo, std::exception_ptr Erro) override;
    // A login that failed is mended on the login page; anything else from the browser.
    TfrmPasso *RepeticaoDestino(TCausa Causa) override;

private:
    bool fDownloadErro = false;
};
