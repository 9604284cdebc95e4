#pragma once

#include "UAssinatura.h"
#include "UAssinaturaTeste.h"
#include "UPacoteTeste.h"
#include "UProgramaTeste.h"
#include "UTesteBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// What the hostile-package tests share: a small signed package, its hostile twin, the program
// run as the maker and the customer run it, raw names, and a second account on the machine.
// ORVA_PROGRAMA and ORVA_DONO come from the test's build.

inline const TPacoteConteudo Conteudo = {
    {"manifesto.txt", "#4.0.0#\r\n* cria.sql\r\n4.1 scripts\\dados.sql\r\n"},
    {"cria.sql", "CREATE TABLE assinada (id INT);\n"},
    {"scripts/dados.sql", "INSERT INTO assinada VALUES (1);\n"},
};

// The same package with its first script turned against the customer.
inline TPacoteConteudo Hostil()
{
    TPacoteConteudo Outro = Conteudo;
    Outro[1].second = "CREATE TABLE invasor (id INT);\n";
    return Outro;
}

#ifndef Q_OS_WIN
// A file, a folder or a link whose name is raw bytes, made by the system's own calls.
inline bool BrutoCriar(const QString &Pasta, const QByteArray &Nome, char Tipo)
{
    const QByteArray Caminho = QFile::encodeName(Pasta) + '/' + Nome;
    if (Tipo == 'd')
        return ::mkdir(Caminho.constData(), 0755) == 0;
    if (Tipo == 'l')
        return ::symlink("/etc", Caminho.constData()) == 0;
    const int Fd = ::open(Caminho.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    const bool Ok = Fd >= 0 && ::write(Fd, "#!/bin/sh\ntouch /tmp/x\n", 23) == 23;
    if (Fd >= 0)
        ::close(Fd);
    return Ok;
}
#endif

// A list in the signed format for exactly these files of Pasta, however they are named.
inline QByteArray ListaManual(const QString &Pasta, QStringList Nomes)
{
    std::sort(Nomes.begin(), Nomes.end(),
              [](const QString &A, const QString &B) { return A.toUtf8() < B.toUtf8(); });
    QByteArray Lista = QByteArray(TAssinatura::ListaCabecalho) + '\n';
    for (const QString &Nome : Nomes)
        Lista += TAssinatura::Sha256(QDir(Pasta).filePath(Nome)) + "  " + Nome.toUtf8() + '\n';
    return Lista;
}

// Runs a shell script as another account; true when it ended with status 0.
inline bool ComoConta(const QString &Conta, const QString &Script,
                      const QStringList &Argumentos = {})
{
    QProcess Processo;
    Processo.start(QStringLiteral("runuser"),
                   QStringList{"-u", Conta, "--", "sh", "-c", Script, "sh"} + Argumentos);
    return Processo.waitForFinished(60000) && Processo.exitStatus() == QProcess::NormalExit &&
           Processo.exitCode() == 0;
}

// The test fixtures' account helpers: an account marked as this process's, removed with it.
inline bool ContaComando(const QString &Comando, const QString &Conta)
{
    const QString Pid = QString::number(QCoreApplication::applicationPid());
    return TesteExecutar(
        QStringLiteral("bash"),
        {"-c", "source \"$1\" && " + Comando + " \"$2\" \"$3\" \"$(dono_inicio \"$3\")\"", "bash",
         QStringLiteral(ORVA_DONO), Conta, Pid});
}

#ifndef Q_OS_WIN
// Processes whose command line holds Marca; with Matar, killed too.
inline int Processos(const QByteArray &Marca, bool Matar = false)
{
    int Achados = 0;
    QDirIterator Item(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (Item.hasNext()) {
        const QString Pasta = Item.next();
        if (!TesteLer(Pasta + QStringLiteral("/cmdline")).contains(Marca))
            continue;
        ++Achados;
        if (Matar)
            ::kill(pid_t(Item.fileName().toLongLong()), SIGKILL);
    }
    return Achados;
}
#endif
