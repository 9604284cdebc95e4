/*
 * Sets up the final page: "Cancelar" is hidden, "Avançar" becomes "Finalizar" and moves right, and
 * the title is read and written through its label.
 */
#include "fTermino.h"
#include "ui_fTermino.h"

#include <QPushButton>

TfrmTermino::TfrmTermino(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmTermino>())
{
    ui->setupUi(this);
    btnCancelar->hide();
    btnAvancar->setText(QStringLiteral("Finalizar"));
    btnAvancar->move(544, btnAvancar->y());
}

TfrmTermino::~TfrmTermino() = default;

void TfrmTermino::TituloDefinir(const QString &Titulo)
{
    ui->lblTitulo->setText(Titulo);
}

QString TfrmTermino::Titulo() const
{
    return ui->lblTitulo->text();
}
