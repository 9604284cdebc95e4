#pragma once

#include "U7Zip.h"
#include "UTesteBase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Builds update packages the way the maker does: 7-Zip with the password on its standard input.
// Entries are (path relative to the root, content); names ending in ".exe" get the exec bit.
using TPacoteConteudo = QList<QPair<QString, QByteArray>>;

// The 7-Zip the program itself finds: 7zz here, 7za.exe under Wine (a Linux 7zz started from a
// Windows test would give back neither its output nor its exit status).
inline QString Teste7Zip()
{
    try {
        return T7Zip::ProgramaLocalizar();
    } catch (...) {
        return QStringLiteral("7zz");
    }
}

inline bool PacoteCriar(const QString &Arquivo, const TPacoteConteudo &Conteudo,
                        const QString &Senha)
{
    QTemporaryDir Raiz;
    if (!Raiz.isValid())
        return false;
    for (const auto &[Nome, Dados] : Conteudo) {
        const QString Caminho = Raiz.filePath(Nome);
        QDir().mkpath(QFileInfo(Caminho).absolutePath());
        QFile Saida(Caminho);
        if (!Saida.open(QIODevice::WriteOnly) || Saida.write(Dados) != Dados.size())
            return false;
        Saida.close();
        if (Nome.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            QFile::setPermissions(Caminho, QFile::permissions(Caminho) | QFileDevice::ExeOwner);
    }
    QFile::remove(Arquivo);
    QProcess Zip;
    Zip.setWorkingDirectory(Raiz.path());
    Zip.start(Teste7Zip(), {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bso0"),
                            QStringLiteral("-bsp0"), QStringLiteral("-p"), QStringLiteral("--"),
                            Arquivo, QStringLiteral(".")});
    Zip.write(Senha.toUtf8() + '\n');
    Zip.closeWriteChannel();
    return Zip.waitForFinished(30000) && Zip.exitStatus() == QProcess::NormalExit &&
           Zip.exitCode() == 0;
}

// A 7z of one file Nome holding Conteudo, made by the program's own packing, as bytes: remote
// content as the server's account sees it.
inline QByteArray Arquivo7z(const QString &Nome, const QByteArray &Conteudo,
                            const QString &Senha = QString())
{
    QTemporaryDir Pasta;
    const QString Dentro = Pasta.filePath(Nome);
    TesteGravar(Dentro, Conteudo);
    T7Zip().Compactar(Dentro, Pasta.filePath(QStringLiteral("a.7z")), Senha);
    return TesteLer(Pasta.filePath(QStringLiteral("a.7z")));
}
