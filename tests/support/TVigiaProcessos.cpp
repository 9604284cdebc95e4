/*
 * A thread started by the constructor polls the process table every 2 ms while the object lives.
 * For each child of this process it records the command line. On Linux it also records environment
 * entries and the permission bits of any file named by --defaults-extra-file=. Command lines and
 * environment entries are kept without duplicates, and all three lists are guarded by one mutex.
 * The destructor raises the stop flag and joins, so the thread ends only after finishing its
 * current pass.
 */
#include "TVigiaProcessos.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h
#include <tlhelp32.h>
#include <winternl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// fThread is declared last in the class, so fParar, the mutex and the lists that Rodar touches are
// already built when the thread starts; declaring it earlier would let the thread use
// uninitialised members.
TVigiaProcessos::TVigiaProcessos() : fThread([this] { Rodar(); }) {}

TVigiaProcessos::~TVigiaProcessos()
{
    fParar = true;
    // Waits at most for the current pass and its 2 ms sleep, since the loop checks fParar only
    // between passes.
    fThread.join();
}

QStringList TVigiaProcessos::Vistos() const
{
    std::lock_guard<std::mutex> Trava(fTrava);
    // Returns a copy taken under the lock, so callers can iterate while the thread keeps
    // appending.
    return fVistos;
}

QStringList TVigiaProcessos::Ambientes() const
{
    std::lock_guard<std::mutex> Trava(fTrava);
    return fAmbientes;
}

QList<uint> TVigiaProcessos::ModosOpcoes() const
{
    std::lock_guard<std::mutex> Trava(fTrava);
    return fModos;
}

#ifdef Q_OS_WIN
namespace {
// The command line a process was given, read from its own memory (its PEB), as any program of
// the same user can; empty until the process has set it up.
QString LinhaDeComando(DWORD Pid)
{
    const HANDLE Processo = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, Pid);
    if (!Processo)
        return QString();
    QString Linha;
    PROCESS_BASIC_INFORMATION Basica = {};
    PEB Peb = {};
    RTL_USER_PROCESS_PARAMETERS Parametros = {};
    // Each read follows a pointer taken from the previous one; any failure leaves Linha empty.
    if (NtQueryInformationProcess(Processo, ProcessBasicInformation, &Basica, sizeof Basica,
                                  nullptr) == 0 &&
        ReadProcessMemory(Processo, Basica.PebBaseAddress, &Peb, sizeof Peb, nullptr) &&
        Peb.ProcessParameters &&
        ReadProcessMemory(Processo, Peb.ProcessParameters, &Parametros, sizeof Parametros,
                          nullptr) &&
        Parametros.CommandLine.Buffer) {
        // Length counts bytes, not characters, and the buffer has no terminating NUL: a Length of
        // 20 gives a 10-character string.
        std::wstring Texto(Parametros.CommandLine.Length / sizeof(wchar_t), L'\0');
        if (ReadProcessMemory(Processo, Parametros.CommandLine.Buffer, Texto.data(),
                              Parametros.CommandLine.Length, nullptr))
            Linha = QString::fromStdWString(Texto);
    }
    CloseHandle(Processo);
    return Linha;
}
} // namespace

// Windows: the children in a process snapshot, their command lines from their memory; there
// are no file modes to record.
void TVigiaProcessos::Rodar()
{
    const DWORD Pai = GetCurrentProcessId();
    while (!fParar) {
        const HANDLE Fotografia = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W Item = {};
        Item.dwSize = sizeof Item;
        for (BOOL Ha = Fotografia != INVALID_HANDLE_VALUE && Process32FirstW(Fotografia, &Item); Ha;
             Ha = Process32NextW(Fotografia, &Item)) {
            if (Item.th32ParentProcessID != Pai)
                continue;
            // An empty result, from a child not yet set up or not readable, is not stored, so a
            // later pass can still record it.
            const QString Texto = LinhaDeComando(Item.th32ProcessID).trimmed();
            std::lock_guard<std::mutex> Trava(fTrava);
            if (!Texto.isEmpty() && !fVistos.contains(Texto))
                fVistos << Texto;
        }
        if (Fotografia != INVALID_HANDLE_VALUE)
            CloseHandle(Fotografia);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
#else
void TVigiaProcessos::Rodar()
{
    // The parent pid appears in /proc/<pid>/stat as decimal text, so it is converted to that form
    // once for a byte comparison.
    const QByteArray Pai = QByteArray::number(static_cast<qint64>(::getpid()));
    while (!fParar) {
        const QStringList Pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &Pid : Pids) {
            // Skips non-process entries such as "self".
            if (!Pid.at(0).isDigit())
                continue;
            QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
            if (!Stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (comm) state ppid ...": comm may hold spaces, so count from the last ')'.
            const QByteArray Linha = Stat.readAll();
            // Skipping ") " after the last ')' leaves "state ppid ...": for "42 (a) b) S 7 ..."
            // this gives "S 7 ...", so field 1 is "7".
            const QList<QByteArray> Campos = Linha.mid(Linha.lastIndexOf(')') + 2).split(' ');
            if (Campos.size() < 2 || Campos.at(1) != Pai)
                continue;
            QFile Cmd(QStringLiteral("/proc/%1/cmdline").arg(Pid));
            if (!Cmd.open(QIODevice::ReadOnly))
                continue;
            const QByteArray Bruto = Cmd.readAll();
            // An empty cmdline, as for a zombie, is skipped.
            if (Bruto.isEmpty())
                continue;
            QStringList Argumentos;
            // cmdline ends with a NUL, so the split yields a trailing empty argument; joining then
            // adds a trailing space that trimmed() removes.
            for (const QByteArray &Arg : Bruto.split('\0'))
                Argumentos << QString::fromLocal8Bit(Arg);
            const QString Texto = Argumentos.join(QLatin1Char(' ')).trimmed();
            QFile Ambiente(QStringLiteral("/proc/%1/environ").arg(Pid));
            const QByteArray Variaveis =
                Ambiente.open(QIODevice::ReadOnly) ? Ambiente.readAll() : QByteArray();
            std::lock_guard<std::mutex> Trava(fTrava);
            if (!fVistos.contains(Texto))
                fVistos << Texto;
            for (const QByteArray &Variavel : Variaveis.split('\0')) {
                const QString Entrada = QString::fromLocal8Bit(Variavel);
                if (!Entrada.isEmpty() && !fAmbientes.contains(Entrada))
                    fAmbientes << Entrada;
            }
            for (const QString &Arg : Argumentos) {
                if (!Arg.startsWith(QLatin1String("--defaults-extra-file=")))
                    continue;
                struct stat Info;
                // 22 is the length of "--defaults-extra-file=". stat succeeds only while the file
                // still exists. The 07777 mask drops the file-type bits, so 0100600 becomes 0600.
                if (::stat(Arg.mid(22).toLocal8Bit().constData(), &Info) == 0)
                    fModos << (Info.st_mode & 07777);
            }
        }
        // The short pause helps catch children that live only briefly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
#endif
