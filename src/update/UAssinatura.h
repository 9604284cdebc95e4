#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Signed update packages. Beside its files a signed package holds, at its root, a list of every
// other file's path and SHA-256 ("assinatura.lst") and the Ed25519 signature of that list's bytes
// ("assinatura.sig"). Widget-free: the task list page, the update job and the command line share
// it.
namespace TAssinatura {

inline constexpr char ListaNome[] = "assinatura.lst";
inline constexpr char AssinaturaNome[] = "assinatura.sig";
// First line of the list: what it is and its format, so a signature made for anything else
// never passes for a package's.
inline constexpr char ListaCabecalho[] = "OrvaSuporte pacote assinado 1";

// A public key trusted to sign packages, and the name shown for it.
struct TChave
{
    QString Nome;
    QByteArray Pem;
};

// The maker's production key, built in; its private half never leaves the maker.
TChave ChavePadrao();
// A public key file in PEM ("openssl pkey -pubout"); its name is the file's base name.
// Raises EOrvaErro when it cannot be read or holds no Ed25519 public key.
TChave ChaveLer(const QString &Arquivo);
// The keys this installation trusts: the files named by the setting "ChavesPacotes" (separated
// by ";", relative ones beside the settings file), else the built-in key. Raises as ChaveLer.
QList<TChave> ChavesConfiaveis();
// Setting "ExigirAssinatura=Sim": unsigned packages are refused without asking.
bool AssinaturaExigida();

// What checking an unpacked package found.
struct TVerificacao
{
    bool Assinado = false; // false: no signature files at all (a package made before signing)
    QString Chave;         // the trusted key whose signature matched
    int Arquivos = 0;      // files named by the list
};

// Checks the unpacked package in Pasta against the trusted Chaves: the signature of the list
// under one of them, then every file of the tree against the list (none added, removed or
// changed). Links and special files are refused, signed or not. Raises EOrvaErro, the package
// refused, on any mismatch; an unsigned package is no error here.
TVerificacao Verificar(const QString &Pasta, const QList<TChave> &Chaves);

// The list for every file under Pasta, sorted by path; the signature files at its root are
// left out. Raises EOrvaErro for a link, a special file, a name no package may carry, or a
// folder without "manifesto.txt".
QByteArray ListaMontar(const QString &Pasta);
// The Ed25519 signature of Dados with a private key in PEM ("openssl genpkey -algorithm
// ed25519"). Raises EOrvaErro when the key cannot be read or is not Ed25519.
QByteArray Assinar(const QByteArray &Dados, const QByteArray &ChavePrivadaPem);
// The trusted key that is the public half of ChavePrivadaPem; empty when none is.
QString ChaveCorrespondente(const QByteArray &ChavePrivadaPem, const QList<TChave> &Chaves);

// Builds the signed package Saida from the folder Pasta (its tree as the package root),
// protected by Senha; an existing Saida is replaced. Returns how many files were signed.
int PacoteCriar(const QString &Pasta, const QString &Saida, const QByteArray &ChavePrivadaPem,
                const QString &Senha);

} // namespace TAssinatura
