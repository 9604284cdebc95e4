#pragma once

#include "UAtualizacao.h"
#include "fPasso.h"

#include <QStringList>

#include <functional>
#include <memory>

class TBDUsuario;
class TfrmProgresso;
namespace Ui {
class TfrmTarefas;
}

// The update's task list: "Abrir a atualização" checks who signed a package and lists the
// manifest's tasks for the installed version; the user may edit the list before the run, which
// unpacks the same package again into a private folder of its own.
class TfrmTarefas final : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTarefas)

public:
    explicit TfrmTarefas(QWidget *Dono = nullptr);
    ~TfrmTarefas() override;

    // Opens the package ArquivoNome anew: version query, new folder, new list.
    void PacoteAbrir(const QString &ArquivoNome);
    // Installed version from the database; also kept as Versao().
    QString VersaoObter(const TBDUsuario &Usuario);
    // Runs every line of the list as it stands now, in order, reporting to frmProgresso;
    // CopiaPronta is told where the copy of the database the run falls back on is.
    void Atualizar(const TBDUsuario &Usuario, TfrmProgresso *frmProgresso,
                   std::function<void(const QString &Arquivo)> CopiaPronta);

    // The list as the user left it.
    QStringList Tarefas() const;
    // The package file opened last; empty when none is open.
    const QString &Arquivo() const { return fPacote.Arquivo; }
    const QString &Versao() const { return fVersao; }
    // The key that signed the open package; empty when it is unsigned.
    const QString &Assinante() const { return fPacote.Assinante; }

private:
    void btnAbrirClick();

    std::unique_ptr<Ui::TfrmTarefas> ui;
    TAtualizacao::TPacoteAberto fPacote;
    QString fVersao;
};
