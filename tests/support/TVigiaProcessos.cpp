#include "TVigiaProcessos.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

TVigiaProcessos::TVigiaProcessos() : fThread([this] { Rodar(); }) {}

TVigiaProcessos::~TVigiaProcessos()
{
    fParar = true;
    fThread.join();
}

QStringList TVigiaProcessos::Vistos() const
{
    std::lock_guard<std::mutex> Trava(fTrava);
    return fVistos;
}

QList<uint> TVigiaProcessos::ModosOpcoes() const
{
    std::lock_guard<std::mutex> Trava(fTrava);
    return fModos;
}

void TVigiaProcessos::Rodar()
{
    const QByteArray Pai = QByteArray::number(static_cast<qint64>(::getpid()));
    while (!fParar) {
        const QStringList Pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &Pid : Pids) {
            if (!Pid.at(0).isDigit())
                continue;
            QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
            if (!Stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (comm) state ppid ...": comm may hold spaces, so count from the last ')'.
            const QByteArray Linha = Stat.readAll();
            const QList<QByteArray> Campos = Linha.mid(Linha.lastIndexOf(')') + 2).split(' ');
            if (Campos.size() < 2 || Campos.at(1) != Pai)
                continue;
            QFile Cmd(QStringLiteral("/proc/%1/cmdline").arg(Pid));
            if (!Cmd.open(QIODevice::ReadOnly))
                continue;
            const QByteArray Bruto = Cmd.readAll();
            if (Bruto.isEmpty())
                continue;
            QStringList Argumentos;
            for (const QByteArray &Arg : Bruto.split('\0'))
                Argumentos << QString::fromLocal8Bit(Arg);
            const QString Texto = Argumentos.join(QLatin1Char(' ')).trimmed();
            std::lock_guard<std::mutex> Trava(fTrava);
            if (!fVistos.contains(Texto))
                fVistos << Texto;
            for (const QString &Arg : Argumentos) {
                if (!Arg.startsWith(QLatin1String("--defaults-extra-file=")))
                    continue;
                struct stat Info;
                if (::stat(Arg.mid(22).toLocal8Bit().constData(), &Info) == 0)
                    fModos << (Info.st_mode & 07777);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
