#pragma once

#include "UErro.h"
#include "fPasso.h"

#include <QPointer>

#include <exception>
#include <functional>

namespace Ui {
class TfrmProgresso;
}
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The base of the run pages: a general line, a current-step line and a bar driven by a step
// counter. Every update serves the GUI's events, which keeps the window alive during the work.
class TfrmProgresso : public TfrmPasso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgresso)

public:
    static constexpr int AlturaProgresso = 423;

    explicit TfrmProgresso(QWidget *Dono = nullptr);
    ~TfrmProgresso() override;

    void NumeroPassos(int Quant);
    // One step done, with its description.
    void Passo(const QString &Descricao);
    // Sets the position; at 99.5 % of the total the bar is full and "Avançar" usable.
    void Passo(qint64 Valor);
    void PassoGeral(const QString &Descricao);
    void Finalizar(const QString &Texto);
    // Current-step line alone, without counting a step.
    void SituacaoAtualMostrar(const QString &Texto);
    // How far the current step (the last one counted, shown as it starts) has come: the bar
    // moves towards the next step's mark, never past it and never back. Pages that report this
    // count one step more than they run, so their last step has room to move (Finalizar fills
    // it).
    void PassoParcial(qint64 Feito, qint64 Total);
    // A failure shown on the page itself, below the bar; an empty text hides it.
    void FalhaMostrar(const QString &Texto);

    qint64 PassoValor() const { return fPasso; }
    qint64 PassosTotal() const { return fPassosCont; }

    QLabel *lblSituacaoGeral() const;
    QLabel *lblSituacaoAtual() const;
    QProgressBar *ProgressBar() const;
    QLabel *lblFalha() const;
    // Where the failure shows: the label within its scrolling area.
    QWidget *FalhaArea() const;
    QPushButton *btnTentarNovamente() const;

    // While a run holds "Avançar", the counter never enables it; the run does at its end.
    void AvancarReter(bool Reter) { fAvancarRetido = Reter; }

    // A page whose run failed is shown again, and runs again, when the user comes back to it.
    bool Reutilizavel() const override { return fPodeRepetir; }

protected:
    // The one way the run pages run their work: once per page, the page busy meanwhile,
    // "Avançar" held until the work succeeds (then Finalizar(Sucesso) and "Avançar" enabled).
    // A failure leaves "Avançar" off and goes to FalhaTratar; a stop the user asked for is
    // reported nowhere.
    void ExecutarUmaVez(const QString &Sucesso, const std::function<void()> &Trabalho);
    // Shows the failure's reason on the page and "Tentar novamente" when RepeticaoDestino gives
    // a page, then offers the copy of the database the run made, if any. The download run page
    // keeps its own way.
    virtual void FalhaTratar(const QString &Motivo, std::exception_ptr Erro);
    // What the question about that copy says failed.
    virtual QString DumpDurante() const;
    // Where "Tentar novamente" leads after this failure: the page where its cause is mended
    // (the run runs again when the user comes back), this page to run again at once, or none.
    virtual TfrmPasso *RepeticaoDestino(TCausa Causa);
    // Shows "Tentar novamente" where RepeticaoDestino gives a page for this error.
    void RepeticaoOferecer(std::exception_ptr Erro);
    bool Executado() const { return fExecutado; }

private:
    void btnTentarNovamenteClick();

    std::unique_ptr<Ui::TfrmProgresso> ui;
    qint64 fPasso = 0;
    qint64 fPassosCont = 0;
    bool fAvancarRetido = false;
    bool fExecutado = false;
    bool fPodeRepetir = false;
    QPointer<TfrmPasso> fRepeticao;
    QScrollArea *fFalhaArea = nullptr;
};
