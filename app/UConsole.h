#pragma once

#include "UCofre.h"
#include "UComandosSaida.h"
#include "UEstado.h"
#include "UHistorico.h"
#include "ULoginsSalvos.h"
#include "URelato.h"
#include "UTexto.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <memory>

// What the commands that run a job share: errors and steps on the console, and the passwords
// from standard input or the credential store.

// One line for the user on standard error, kept in the log too.
inline void ConsoleErro(const QString &Texto)
{
    QString Linha = Texto.trimmed();
    Linha.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream(stderr) << Linha << Qt::endl;
    THistorico::LogEscrever(QStringLiteral("ERRO: ") + Linha);
}

// The job's steps on standard output, one line each; a step's progress at most once a second.
class TRelatoConsole final : public TRelato
{
public:
    explicit TRelatoConsole(int Etapas) : fEtapas(Etapas) {}
    // A new try counts its steps from the first again.
    void Reiniciar() { fEtapa = 0; }
    void Etapa(const QString &Texto) override
    {
        TEstado::CancelamentoVerificar();
        const QString Linha = QStringLiteral("[%1/%2] %3").arg(++fEtapa).arg(fEtapas).arg(Texto);
        Escrever(Linha);
        THistorico::LogEscrever(Linha);
        fUltima.invalidate();
    }
    void Situacao(const QString &Texto) override
    {
        TEstado::CancelamentoVerificar();
        Andar(Texto);
    }
    void Andamento(qint64, qint64) override { TEstado::CancelamentoVerificar(); }
    std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &,
                                                               const QString &) override
    {
        return std::make_unique<TCopia>(*this);
    }

    // At most once a second; the first report of a step waits a second too.
    void Andar(const QString &Texto)
    {
        if (!fUltima.isValid()) {
            fUltima.start();
            return;
        }
        if (fUltima.elapsed() < 1000)
            return;
        fUltima.start();
        Escrever(QStringLiteral("      ") + Texto);
    }
    void Escrever(const QString &Linha) { fSaida << Linha << Qt::endl; }

private:
    class TCopia final : public TTransferenciaRelato
    {
    public:
        explicit TCopia(TRelatoConsole &Relato) : fRelato(Relato) { fTempo.start(); }
        void Andamento(qint64 Feito, qint64 Total) override
        {
            TEstado::CancelamentoVerificar();
            const int Percentual = Total > 0 ? int(Feito * 100 / Total) : 0;
            fRelato.Andar(QStringLiteral("%1% — %2")
                              .arg(Percentual)
                              .arg(TTexto::Transferencia(Feito, Total, fTempo.elapsed())));
        }
        void Conferindo() override
        {
            fRelato.Escrever(QStringLiteral("      Conferindo a cópia no servidor (SHA-512)"));
        }

    private:
        TRelatoConsole &fRelato;
        QElapsedTimer fTempo;
    };

    QTextStream fSaida{stdout};
    int fEtapas;
    int fEtapa = 0;
    QElapsedTimer fUltima;
};

// Quantas lines of standard input, read together (one reader: none is lost to another's
// buffer). False when fewer came.
inline bool EntradaLer(int Quantas, QStringList &Linhas)
{
    QFile Entrada;
    if (!Entrada.open(stdin, QIODevice::ReadOnly))
        return false;
    while (Linhas.size() < Quantas) {
        QByteArray Linha = Entrada.readLine();
        if (Linha.isEmpty())
            break;
        while (Linha.endsWith('\n') || Linha.endsWith('\r'))
            Linha.chop(1);
        Linhas << QString::fromLocal8Bit(Linha);
    }
    return Linhas.size() == Quantas;
}

// From the credential store; returns 0 or the exit status after saying why not.
inline int SenhasCofre(const TLoginsSalvos &Logins, QString &BD, QString &Servidor)
{
    const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(30);
    const std::optional<QString> SenhaBD = Cofre->Ler(Logins.BDSenhaChave());
    const std::optional<QString> SenhaServidor = Cofre->Ler(Logins.ServidorSenhaChave());
    if (!SenhaBD || !SenhaServidor) {
        ConsoleErro(
            QStringLiteral("A senha %1 não está guardada no cofre de senhas do sistema: use "
                           "\"Agendar este backup\" na página final do backup no assistente, "
                           "ou --senhas-stdin.")
                .arg(!SenhaBD ? QStringLiteral("do banco de dados %1 (usuário %2)")
                                    .arg(Logins.BancoDados, Logins.BDUsuario)
                              : QStringLiteral("do servidor de backup %1 (usuário %2)")
                                    .arg(Logins.ServidorBackup, Logins.ServidorBackupUsuario)));
        return TComandos::Uso;
    }
    BD = *SenhaBD;
    Servidor = *SenhaServidor;
    return 0;
}
