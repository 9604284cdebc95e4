#pragma once

#include <QProcess>
#include <QString>

// A recovery key pair of this test run (RSA, self-signed, one day): tests never use a real one.
struct TParRecuperacao
{
    QString Certificado; // PEM certificate, for ChaveRecuperacao
    QString Privada;     // PEM private key, unencrypted
};

// Made with the openssl program in Pasta; empty paths when it failed.
inline TParRecuperacao ParRecuperacaoCriar(const QString &Pasta, const QString &Nome)
{
    const TParRecuperacao Par{Pasta + QLatin1Char('/') + Nome + QStringLiteral(".crt"),
                              Pasta + QLatin1Char('/') + Nome + QStringLiteral(".key")};
    QProcess Openssl;
    Openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=recuperacao de teste ") + Nome, QStringLiteral("-keyout"),
                   Par.Privada, QStringLiteral("-out"), Par.Certificado});
    if (!Openssl.waitForFinished(60000) || Openssl.exitCode() != 0)
        return {};
    return Par;
}
