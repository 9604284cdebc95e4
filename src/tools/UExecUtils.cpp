#include "UExecUtils.h"

#include "UErro.h"
#include "UEstado.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

QString TExecResultado::FimMensagem(const QString &Programa) const
{
    if (!Terminou)
        return QStringLiteral("O programa %1 terminou de forma anormal")
            .arg(QDir::toNativeSeparators(Programa));
    if (CodigoSaida != 0)
        return QStringLiteral("O programa %1 terminou com o código de saída %2")
            .arg(QDir::toNativeSeparators(Programa))
            .arg(CodigoSaida);
    return QString();
}

QString TExecResultado::FalhaMensagem(const QString &Programa) const
{
    return Saida.isEmpty() ? FimMensagem(Programa) : Saida;
}

QString TExecUtils::ProgramaLocalizar(const QStringList &Nomes, const QStringList &Pastas)
{
    // findExecutable walks the folders in order (PATH when given none) and adds the Windows
    // suffixes itself.
    for (const QStringList &Onde : {Pastas, QStringList()}) {
        for (const QString &Nome : Nomes) {
            const QString Caminho = QStandardPaths::findExecutable(Nome, Onde);
            if (!Caminho.isEmpty())
                return Caminho;
        }
        if (Onde.isEmpty())
            break;
    }
    return QString();
}

QString TExecUtils::ArquivoTemporarioNome(const QString &Pasta)
{
    // QTemporaryFile creates the file exclusively with mode 0600.
    QTemporaryFile Arquivo((Pasta.isEmpty() ? QDir::tempPath() : Pasta) +
                           QStringLiteral("/~ORVXXXXXX.tmp"));
    Arquivo.setAutoRemove(false);
    if (!Arquivo.open())
        return QString();
    return QDir::toNativeSeparators(Arquivo.fileName());
}

void TExecUtils::TemporariosAbandonadosRemover(const QStringList &Pastas)
{
    // A dump being written changes all the time; an option file is read once at its start.
    const QDateTime Limite = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &Pasta : Pastas) {
        const QFileInfoList Arquivos =
            QDir(Pasta).entryInfoList({QStringLiteral("~ORV*.tmp")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &Arquivo : Arquivos)
            if (Arquivo.isWritable() && Arquivo.lastModified() < Limite)
                QFile::remove(Arquivo.absoluteFilePath());
    }
}

namespace {

// How often a run looks for a stop: well within the second a stop may take.
constexpr int VigiaMs = 100;

void JanelaDefinir(QProcess &Processo, bool Mostrar)
{
#ifdef Q_OS_WIN
    Processo.setCreateProcessArgumentsModifier([Mostrar](QProcess::CreateProcessArguments *Args) {
        Args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        Args->startupInfo->wShowWindow = Mostrar ? SW_SHOWNORMAL : SW_HIDE;
        // Qt gives a console program no window at all when we have no console.
        if (Mostrar)
            Args->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
    });
#else
    Q_UNUSED(Processo);
    Q_UNUSED(Mostrar);
#endif
}

} // namespace

TExecResultado TExecUtils::ExecuteAndWait(const QString &Programa, const QStringList &Argumentos,
                                          const QString &Work, bool Mostrar,
                                          const TExecOpcoes &Opcoes)
{
    if (Opcoes.Interrompivel)
        TEstado::CancelamentoVerificar();
    QProcess Processo;
    Processo.setProcessChannelMode(QProcess::MergedChannels);
    Processo.setProgram(Programa);
    Processo.setArguments(Argumentos);
    if (!Work.isEmpty())
        Processo.setWorkingDirectory(Work);
    // Fed by us when the caller follows how much the child has taken; memory stays bounded.
    QFile Fonte;
    const bool Fluxo = !Opcoes.EntradaArquivo.isEmpty() && bool(Opcoes.EntradaAndamento);
    if (Fluxo) {
        Fonte.setFileName(Opcoes.EntradaArquivo);
        if (!Fonte.open(QIODevice::ReadOnly))
            throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo %1")
                                .arg(QDir::toNativeSeparators(Opcoes.EntradaArquivo)));
    } else if (!Opcoes.EntradaArquivo.isEmpty()) {
        Processo.setStandardInputFile(Opcoes.EntradaArquivo);
    }
    JanelaDefinir(Processo, Mostrar);
#ifndef Q_OS_WIN
    if (Opcoes.Privado)
        Processo.setChildProcessModifier([] { ::umask(077); });
#endif

    QByteArray Saida;
    std::exception_ptr Erro;
    bool Fim = false;
    QEventLoop Laco;

    // Nothing may throw through Qt's event loop: a callback's exception is kept, the child
    // killed, and the exception rethrown after the wait.
    auto Guardar = [&](const std::function<void()> &Acao) {
        if (Erro)
            return;
        try {
            Acao();
        } catch (...) {
            Erro = std::current_exception();
            Processo.kill();
        }
    };

    QObject::connect(&Processo, &QProcess::readyReadStandardOutput, &Laco, [&] {
        const QByteArray Bloco = Processo.readAllStandardOutput();
        Saida += Bloco;
        if (Opcoes.Saida && !Bloco.isEmpty())
            Guardar([&] { Opcoes.Saida(Bloco); });
    });
    QObject::connect(&Processo, &QProcess::finished, &Laco, [&] {
        Fim = true;
        Laco.quit();
    });

    Processo.start(QIODevice::ReadWrite);
    if (!Processo.waitForStarted(-1))
        throw EOrvaErro(QStringLiteral("Não foi possível executar o programa %1: %2")
                            .arg(Programa, Processo.errorString()));

    if (Opcoes.EntradaArquivo.isEmpty()) {
        if (!Opcoes.Entrada.isEmpty())
            Processo.write(Opcoes.Entrada);
        Processo.closeWriteChannel();
    }
    qint64 Entregues = 0;
    bool EntradaFechada = false;
    // Keeps up to two megabytes queued for the child; closes its input once the file is queued.
    auto Alimentar = [&] {
        constexpr qint64 Bloco = 1024 * 1024;
        while (!EntradaFechada && Processo.bytesToWrite() < 2 * Bloco) {
            const QByteArray Dados = Fonte.read(Bloco);
            if (Dados.isEmpty()) {
                Processo.closeWriteChannel();
                EntradaFechada = true;
                break;
            }
            Processo.write(Dados);
        }
    };
    if (Fluxo) {
        QObject::connect(&Processo, &QProcess::bytesWritten, &Laco, [&](qint64 Bytes) {
            Entregues += Bytes;
            Guardar([&] { Opcoes.EntradaAndamento(Entregues); });
            if (!Erro)
                Alimentar();
        });
        Alimentar();
    }

    QTimer Relogio;
    if (Opcoes.Andamento) {
        QObject::connect(&Relogio, &QTimer::timeout, &Laco,
                         [&] { Guardar([&] { Opcoes.Andamento(); }); });
        Relogio.start(qMax(10, Opcoes.IntervaloMs));
    }
    // The stop is honoured here, not only by callers that watch the run: a 7-Zip packing with
    // no observer or a query to the database ends as promptly as a dump.
    QTimer Vigia;
    if (Opcoes.Interrompivel) {
        QObject::connect(&Vigia, &QTimer::timeout, &Laco,
                         [&] { Guardar([] { TEstado::CancelamentoVerificar(); }); });
        Vigia.start(VigiaMs);
    }

    if (!Fim)
        Laco.exec();
    // When the application is quitting every event loop returns at once, and a new one would
    // too: keep serving events, blocking until the next one, until the child has really ended.
    while (!Fim)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Relogio.stop();
    Vigia.stop();

    const QByteArray Resto = Processo.readAllStandardOutput();
    Saida += Resto;
    if (Opcoes.Saida && !Resto.isEmpty())
        Guardar([&] { Opcoes.Saida(Resto); });
    if (Erro)
        std::rethrow_exception(Erro);

    TExecResultado Resultado;
    Resultado.Saida = QString::fromLocal8Bit(Saida);
    Resultado.CodigoSaida = Processo.exitCode();
    Resultado.Terminou = Processo.exitStatus() == QProcess::NormalExit;
    return Resultado;
}
