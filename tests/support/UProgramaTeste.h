#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The program itself run from the command line, as a script runs it; the test's build defines
// ORVA_PROGRAMA. Codigo -1 when it did not end by itself within a minute.
struct TSaidaPrograma
{
    int Codigo = -1;
    QString Saida;
    QString Erro;
};

inline TSaidaPrograma Programa(const QStringList &Argumentos)
{
    QProcess Processo;
    Processo.start(QStringLiteral(ORVA_PROGRAMA), Argumentos);
    if (!Processo.waitForFinished(60000) || Processo.exitStatus() != QProcess::NormalExit)
        return {};
    QString Saida = QString::fromUtf8(Processo.readAllStandardOutput());
    QString Erro = QString::fromUtf8(Processo.readAllStandardError());
#ifdef Q_OS_WIN
    // A Windows console program ends its lines with CR LF.
    Saida.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Erro.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return {Processo.exitCode(), Saida, Erro};
}
