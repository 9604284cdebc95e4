#pragma once

#include "UPerguntas.h"
#include "URelato.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Widget-free helpers shared by the tests: files, errors, and a person's answers and a job's
// reports recorded instead of shown.

QByteArray TesteLer(const QString &Caminho); // "<ausente>" when it cannot be read
void TesteGravar(const QString &Caminho, const QByteArray &Conteudo); // folders made as needed
QByteArray TesteAleatorio(qsizetype Tamanho);
// Makes Pasta (created) the temporary folder of this process and of the programs it starts:
// TMPDIR, and TMP for Windows. False when it cannot be made.
bool TesteTemporariaDefinir(const QString &Pasta);
// A loopback port nobody listens on: connections to it are refused.
int TestePortaFechada();

// Runs Corpo: "" when it succeeded, the error's message, or "<cancelado>" for a stop.
QString TesteErro(const std::function<void()> &Corpo);

// Answers a job's questions as a test says, and keeps what was asked.
class TPerguntasTeste final : public TPerguntas
{
public:
    bool ChaveHostConfiar(const TChaveHost &Chave) override;
    void ArquivoMostrar(const QString &Arquivo) override;
    bool Confirmar(const QString &Texto) override;
    QString CodigoPedir(const QString &Texto) override;

    bool Confiar = true;             // answer to an unknown server key
    bool Confirmacao = false;        // answer to a risk
    QStringList ConfirmacoesPedidas; // the texts of the risks asked
    QList<TChaveHost> ChavesPerguntadas;
    QStringList ArquivosMostrados;
    std::function<void(const QString &)> AoMostrar; // runs while a file is "shown"
    QStringList Codigos;        // recovery codes typed, one per question; then none
    QStringList CodigosPedidos; // the texts of those questions
};

// Keeps what a job reported; a report may stop the job where a test wants (Interromper).
class TRelatoTeste final : public TRelato
{
public:
    void Etapa(const QString &Texto) override;
    void Situacao(const QString &Texto) override;
    void Andamento(qint64 Feito, qint64 Total) override;
    std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &Titulo,
                                                               const QString &Arquivo) override;

    QStringList Etapas;
    QStringList Situacoes;
    QList<QPair<qint64, qint64>> Andamentos;
    QStringList Transferencias;          // titles of the copies begun
    QStringList TransferenciasArquivos;  // and the names of their files
    QList<QPair<qint64, qint64>> Copias; // their reports
    int Conferencias = 0;                // copies the server was checking
    // Called with every report's text (steps, status lines, "copia" for a copy's report,
    // "conferindo" when the server starts checking a copy).
    std::function<void(const QString &)> Interromper;
};
