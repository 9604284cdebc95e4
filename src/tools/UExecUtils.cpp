#include "UExecUtils.h"

#include "UErro.h"
#include "UEstado.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h
#include <tlhelp32.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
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

QString TExecUtils::ProgramaLocalizar(const QStringList &Nomes, const QStringList &Pastas,
                                      bool ComPath)
{
    // findExecutable walks the folders in order (PATH when given none) and adds the Windows
    // suffixes itself.
    if (Pastas.isEmpty() && !ComPath)
        return QString();
    for (const QStringList &Onde : {Pastas, QStringList()}) {
        for (const QString &Nome : Nomes) {
            const QString Caminho = QStandardPaths::findExecutable(Nome, Onde);
            if (!Caminho.isEmpty())
                return Caminho;
        }
        if (Onde.isEmpty() || !ComPath)
            break;
    }
    return QString();
}

namespace {

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// How often a run looks for a stop: well within the second a stop may take.
constexpr int VigiaMs = 100;

// The merged output as messages and logs keep it: its start and its end, whatever its length.
class TSaidaLimitada final
{
public:
    void Incluir(const QByteArray &Bloco)
    {
        fTotal += Bloco.size();
        const qsizetype Falta = TExecResultado::SaidaInicio - fInicio.size();
        if (Falta > 0)
            fInicio += Bloco.left(Falta);
        const QByteArray Resto = Falta > 0 ? Bloco.mid(Falta) : Bloco;
        fFim += Resto.right(TExecResultado::SaidaFim);
        if (fFim.size() > TExecResultado::SaidaFim)
            fFim.remove(0, fFim.size() - TExecResultado::SaidaFim);
    }

    QString Texto() const
    {
        const qint64 Omitidos = fTotal - fInicio.size() - fFim.size();
        if (Omitidos <= 0)
            return QString::fromLocal8Bit(fInicio + fFim);
        // Cut where a UTF-8 character starts, so neither side holds half a character.
        const qsizetype Corte = InicioCorte();
        qsizetype Comeco = 0;
        while (Comeco < fFim.size() && (quint8(fFim.at(Comeco)) & 0xC0) == 0x80)
            ++Comeco;
        const qint64 Cortados = Omitidos + (fInicio.size() - Corte) + Comeco;
        return QString::fromLocal8Bit(fInicio.left(Corte)) +
               QStringLiteral("\n[... %1 bytes omitidos ...]\n").arg(Cortados) +
               QString::fromLocal8Bit(fFim.mid(Comeco));
    }

private:
    // The start's length without a last character whose bytes run past it.
    qsizetype InicioCorte() const
    {
        qsizetype Lider = fInicio.size() - 1;
        while (Lider > 0 && fInicio.size() - Lider < 4 &&
               (quint8(fInicio.at(Lider)) & 0xC0) == 0x80)
            --Lider;
        if (Lider < 0)
            return 0;
        const quint8 Byte = quint8(fInicio.at(Lider));
        const int Tamanho = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
        return Lider + Tamanho > fInicio.size() ? Lider : fInicio.size();
    }

    QByteArray fInicio;
    QByteArray fFim;
    qint64 fTotal = 0;
};

#ifdef Q_OS_WIN
// A job of the child's own: "Cancelar" ends it and every process the child started, and so
// does this process ending, however it ends (its last handle closes). A child that ended by
// itself leaves what it started running, as on Linux. The child starts suspended and runs only
// once it is in the job, so nothing it starts can be quicker than the job.
class TTrabalho final
{
public:
    TTrabalho() = default;
    TTrabalho(const TTrabalho &) = delete;
    TTrabalho &operator=(const TTrabalho &) = delete;
    ~TTrabalho()
    {
        if (!fAlca)
            return;
        if (!fEncerrado) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limites = {};
            SetInformationJobObject(fAlca, JobObjectExtendedLimitInformation, &Limites,
                                    sizeof Limites);
        }
        CloseHandle(fAlca);
    }
    // Puts the suspended child Pid in a new job and lets it run; false when it could not be
    // let run (it is then killed).
    bool Vincular(qint64 Pid)
    {
        fAlca = CreateJobObjectW(nullptr, nullptr);
        if (fAlca) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limites = {};
            Limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(fAlca, JobObjectExtendedLimitInformation, &Limites,
                                    sizeof Limites);
            HANDLE Filho = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(Pid));
            if (Filho) {
                AssignProcessToJobObject(fAlca, Filho);
                CloseHandle(Filho);
            }
        }
        return Retomar(DWORD(Pid));
    }
    void Encerrar()
    {
        if (fAlca && TerminateJobObject(fAlca, 1))
            fEncerrado = true;
    }

private:
    // A process created suspended has one thread: its first, which ResumeThread lets go.
    static bool Retomar(DWORD Pid)
    {
        const HANDLE Fotografia = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (Fotografia == INVALID_HANDLE_VALUE)
            return false;
        bool Retomado = false;
        THREADENTRY32 Linha = {};
        Linha.dwSize = sizeof Linha;
        for (BOOL Ha = Thread32First(Fotografia, &Linha); Ha && !Retomado;
             Ha = Thread32Next(Fotografia, &Linha)) {
            if (Linha.th32OwnerProcessID != Pid)
                continue;
            if (const HANDLE Fio = OpenThread(THREAD_SUSPEND_RESUME, FALSE, Linha.th32ThreadID)) {
                Retomado = ResumeThread(Fio) != DWORD(-1);
                CloseHandle(Fio);
            }
        }
        CloseHandle(Fotografia);
        return Retomado;
    }

    HANDLE fAlca = nullptr;
    bool fEncerrado = false;
};
#endif

// One run of a child: the process, what it has printed, and the first exception a callback
// raised (nothing may throw through Qt's event loop).
class TExecucao final
{
public:
    TExecucao(const QString &Programa, const QStringList &Argumentos, const QString &Work,
              const TExecOpcoes &Opcoes)
        : fPrograma(Programa), fOpcoes(Opcoes)
    {
        fProcesso.setProcessChannelMode(QProcess::MergedChannels);
        fProcesso.setProgram(Programa);
        fProcesso.setArguments(Argumentos);
        if (!Work.isEmpty())
            fProcesso.setWorkingDirectory(Work);
    }
    ~TExecucao()
    {
        if (fProcesso.state() != QProcess::NotRunning)
            Matar();
    }

    void Preparar(bool Mostrar);
    void Iniciar();
    void Aguardar();
    TExecResultado Concluir();

private:
    void EntradaPreparar();
    void FilhoPreparar(bool Mostrar);
    void Guardar(const std::function<void()> &Acao);
    void Matar();
    void SaidaLer();
    void Alimentar();
    void RelogiosLigar(QTimer &Relogio, QTimer &Vigia);

    QString fPrograma;
    const TExecOpcoes &fOpcoes;
    QProcess fProcesso;
    QFile fFonte;
    bool fFluxo = false;
    bool fEntradaFechada = false;
    qint64 fEntregues = 0;
    TSaidaLimitada fSaida;
    std::exception_ptr fErro;
    bool fFim = false;
    QEventLoop fLaco;
#ifdef Q_OS_WIN
    TTrabalho fTrabalho;
#endif
};

void TExecucao::Preparar(bool Mostrar)
{
    EntradaPreparar();
    FilhoPreparar(Mostrar);
    QObject::connect(&fProcesso, &QProcess::readyReadStandardOutput, &fLaco,
                     [this] { SaidaLer(); });
    QObject::connect(&fProcesso, &QProcess::finished, &fLaco, [this] {
        fFim = true;
        fLaco.quit();
    });
}

void TExecucao::EntradaPreparar()
{
    // Fed by us when the caller follows how much the child has taken; memory stays bounded.
    fFluxo = !fOpcoes.EntradaArquivo.isEmpty() && bool(fOpcoes.EntradaAndamento);
#ifdef Q_OS_WIN
    // Always, here: the file Qt opens for a child's input stays open after the run (Qt 6.4,
    // seen under Wine), and an open file cannot be removed. Ours closes with the run.
    fFluxo = !fOpcoes.EntradaArquivo.isEmpty();
#endif
    if (fFluxo) {
        fFonte.setFileName(fOpcoes.EntradaArquivo);
        if (!fFonte.open(QIODevice::ReadOnly))
            throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo %1")
                                .arg(Nativo(fOpcoes.EntradaArquivo)));
    } else if (!fOpcoes.EntradaArquivo.isEmpty()) {
        fProcesso.setStandardInputFile(fOpcoes.EntradaArquivo);
    }
}

// The child's window (Windows) or its process group and death with us (elsewhere).
void TExecucao::FilhoPreparar(bool Mostrar)
{
#ifdef Q_OS_WIN
    fProcesso.setCreateProcessArgumentsModifier([Mostrar](QProcess::CreateProcessArguments *Args) {
        Args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        Args->startupInfo->wShowWindow = Mostrar ? SW_SHOWNORMAL : SW_HIDE;
        // Let run once it is in its job (TTrabalho::Vincular).
        Args->flags |= CREATE_SUSPENDED;
        // Qt gives a console program no window at all when we have no console.
        if (Mostrar)
            Args->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
    });
#else
    Q_UNUSED(Mostrar);
    const bool Privado = fOpcoes.Privado;
    const pid_t Pai = ::getpid();
    // In the child, between fork and exec: only async-signal-safe calls.
    fProcesso.setChildProcessModifier([Privado, Pai] {
        if (Privado)
            ::umask(077);
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        // We may have died before the line above: the signal would then never come.
        if (::getppid() != Pai)
            ::_exit(127);
    });
#endif
}

void TExecucao::Guardar(const std::function<void()> &Acao)
{
    if (fErro)
        return;
    try {
        Acao();
    } catch (...) {
        fErro = std::current_exception();
        Matar();
    }
}

// The child and whatever it started: its process group, or on Windows its job.
void TExecucao::Matar()
{
#ifdef Q_OS_WIN
    fTrabalho.Encerrar();
#else
    if (fProcesso.processId() > 0)
        ::kill(-pid_t(fProcesso.processId()), SIGKILL);
#endif
    fProcesso.kill();
}

void TExecucao::SaidaLer()
{
    const QByteArray Bloco = fProcesso.readAllStandardOutput();
    if (Bloco.isEmpty())
        return;
    fSaida.Incluir(Bloco);
    if (fOpcoes.Saida)
        Guardar([&] { fOpcoes.Saida(Bloco); });
}

// Keeps up to two megabytes queued for the child; closes its input once the file is queued.
void TExecucao::Alimentar()
{
    constexpr qint64 Bloco = 1024 * 1024;
    while (!fEntradaFechada && fProcesso.bytesToWrite() < 2 * Bloco) {
        const QByteArray Dados = fFonte.read(Bloco);
        if (Dados.isEmpty()) {
            fProcesso.closeWriteChannel();
            fEntradaFechada = true;
            break;
        }
        fProcesso.write(Dados);
    }
}

void TExecucao::Iniciar()
{
    fProcesso.start(QIODevice::ReadWrite);
#ifdef Q_OS_WIN
    // A program just unpacked may be held for a moment by a virus scanner (and under Wine the
    // start fails now and then under load): a few short retries before giving up.
    for (int Espera : {250, 1000, 3000}) {
        if (fProcesso.waitForStarted(-1) || !QFileInfo::exists(fProcesso.program()))
            break;
        QThread::msleep(Espera);
        fProcesso.start(QIODevice::ReadWrite);
    }
#endif
    if (!fProcesso.waitForStarted(-1))
        throw EOrvaErro(QStringLiteral("Não foi possível executar o programa %1: %2")
                            .arg(fPrograma, fProcesso.errorString()));
#ifdef Q_OS_WIN
    if (!fTrabalho.Vincular(fProcesso.processId())) {
        Matar();
        fProcesso.waitForFinished(-1);
        throw EOrvaErro(QStringLiteral("Não foi possível executar o programa %1: o processo "
                                       "criado não pôde ser iniciado")
                            .arg(fPrograma));
    }
#endif
    if (fOpcoes.EntradaArquivo.isEmpty()) {
        if (!fOpcoes.Entrada.isEmpty())
            fProcesso.write(fOpcoes.Entrada);
        fProcesso.closeWriteChannel();
    }
    if (fFluxo) {
        QObject::connect(&fProcesso, &QProcess::bytesWritten, &fLaco, [this](qint64 Bytes) {
            fEntregues += Bytes;
            if (fOpcoes.EntradaAndamento)
                Guardar([this] { fOpcoes.EntradaAndamento(fEntregues); });
            if (!fErro)
                Alimentar();
        });
        Alimentar();
    }
}

void TExecucao::RelogiosLigar(QTimer &Relogio, QTimer &Vigia)
{
    if (fOpcoes.Andamento) {
        QObject::connect(&Relogio, &QTimer::timeout, &fLaco,
                         [this] { Guardar([this] { fOpcoes.Andamento(); }); });
        Relogio.start(qMax(10, fOpcoes.IntervaloMs));
    }
    // The stop is honoured here, not only by callers that watch the run: a 7-Zip packing with
    // no observer or a query to the database ends as promptly as a dump.
    if (fOpcoes.Interrompivel) {
        QObject::connect(&Vigia, &QTimer::timeout, &fLaco,
                         [this] { Guardar([] { TEstado::CancelamentoVerificar(); }); });
        Vigia.start(VigiaMs);
    }
}

void TExecucao::Aguardar()
{
    QTimer Relogio, Vigia;
    RelogiosLigar(Relogio, Vigia);
    if (!fFim)
        fLaco.exec();
    // When the application is quitting every event loop returns at once, and a new one would
    // too: keep serving events, blocking until the next one, until the child has really ended.
    while (!fFim)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TExecResultado TExecucao::Concluir()
{
    SaidaLer();
    if (fErro)
        std::rethrow_exception(fErro);
    TExecResultado Resultado;
    Resultado.Saida = fSaida.Texto();
    Resultado.CodigoSaida = fProcesso.exitCode();
    Resultado.Terminou = fProcesso.exitStatus() == QProcess::NormalExit;
    return Resultado;
}

} // namespace

TExecResultado TExecUtils::ExecuteAndWait(const QString &Programa, const QStringList &Argumentos,
                                          const QString &Work, bool Mostrar,
                                          const TExecOpcoes &Opcoes)
{
    if (Opcoes.Interrompivel)
        TEstado::CancelamentoVerificar();
    TExecucao Execucao(Programa, Argumentos, Work, Opcoes);
    Execucao.Preparar(Mostrar);
    Execucao.Iniciar();
    Execucao.Aguardar();
    return Execucao.Concluir();
}
