#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Encrypted backups. Each archive is packed under a random password of its own; that password
// is sealed beside it in "<archive>.chave", a CMS EnvelopedData (DER) that the maker's recovery
// certificates and the customer's recovery code each open, by this program or by
// "openssl cms -decrypt". Widget-free; the cryptography is OpenSSL's.
namespace TChaveBackup {

// "<archive>.chave": the sealed password's file beside its archive.
QString Nome(const QString &Arquivo);

// A certificate that may open every sealed password, and the file it came from.
struct TCertificado
{
    QString Arquivo;
    QByteArray Pem;
};

// The certificates named by the setting "ChaveRecuperacao" (PEM files separated by ";",
// relative ones beside the settings file). Raises EOrvaErro naming the file when one cannot be
// read or holds no certificate.
QList<TCertificado> Certificados();
// The setting "CriptografarBackup" (Sim/Nao); unset means Sim when ChaveRecuperacao names a
// certificate. Raises EOrvaErro naming the setting for any other value.
bool Ligada();

// A new archive password: 32 random bytes, as 43 characters of base64url.
QString SenhaGerar();
// Whether Texto has the form SenhaGerar gives: a damaged seal never yields a password.
bool SenhaValida(const QString &Texto);

// A new recovery code a person can write down: 25 characters in five groups of five
// ("7KQ2M-..."), from an alphabet without look-alike letters and digits.
QString CodigoGerar();
// Texto as typed (any case, blanks or dashes anywhere) in the form CodigoGerar gives; empty
// when it cannot be a code.
QString CodigoNormalizar(const QString &Texto);

// Seals Senha for every certificate and, when Codigo is not empty, for that code (a password
// recipient). Raises EOrvaErro when there is no recipient or OpenSSL fails.
QByteArray Selar(const QString &Senha, const QList<TCertificado> &Certificados,
                 const QString &Codigo);
// The password sealed in Envelope (DER or PEM), opened with the recovery code. Raises
// EOrvaErro with TCausa::CodigoRecuperacao when the code does not open it, and EOrvaErro when
// the file is damaged.
QString AbrirCodigo(const QByteArray &Envelope, const QString &Codigo);
// Whether Envelope was sealed for a recovery code too (false: the maker's keys alone open it).
// Raises EOrvaErro when the file is damaged.
bool CodigoAbre(const QByteArray &Envelope);
// The same with a private key in PEM (the maker's).
QString AbrirChave(const QByteArray &Envelope, const QByteArray &PrivadaPem);
// A ".chave" file's bytes; raises EOrvaErro when it cannot be read or is too big to be one.
QByteArray Ler(const QString &Arquivo);

} // namespace TChaveBackup
