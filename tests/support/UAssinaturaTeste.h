#pragma once

#include "UAssinatura.h"
#include "UPacoteTeste.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <openssl/evp.h>
#include <openssl/pem.h>
#endif

// Signed packages for the tests: key pairs made as the maker makes them ("openssl genpkey"), and
// packages signed by the program's own signing, or built by hand from a folder a test tampered
// with.

// Runs a program and waits; true when it ended with status 0.
inline bool TesteExecutar(const QString &Programa, const QStringList &Argumentos,
                          const QString &Pasta = QString())
{
    QProcess Processo;
    Processo.setWorkingDirectory(Pasta);
    Processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Processo.start(Programa, Argumentos);
    return Processo.waitForFinished(60000) && Processo.exitStatus() == QProcess::NormalExit &&
           Processo.exitCode() == 0;
}

// A key pair in Pasta: Nome.pem (private) and Nome.pub.pem (public, named Nome).
struct TChavesTeste
{
    QString Privada;
    QString Publica;
    QByteArray PrivadaPem() const { return TesteLer(Privada); }
};

#ifdef Q_OS_WIN
// The same two PEM files made with libcrypto: under Wine no openssl program can be run.
inline bool ChavesGravar(const TChavesTeste &Chaves)
{
    EVP_PKEY *Chave = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!Chave)
        return false;
    bool Ok = false;
    if (BIO *Privada = BIO_new_file(QFile::encodeName(Chaves.Privada).constData(), "wb")) {
        Ok = PEM_write_bio_PrivateKey(Privada, Chave, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        BIO_free(Privada);
    }
    if (BIO *Publica = BIO_new_file(QFile::encodeName(Chaves.Publica).constData(), "wb")) {
        Ok = PEM_write_bio_PUBKEY(Publica, Chave) == 1 && Ok;
        BIO_free(Publica);
    } else {
        Ok = false;
    }
    EVP_PKEY_free(Chave);
    return Ok;
}
#endif

inline TChavesTeste ChavesCriar(const QString &Pasta, const QString &Nome)
{
    QDir().mkpath(Pasta);
    const TChavesTeste Chaves{QDir(Pasta).filePath(Nome + QStringLiteral(".pem")),
                              QDir(Pasta).filePath(Nome + QStringLiteral(".pub.pem"))};
#ifdef Q_OS_WIN
    if (!ChavesGravar(Chaves))
        qFatal("libcrypto could not make the key pair %s", qPrintable(Nome));
#else
    if (!TesteExecutar(QStringLiteral("openssl"),
                       {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                        QStringLiteral("ed25519"), QStringLiteral("-out"), Chaves.Privada}) ||
        !TesteExecutar(QStringLiteral("openssl"),
                       {QStringLiteral("pkey"), QStringLiteral("-in"), Chaves.Privada,
                        QStringLiteral("-pubout"), QStringLiteral("-out"), Chaves.Publica}))
        qFatal("openssl could not make the key pair %s", qPrintable(Nome));
#endif
    return Chaves;
}

// Writes the entries of Conteudo under Pasta (".exe" entries executable).
inline void PastaPreencher(const QString &Pasta, const TPacoteConteudo &Conteudo)
{
    for (const auto &[Nome, Dados] : Conteudo) {
        const QString Caminho = QDir(Pasta).filePath(Nome);
        TesteGravar(Caminho, Dados);
        if (Nome.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            QFile::setPermissions(Caminho, QFile::permissions(Caminho) | QFileDevice::ExeOwner);
    }
}

// Signs the folder in place: the list and its signature at its root, as the signing tool does.
inline void PastaAssinar(const QString &Pasta, const QByteArray &PrivadaPem)
{
    const QByteArray Lista = TAssinatura::ListaMontar(Pasta);
    TesteGravar(QDir(Pasta).filePath(QLatin1String(TAssinatura::ListaNome)), Lista);
    TesteGravar(QDir(Pasta).filePath(QLatin1String(TAssinatura::AssinaturaNome)),
                TAssinatura::Assinar(Lista, PrivadaPem));
}

// Packs the folder exactly as it stands, links kept as links, with Senha on 7-Zip's input.
inline bool PastaCompactar(const QString &Pasta, const QString &Arquivo, const QString &Senha)
{
    QFile::remove(Arquivo);
    QProcess Zip;
    Zip.setWorkingDirectory(Pasta);
    Zip.start(Teste7Zip(), {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-snl"),
                            QStringLiteral("-bso0"), QStringLiteral("-bsp0"), QStringLiteral("-p"),
                            QStringLiteral("--"), Arquivo, QStringLiteral(".")});
    Zip.write(Senha.toUtf8() + '\n');
    Zip.closeWriteChannel();
    return Zip.waitForFinished(30000) && Zip.exitStatus() == QProcess::NormalExit &&
           Zip.exitCode() == 0;
}

// A package signed by the program's signing tool from a fresh folder holding Conteudo.
inline bool PacoteAssinadoCriar(const QString &Arquivo, const TPacoteConteudo &Conteudo,
                                const QString &Senha, const QByteArray &PrivadaPem)
{
    QTemporaryDir Pasta;
    if (!Pasta.isValid())
        return false;
    PastaPreencher(Pasta.path(), Conteudo);
    return TAssinatura::PacoteCriar(Pasta.path(), Arquivo, PrivadaPem, Senha) ==
           int(Conteudo.size());
}
