#include "fProgresso.h"
#include "ui_fProgresso.h"

#include "UAplicacao.h"
#include "UFalhas.h"
#include "UMensagem.h"
#include "UPassos.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

TfrmProgresso::TfrmProgresso(QWidget *Dono)
    : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmProgresso>())
{
    ui->setupUi(this);
    setFixedSize(Largura, AlturaProgresso);
    // A long failure (the reason, then the system's own words) scrolls in the space down to the
    // buttons instead of being cut.
    fFalhaArea = new QScrollArea(this);
    fFalhaArea->setObjectName(QStringLiteral("scrFalha"));
    fFalhaArea->setGeometry(ui->lblFalha->x(), ui->lblFalha->y(), ui->lblFalha->width(),
                            ui->btnTentarNovamente->y() - 4 - ui->lblFalha->y());
    fFalhaArea->setFrameShape(QFrame::NoFrame);
    fFalhaArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fFalhaArea->setWidgetResizable(true);
    fFalhaArea->setWidget(ui->lblFalha);
    ui->lblFalha->setAutoFillBackground(false); // the page's white shows through, as before
    fFalhaArea->hide();
    btnAvancar->setEnabled(false);
    TabOrdemDefinir({ui->ProgressBar});
    setTabOrder(btnCancelar, ui->btnTentarNovamente);
    connect(ui->btnTentarNovamente, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnTentarNovamenteClick(); }); });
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
QLabel *TfrmProgresso::lblFalha() const
{
    return ui->lblFalha;
}
QWidget *TfrmProgresso::FalhaArea() const
{
    return fFalhaArea;
}
QPushButton *TfrmProgresso::btnTentarNovamente() const
{
    return ui->btnTentarNovamente;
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

void TfrmProgresso::PassoParcial(qint64 Feito, qint64 Total)
{
    if (fPassosCont <= 0 || fPasso <= 0 || Total <= 0)
        return;
    // A step is counted as it starts: within it, the bar walks towards the next step's mark.
    const double Fracao = qBound(0.0, double(Feito) / double(Total), 1.0);
    const double Percentual = (double(fPasso) + Fracao) / double(fPassosCont) * 100.0;
    const int Posicao = qMin(100, int(std::nearbyint(Percentual)));
    if (Posicao > ui->ProgressBar->value()) {
        ui->ProgressBar->setValue(Posicao);
        QCoreApplication::processEvents();
    }
}

void TfrmProgresso::FalhaMostrar(const QString &Texto)
{
    RotuloTextoDefinir(ui->lblFalha, Texto);
    ui->lblFalha->setVisible(!Texto.isEmpty());
    fFalhaArea->setVisible(!Texto.isEmpty());
    fFalhaArea->verticalScrollBar()->setValue(0);
    if (Texto.isEmpty())
        ui->btnTentarNovamente->hide();
}

void TfrmProgresso::ExecutarUmaVez(const QString &Sucesso, const std::function<void()> &Trabalho)
{
    if (fExecutado)
        return;
    fExecutado = true;
    fPodeRepetir = false;
    FalhaMostrar(QString());
    // Each run starts from an empty bar, also a run again after a failure.
    fPasso = 0;
    ui->ProgressBar->setValue(0);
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

TfrmPasso *TfrmProgresso::RepeticaoDestino(TCausa)
{
    return nullptr;
}

void TfrmProgresso::FalhaTratar(const QString &Motivo, std::exception_ptr Erro)
{
    // Said once, on the page beside "Tentar novamente": no box repeats it.
    FalhaMostrar(Motivo);
    RepeticaoOferecer(Erro);
    TDialogos::DumpOferecer(DumpDurante());
}

QString TfrmProgresso::DumpDurante() const
{
    return QStringLiteral("a execução da atualização");
}

void TfrmProgresso::RepeticaoOferecer(std::exception_ptr Erro)
{
    fRepeticao = RepeticaoDestino(TFalhas::Causa(Erro));
    if (fRepeticao) {
        // The run may run again: from this page at once, or when the user comes back to it.
        fExecutado = false;
        fPodeRepetir = true;
        ui->btnTentarNovamente->show();
    }
}

void TfrmProgresso::btnTentarNovamenteClick()
{
    if (!fRepeticao)
        return;
    ui->btnTentarNovamente->hide();
    if (fRepeticao == this) {
        Executar();
        return;
    }
    TPassos::Voltar(this, fRepeticao);
}

void TfrmProgresso::SituacaoAtualMostrar(const QString &Texto)
{
    ui->lblSituacaoAtual->setText(Texto);
}
