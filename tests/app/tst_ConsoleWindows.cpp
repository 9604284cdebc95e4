#include "UTesteBase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The command line as a script on Windows sees it: "orvasuporte ..." typed at a cmd.exe prompt
// runs the console twin, waits for it, shows what it printed and leaves its exit code in
// %ERRORLEVEL% for the next line.
class tst_ConsoleWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;

    // Runs the lines as a batch file in the program's folder; returns what the console showed.
    QString Lote(const QString &Linhas)
    {
        const QString Arquivo = fPasta.filePath(QStringLiteral("teste.cmd"));
        TesteGravar(Arquivo, (QStringLiteral("@echo off\r\ncd /d \"%1\"\r\n")
                                  .arg(QDir::toNativeSeparators(
                                      QFileInfo(QStringLiteral(ORVA_PROGRAMA)).absolutePath())) +
                              Linhas)
                                 .toLocal8Bit());
        QProcess Cmd;
        Cmd.setProcessChannelMode(QProcess::MergedChannels);
        Cmd.start(QStringLiteral("cmd.exe"),
                  {QStringLiteral("/c"), QDir::toNativeSeparators(Arquivo)});
        if (!Cmd.waitForFinished(120000))
            return QStringLiteral("<não terminou>");
        return QString::fromLocal8Bit(Cmd.readAll())
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

private Q_SLOTS:
    void codigoDeSaida_data()
    {
        QTest::addColumn<QString>("Argumentos");
        QTest::addColumn<QString>("Texto");
        QTest::addColumn<int>("Codigo");
        QTest::newRow("versão") << "--version" << ORVA_VERSAO << 0;
        QTest::newRow("hora inválida") << "agendar --hora 24:00 --ini nenhum.ini"
                                       << "Uso: orvasuporte agendar" << 2;
        QTest::newRow("comando desconhecido") << "backup --nada"
                                              << "Uso:" << 2;
    }
    void codigoDeSaida()
    {
        QFETCH(QString, Argumentos);
        QFETCH(QString, Texto);
        QFETCH(int, Codigo);
        const QString Saida =
            Lote(QStringLiteral("orvasuporte %1\r\necho codigo=%ERRORLEVEL%\r\n").arg(Argumentos));
        QVERIFY2(Saida.contains(Texto), qPrintable(Saida));
        // The code line comes after everything the program printed: cmd.exe waited for it.
        QVERIFY2(Saida.trimmed().endsWith(QStringLiteral("codigo=%1").arg(Codigo)),
                 qPrintable(Saida));
    }
};

QTEST_GUILESS_MAIN(tst_ConsoleWindows)
#include "tst_ConsoleWindows.moc"
