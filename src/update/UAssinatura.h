#pragma once

#include <QByteArray>
#include <QHash>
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
    QByteArray Lista;      // the signed list's bytes
};

// Checks the unpacked package in Pasta against the trusted Chaves: the signature of the list
// under one of them, then every file of the tree against the list (none added, removed or
// changed). Names are read as the disk holds them; links, special files and names that are not
// UTF-8 are refused, signed or not. Raises EOrvaErro, the package refused, on any mismatch; an
// unsigned package is no error here.
TVerificacao Verificar(const QString &Pasta, const QList<TChave> &Chaves);
// Every file of the tree in Pasta against Lista (a list in the signed format, its signature
// already proven or made here), the signature files at its root aside. Returns how many files
// the list names; raises as Verificar.
int Conferir(const QString &Pasta, const QByteArray &Lista);
// The list's entries, path -> SHA-256 in lower-case hex. Raises EOrvaErro when it is malformed:
// a bad line, a path no package may hold, or two paths Windows sees as one file.
QHash<QString, QByteArray> ListaEntradas(const QByteArray &Lista);
// SHA-256 of a file in lower-case hex, read in blocks (any size, constant memory) with events
// served and a stop heard between them.
QByteArray Sha256(const QString &Arquivo);

// The list for every file under Pasta, sorted by path; the signature files at its root are
// left out. Raises EOrvaErro for a link, a special file, a name no package may carry, two names
// Windows sees as one, or a folder without "manifesto.txt".
QByteArray ListaMontar(const QString &Pasta);
// The Ed25519 signature of Dados with a private key in PEM ("openssl genpkey -algorithm
// ed25519"). Raises EOrvaErro when the key cannot be read or is not Ed25519.
QByteArray Assinar(const QByteArray &Dados, const QByteArray &ChavePrivadaPem);
// The public half of ChavePrivadaPem, named "assinante".
TChave ChavePublica(const QByteArray &ChavePrivadaPem);
// The trusted key that is the public half of ChavePrivadaPem; empty when none is.
QString ChaveCorrespondente(const QByteArray &ChavePrivadaPem, const QList<TChave> &Chaves);

// Builds the signed package Saida from the folder Pasta (its tree as the package root),
// protected by Senha; an existing Saida is replaced. Refuses a manifest whose task lines leave
// the folder, as opening does. Packs from a copy in a private working folder that goes on every
// end, a stop included. Returns how many files were signed.
int PacoteCriar(const QString &Pasta, const QString &Saida, const QByteArray &ChavePrivadaPem,
                const QString &Senha);

} // namespace TAssinatura
