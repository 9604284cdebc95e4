#pragma once

#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

// Watches from a thread while it lives and records the command lines of this process's
// children (Linux: /proc; Windows: their memory), and on Linux their environments, to prove
// what other users could see of them.
class TVigiaProcessos
{
public:
    TVigiaProcessos();
    ~TVigiaProcessos();

    // Each child command line seen, arguments joined by spaces.
    QStringList Vistos() const;
    // Each child's environment seen, one "NAME=value" per entry (Linux; empty on Windows).
    QStringList Ambientes() const;
    // Modes of the files named by --defaults-extra-file= while they existed.
    QList<uint> ModosOpcoes() const;

private:
    void Rodar();

    std::atomic_bool fParar{false};
    mutable std::mutex fTrava;
    QStringList fVistos;
    QStringList fAmbientes;
    QList<uint> fModos;
    std::thread fThread;
};
