#pragma once

#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

// Watches from a thread while it lives and records the command lines of this process's
// children (Linux: /proc; Windows: their memory), to prove what other users could see of them.
class TVigiaProcessos
{
public:
    TVigiaProcessos();
    ~TVigiaProcessos();

    // Each child command line seen, arguments joined by spaces.
    QStringList Vistos() const;
    // Modes of the files named by --defaults-extra-file= while they existed.
    QList<uint> ModosOpcoes() const;

private:
    void Rodar();

    std::atomic_bool fParar{false};
    mutable std::mutex fTrava;
    QStringList fVistos;
    QList<uint> fModos;
    std::thread fThread;
};
