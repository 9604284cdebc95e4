#pragma once

#include "fPasso.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace Ui {
class TfrmArquivosUpload;
}

// The upload page: files dropped on it or added with "+" are packed into "temp.7z" and sent,
// proven by their SHA-512, to the "temp/" folder of the base directory on the backup server. A
// failed send is told on the page; the list stays for another "Enviar".
class TfrmArquivosUpload final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmArquivosUpload)

public:
    static constexpr int LarguraPagina = 793;
    static constexpr int AlturaPagina = 551;

    explicit TfrmArquivosUpload(QWidget *Dono = nullptr);
    ~TfrmArquivosUpload() override;

    // Full local paths of the listed files, in the order they were added.
    QStringList Arquivos() const;

private:
    void edtBasePropertiesChange();
    void btnEnviarClick();
    void btnTentarNovamenteClick();
    void SituacaoMostrar(const QString &Texto);
    void ListaAlterada();
    // "Enviar" needs something to send and a base directory to send it to.
    void EnviarHabilitar();
    // The failure's text under the status line and, where the cause is mended on the login
    // page, "Tentar novamente"; an empty text hides both.
    void FalhaMostrar(const QString &Texto);
    void FalhaTratar(std::exception_ptr Erro);

    std::unique_ptr<Ui::TfrmArquivosUpload> ui;
    QPointer<TfrmPasso> fRepeticao;
};
