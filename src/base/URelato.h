#pragma once

#include <QString>

#include <memory>

// A copy to or from the server, as the wizard shows it in a window of its own.
class TTransferenciaRelato
{
public:
    virtual ~TTransferenciaRelato() = default;
    // Bytes done of bytes expected; may throw EOrvaCancelado.
    virtual void Andamento(qint64 Feito, qint64 Total) = 0;
    // The copy is complete and the server is reading it back for its digest.
    virtual void Conferindo() = 0;
};

// What a running job tells whoever shows it: a run page, a console, a test. Every call may
// throw EOrvaCancelado once a stop was asked for.
class TRelato
{
public:
    virtual ~TRelato() = default;

    // A new step begins: counted once; its text goes to the current-step line.
    virtual void Etapa(const QString &Texto) = 0;
    // The current step's line changes without a new step ("Criando o backup — 35 MB").
    virtual void Situacao(const QString &Texto) = 0;
    // How far the current step has come, so a bar can move within it; Total 0: unknown.
    virtual void Andamento(qint64 Feito, qint64 Total) = 0;
    // A copy begins; Titulo is its general line ("Enviando o backup para a nuvem"), Arquivo the
    // name of the file copied.
    virtual std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &Titulo,
                                                                       const QString &Arquivo) = 0;
};

// Tells nobody anything, but still honours a stop: for jobs run where nothing is shown.
class TRelatoNulo : public TRelato
{
public:
    void Etapa(const QString &Texto) override;
    void Situacao(const QString &Texto) override;
    void Andamento(qint64 Feito, qint64 Total) override;
    std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &Titulo,
                                                               const QString &Arquivo) override;
};
