#pragma once

#include "fPasso.h"

#include <QStringList>

#include <memory>
#include <optional>

class QTreeWidget;
namespace Ui {
class TfrmArquivosDownload;
}

// The remote file browser: the delivery area and a base directory's "temp/" as trees of
// checkable files, and the local folder the ticked files go to.
class TfrmArquivosDownload final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmArquivosDownload)

public:
    static constexpr int LarguraPagina = 796;
    static constexpr int AlturaPagina = 551;

    explicit TfrmArquivosDownload(QWidget *Dono = nullptr);
    ~TfrmArquivosDownload() override;

    // Replaces Grid's rows with the listing of the remote Diretorio (ending in "/").
    void ArquivosCarregar(QTreeWidget *Grid, const QString &Diretorio);
    // Remote paths of the ticked files, delivery area first; fixed by the first call.
    const QStringList &Arquivos();
    // The local destination folder; ends in the separator once "Avançar" was pressed.
    QString DestinoLocal() const;
    // Tooltip of a row whose name cannot be a file name here, for the reason given.
    static QString NomeInvalidoDica(const QString &Motivo);

protected:
    void WMExecutar() override;
    void btnAvancarClick() override;

private:
    void FormCreate();
    void edtBasePropertiesChange();
    void btnTransferenciaTemporariaClick();
    void btnAbrirClick();
    void SituacaoMostrar(const QString &Texto);
    void ArquivosMarcadosIncluir(QTreeWidget *Grid, QStringList &Lista, const QString &Prefixo);

    std::unique_ptr<Ui::TfrmArquivosDownload> ui;
    std::optional<QStringList> fArquivosLista;
    bool fArquivosPadrao = false;
};
