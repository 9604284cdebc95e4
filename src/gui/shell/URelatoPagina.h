#pragma once

#include "URelato.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "fProgresso.h"

// A copy's own window, as the wizard shows it: bar, bytes done of total, speed and time left,
// redrawn at most every IntervaloMs and always at the end; while no byte moves, the line says
// how long it has waited for the server, each second. Its "Avançar" stays disabled.
class TJanelaTransferencia final : public TTransferenciaRelato
{
public:
    TJanelaTransferencia(const QString &Titulo, const QString &Arquivo);
    ~TJanelaTransferencia() override;
    TJanelaTransferencia(const TJanelaTransferencia &) = delete;
    TJanelaTransferencia &operator=(const TJanelaTransferencia &) = delete;

    void Andamento(qint64 Feito, qint64 Total) override;
    void Conferindo() override;

    TfrmProgresso *Janela() const { return fJanela.data(); }

    static constexpr qint64 IntervaloMs = 250;

private:
    void LinhaMostrar();

    QPointer<TfrmProgresso> fJanela;
    QElapsedTimer fInicio;
    QElapsedTimer fAtualizacao;
    QElapsedTimer fParado; // since the last byte moved
    QTimer fVigia;
    qint64 fFeito = -1;
    qint64 fTotal = 0;
};

// A job's report shown on a run page: steps count on the page's bar, the status goes to its
// current-step line, copies get their own window.
class TRelatoPagina final : public TRelato
{
public:
    explicit TRelatoPagina(TfrmProgresso &Pagina) : fPagina(&Pagina) {}

    void Etapa(const QString &Texto) override;
    void Situacao(const QString &Texto) override;
    void Andamento(qint64 Feito, qint64 Total) override;
    std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &Titulo,
                                                               const QString &Arquivo) override;

private:
    QPointer<TfrmProgresso> fPagina;
};

// A job's report shown on a page's one status line (the browser, the upload page).
class TRelatoSituacao final : public TRelato
{
public:
    explicit TRelatoSituacao(std::function<void(const QString &)> Mostrar)
        : fMostrar(std::move(Mostrar))
    {
    }

    void Etapa(const QString &Texto) override { Situacao(Texto); }
    void Situacao(const QString &Texto) override;
    void Andamento(qint64 Feito, qint64 Total) override;
    std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &Titulo,
                                                               const QString &Arquivo) override;

private:
    std::function<void(const QString &)> fMostrar;
};
