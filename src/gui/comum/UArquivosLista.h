#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;
class QPushButton;
class QTableWidget;

// The list of local files and folders dropped on a page ("Arquivos:" / "Caminho:"): the backup's
// extra files and the upload list work alike.
namespace TArquivosLista {
// Two read-only columns, the row header shown; drops go to the page, not to the grid.
void GradePreparar(QTableWidget *Grade);
// A local path as the list keeps it: native separators, no folder's trailing separator.
QString CaminhoNormalizar(const QString &Caminho);
// Full local paths of a drop, kept as above.
QStringList CaminhosSoltos(const QMimeData *Dados);
// Appends a path; a path already listed is refused with "O arquivo já foi adicionado".
void Incluir(QTableWidget *Grade, const QString &Caminho);
QStringList Caminhos(const QTableWidget *Grade);
// Removes the selected row, if any.
void Remover(QTableWidget *Grade);
// Where the dialogs of "+" start: the folder of the last listed path, else the desktop.
QString PastaInicial(const QTableWidget *Grade);
// Makes Botao the list's "+": a menu with "Arquivos…" (several at once) and "Pasta…", whose
// choices go in through Incluir, as a drop's do.
void BotaoIncluirPreparar(QWidget *Pagina, QTableWidget *Grade, QPushButton *Botao);
} // namespace TArquivosLista

// Makes Pagina take drops of local files and list them in Grade (prepared as above).
class TArquivosSoltura final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TArquivosSoltura)

public:
    TArquivosSoltura(QWidget *Pagina, QTableWidget *Grade);

protected:
    bool eventFilter(QObject *Objeto, QEvent *Evento) override;

private:
    QWidget *fPagina;
    QTableWidget *fGrade;
};
