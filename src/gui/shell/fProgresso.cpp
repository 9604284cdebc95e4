#include "fProgresso.h"
#include "ui_fProgresso.h"

#include "UAplicacao.h"

#include <QCoreApplication>
#include <QPushButton>

#include <cmath>

TfrmProgresso::TfrmProgresso(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmProgresso>())
{
    ui->setupUi(this);
    setFixedSize(Largura, AlturaProgresso);
    btnAvancar->setEnabled(false);
    TabOrdemDefinir({ui->ProgressBar});
}

TfrmProgresso::~TfrmProgresso() = default;

QLabel *TfrmProgresso::lblSituacaoGeral() const
{
    return ui->lblSituacaoGeral;
}
QLabel *TfrmProgresso::lblSituacaoAtual() const
{
    return ui->lblSituacaoAtual;
}
QProgressBar *TfrmProgresso::ProgressBar() const
{
    return ui->ProgressBar;
}

void TfrmProgresso::NumeroPassos(int Quant)
{
    fPassosCont = Quant;
}

void TfrmProgresso::Passo(const QString &Descricao)
{
    ++fPasso;
    ui->lblSituacaoAtual->setText(Descricao);
    Passo(fPasso);
}

void TfrmProgresso::Passo(qint64 Valor)
{
    double Percentual = 0;
    if (fPassosCont != 0) {
        fPasso = Valor;
        Percentual = double(fPasso) / double(fPassosCont) * 100.0;
    }
    if (Percentual >= 99.5) {
        Percentual = 100;
        if (!fAvancarRetido)
            btnAvancar->setEnabled(true);
    }
    // Halves go to the even neighbour (12.5 -> 12, 13.5 -> 14).
    ui->ProgressBar->setValue(int(std::nearbyint(Percentual)));
    QCoreApplication::processEvents();
}

void TfrmProgresso::PassoGeral(const QString &Descricao)
{
    ui->lblSituacaoGeral->setText(Descricao);
}

void TfrmProgresso::Finalizar(const QString &Texto)
{
    PassoGeral(Texto);
    Passo(QString());
}

void TfrmProgresso::ExecutarUmaVez(const QString &Sucesso, const std::function<void()> &Trabalho)
{
    if (fExecutado)
        return;
    fExecutado = true;
    AvancarReter(true);
    btnAvancar->setEnabled(false);
    try {
        const TOcupado Ocupado(*this);
        Trabalho();
    } catch (const EOrvaCancelado &) {
        return; // the program is ending at the user's request
    } catch (...) {
        FalhaTratar(TAplicacao::ExcecaoMensagem(std::current_exception()),
                    std::current_exception());
        return;
    }
    Finalizar(Sucesso);
    AvancarReter(false);
    btnAvancar->setEnabled(true);
}

void TfrmProgresso::FalhaTratar(const QString &Motivo, std::exception_ptr Erro)
{
    SituacaoAtualMostrar(Motivo);
    TAplicacao::ExcecaoTratar(Erro);
}

void TfrmProgresso::SituacaoAtualMostrar(const QString &Texto)
{
    ui->lblSituacaoAtual->setText(Texto);
}
