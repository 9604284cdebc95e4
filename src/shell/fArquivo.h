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

protected:
    void resizeEvent(QResizeEvent *Evento) override;

private:
    explicit TfrmArquivo(QWidget *Prop);
    ~TfrmArquivo() override;
    void btnCancelarClick();

    std::unique_ptr<Ui::TfrmArquivo> ui;
};
