#include "URelatoPagina.h"

#include "UEstado.h"
#include "UPassos.h"
#include "UTexto.h"
#include "fProgresso.h"

#include <QCoreApplication>
#include <QPushButton>

#include <limits>

TJanelaTransferencia::TJanelaTransferencia(const QString &Titulo, const QString &Arquivo)
{
    fJanela = new TfrmProgresso(TPassos::FormPrincipal());
    // The transfer window never advances the wizard (the run page does when the copy ends):
    // its "Avançar" stays disabled, as on every page at work.
    fJanela->AvancarReter(true);
    fJanela->btnAvancar->setEnabled(false);
    // The window names the file it copies, under its own title.
    fJanela->PassoGeral(Arquivo.isEmpty() ? Titulo : Titulo + QLatin1Char('\n') + Arquivo);
    fJanela->Passo(QString());
    fJanela->show();
    fInicio.start();
    fParado.start();
    // The copy's waits serve the GUI's events: this timer runs while the server is silent.
    fVigia.setInterval(1000);
    QObject::connect(&fVigia, &QTimer::timeout, [this] {
        if (fJanela && fTotal > 0 && fParado.elapsed() >= TTexto::ParadaMs)
            LinhaMostrar();
    });
    fVigia.start();
    QCoreApplication::processEvents();
}

TJanelaTransferencia::~TJanelaTransferencia()
{
    delete fJanela.data();
}

void TJanelaTransferencia::Andamento(qint64 Feito, qint64 Total)
{
    TEstado::CancelamentoVerificar();
    if (!fJanela)
        return;
    if (Feito != fFeito)
        fParado.restart();
    fFeito = Feito;
    fTotal = Total;
    const bool Ultimo = Feito >= Total;
    if (!Ultimo && fAtualizacao.isValid() && fAtualizacao.elapsed() < IntervaloMs)
        return;
    fAtualizacao.start();

    // The window counts in int: large files are scaled down, keeping the ratio.
    qint64 Valor = Feito, Maximo = Total;
    while (Maximo > std::numeric_limits<int>::max()) {
        Valor >>= 1;
        Maximo >>= 1;
    }
    LinhaMostrar();
    fJanela->NumeroPassos(int(Maximo));
    fJanela->Passo(Valor);
    TEstado::CancelamentoVerificar();
}

void TJanelaTransferencia::LinhaMostrar()
{
    fJanela->SituacaoAtualMostrar(
        TTexto::Transferencia(fFeito, fTotal, fInicio.elapsed(), fParado.elapsed()));
}

void TJanelaTransferencia::Conferindo()
{
    fVigia.stop();
    if (fJanela)
        fJanela->SituacaoAtualMostrar(QStringLiteral("Conferindo a cópia no servidor..."));
    QCoreApplication::processEvents();
}

void TRelatoPagina::Etapa(const QString &Texto)
{
    TEstado::CancelamentoVerificar();
    if (fPagina)
        fPagina->Passo(Texto);
}

void TRelatoPagina::Situacao(const QString &Texto)
{
    TEstado::CancelamentoVerificar();
    if (fPagina)
        fPagina->SituacaoAtualMostrar(Texto);
}

void TRelatoPagina::Andamento(qint64 Feito, qint64 Total)
{
    TEstado::CancelamentoVerificar();
    if (fPagina)
        fPagina->PassoParcial(Feito, Total);
}

std::unique_ptr<TTransferenciaRelato> TRelatoPagina::TransferenciaIniciar(const QString &Titulo,
                                                                          const QString &Arquivo)
{
    return std::make_unique<TJanelaTransferencia>(Titulo, Arquivo);
}

void TRelatoSituacao::Situacao(const QString &Texto)
{
    TEstado::CancelamentoVerificar();
    fMostrar(Texto);
}

void TRelatoSituacao::Andamento(qint64, qint64)
{
    TEstado::CancelamentoVerificar();
}

std::unique_ptr<TTransferenciaRelato> TRelatoSituacao::TransferenciaIniciar(const QString &Titulo,
                                                                            const QString &Arquivo)
{
    return std::make_unique<TJanelaTransferencia>(Titulo, Arquivo);
}
