#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmArquivo;
}

// Modal, read-only view of a text file.
class TfrmArquivo final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmArquivo)

public:
    static constexpr qint64 TamanhoMaximo = 50 * 1024 * 1024;
    static constexpr qint64 TamanhoQuebra = 10000;

    // Shows the file and returns once the viewer is closed; raises when it cannot be read.
    static void Mostrar(QWidget *Prop, const QString &ArquivoNome);

    // True while a big file is still being laid out in the window.
    bool Carregando() const;

protected:
    void resizeEvent(QResizeEvent *Evento) override;

private:
    explicit TfrmArquivo(QWidget *Prop);
    ~TfrmArquivo() override;
    void btnCancelarClick();
    void TrechoCarregar();

    std::unique_ptr<Ui::TfrmArquivo> ui;
    QString fTexto;
    qsizetype fPosicao = 0;
};
