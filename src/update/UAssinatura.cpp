/*
 * Verifies and creates Ed25519 signatures over a package's file list, a text of SHA-256 digests
 * and paths that is signed as a whole and stored beside the files under ListaNome and
 * AssinaturaNome. Verificar reads the unpacked tree and returns a default TVerificacao when both
 * files are absent, but refuses a package that has only one of them. It then tries each trusted
 * key in order, and ArvoreConferir hashes every listed file and requires the tree to hold exactly
 * those files and their folders. Trusted keys come from ChavesPacotes in the configuration, or
 * else the built-in key. Refusals are EOrvaErro carrying a common prefix.
 */
#include "UAssinatura.h"

#include "UArvorePacote.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UEstado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

namespace {

// The maker's production public key. Its private half is kept by the maker alone; tests and
// the demo sandbox trust key pairs of their own through "ChavesPacotes".
const char ChavePadraoPem[] = "-----BEGIN PUBLIC KEY-----\n"
                              "MCowBQYDK2VwAyEAT+HZr5qXZTee4YKy1eK+eqp6xXHz1gJTVbs32CTEmRA=\n"
                              "-----END PUBLIC KEY-----\n";

// Key files and lists are small; a bigger file is not one of ours.
constexpr qint64 ChaveTamanhoMaximo = 64 * 1024;
// This is the size cap on the list file when it is read for verification.
constexpr qint64 ListaTamanhoMaximo = 64 * 1024 * 1024;
// An Ed25519 signature is always 64 bytes, which both the signing and the verifying paths check.
constexpr int AssinaturaTamanho = 64;

// Deleters for the OpenSSL handles, so every early return or throw releases them.
struct TBioLiberar
{
    void operator()(BIO *B) const { BIO_free(B); }
};
struct TChaveLiberar
{
    void operator()(EVP_PKEY *K) const { EVP_PKEY_free(K); }
};
struct TContextoLiberar
{
    void operator()(EVP_MD_CTX *C) const { EVP_MD_CTX_free(C); }
};
using TBio = std::unique_ptr<BIO, TBioLiberar>;
using TChavePtr = std::unique_ptr<EVP_PKEY, TChaveLiberar>;
using TContexto = std::unique_ptr<EVP_MD_CTX, TContextoLiberar>;

TBio Memoria(const QByteArray &Dados)
{
    // BIO_new_mem_buf reads from Dados' buffer rather than copying it, so the caller's QByteArray
    // must outlive the returned BIO.
    return TBio(BIO_new_mem_buf(Dados.constData(), int(Dados.size())));
}

// A key protected by a passphrase fails instead of asking for it on a terminal.
int SemFrase(char *, int, int, void *)
{
    // Reporting a passphrase length of 0 makes a protected key fail to load.
    return 0;
}

TChavePtr PublicaLer(const QByteArray &Pem)
{
    const TBio Bio = Memoria(Pem);
    TChavePtr Chave(Bio ? PEM_read_bio_PUBKEY(Bio.get(), nullptr, SemFrase, nullptr) : nullptr);
    // The error queue is cleared so a failed parse does not leave errors behind for later OpenSSL
    // calls on this thread.
    ERR_clear_error();
    // A readable key of any other type is turned into null, so callers see only Ed25519 keys or
    // nothing.
    if (Chave && EVP_PKEY_id(Chave.get()) != EVP_PKEY_ED25519)
        Chave.reset();
    return Chave;
}

TChavePtr PrivadaLer(const QByteArray &Pem)
{
    const TBio Bio = Memoria(Pem);
    TChavePtr Chave(Bio ? PEM_read_bio_PrivateKey(Bio.get(), nullptr, SemFrase, nullptr) : nullptr);
    ERR_clear_error();
    if (!Chave)
        throw EOrvaErro(QStringLiteral("A chave privada não pôde ser lida: ela deve estar em PEM, "
                                       "sem senha, como \"openssl genpkey -algorithm ed25519\" "
                                       "a grava"));
    if (EVP_PKEY_id(Chave.get()) != EVP_PKEY_ED25519)
        throw EOrvaErro(QStringLiteral("A chave privada não é uma chave Ed25519"));
    return Chave;
}

QByteArray PublicaBruta(EVP_PKEY *Chave)
{
    size_t Tamanho = 0;
    // The first call only asks for the size and the second fills the buffer. An empty result means
    // failure, and ChaveCorrespondente never treats an empty result as a match.
    if (EVP_PKEY_get_raw_public_key(Chave, nullptr, &Tamanho) != 1)
        return QByteArray();
    QByteArray Bruta(qsizetype(Tamanho), '\0');
    if (EVP_PKEY_get_raw_public_key(Chave, reinterpret_cast<unsigned char *>(Bruta.data()),
                                    &Tamanho) != 1)
        return QByteArray();
    return Bruta;
}

QByteArray PublicaPem(EVP_PKEY *Chave)
{
    const TBio Bio(BIO_new(BIO_s_mem()));
    if (!Bio || PEM_write_bio_PUBKEY(Bio.get(), Chave) != 1)
        throw EOrvaErro(QStringLiteral("Não foi possível obter a chave pública da chave privada"));
    char *Dados = nullptr;
    // The pointer refers to the BIO's own buffer, so the bytes are copied into the QByteArray
    // before the BIO is freed on return.
    const long Tamanho = BIO_get_mem_data(Bio.get(), &Dados);
    return QByteArray(Dados, qsizetype(Tamanho));
}

bool Confere(const QByteArray &Dados, const QByteArray &Assinatura, const QByteArray &Pem)
{
    // A wrong length is refused before any key is parsed.
    if (Assinatura.size() != AssinaturaTamanho)
        return false;
    const TChavePtr Chave = PublicaLer(Pem);
    const TContexto Contexto(EVP_MD_CTX_new());
    if (!Chave || !Contexto)
        return false;
    // Ed25519 takes no separate digest, so both init arguments are null and the whole list is
    // verified in one EVP_DigestVerify call.
    const bool Ok =
        EVP_DigestVerifyInit(Contexto.get(), nullptr, nullptr, nullptr, Chave.get()) == 1 &&
        EVP_DigestVerify(Contexto.get(), reinterpret_cast<const unsigned char *>(Assinatura.data()),
                         size_t(Assinatura.size()),
                         reinterpret_cast<const unsigned char *>(Dados.constData()),
                         size_t(Dados.size())) == 1;
    ERR_clear_error();
    return Ok;
}

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

QByteArray ArquivoLer(const QString &Arquivo, qint64 Maximo)
{
    QFile Entrada(Arquivo);
    if (!Entrada.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                            .arg(Nativo(Arquivo), Entrada.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (Entrada.size() > Maximo)
        throw EOrvaErro(QStringLiteral("O arquivo %1 é grande demais").arg(Nativo(Arquivo)));
    return Entrada.readAll();
}

// The list and signature files are part of the tree but cannot appear inside the list.
bool AssinaturaArquivo(const QString &Relativo)
{
    return Relativo == QLatin1String(TAssinatura::ListaNome) ||
           Relativo == QLatin1String(TAssinatura::AssinaturaNome);
}

// The list's entries, path -> SHA-256 in hex; raises with the reason when it is malformed.
QHash<QString, QByteArray> ListaLer(const QByteArray &Lista)
{
    const auto Malformada = [](int Linha, const QString &Motivo) {
        return EOrvaErro(QStringLiteral("a lista assinada está malformada (linha %1: %2)")
                             .arg(Linha)
                             .arg(Motivo));
    };
    if (!Lista.endsWith('\n'))
        throw Malformada(int(Lista.count('\n')) + 1, QStringLiteral("sem quebra no fim"));
    QList<QByteArray> Linhas = Lista.split('\n');
    // This drops the empty piece after the final newline. A blank line elsewhere stays and fails
    // the digest check below.
    Linhas.removeLast();
    if (Linhas.value(0) != TAssinatura::ListaCabecalho)
        throw Malformada(1, QStringLiteral("cabeçalho desconhecido"));
    QHash<QString, QByteArray> Entradas;
    for (int I = 1; I < Linhas.size(); ++I) {
        const QByteArray &Linha = Linhas.at(I);
        // The layout is exactly 64 lowercase hex digits, two spaces, then the path, the text
        // layout sha256sum writes. Uppercase hex is refused.
        const QByteArray Resumo = Linha.left(64);
        const bool ResumoOk =
            Resumo.size() == 64 && std::all_of(Resumo.begin(), Resumo.end(), [](char C) {
                return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f');
            });
        if (!ResumoOk || Linha.mid(64, 2) != "  ")
            throw Malformada(I + 1, QStringLiteral("esperado SHA-256, dois espaços e o caminho"));
        const QByteArray Bytes = Linha.mid(66);
        const QString Caminho = QString::fromUtf8(Bytes);
        if (Caminho.toUtf8() != Bytes)
            throw Malformada(I + 1, QStringLiteral("caminho fora de UTF-8"));
        // Checks run in order: path rules first, then the two signature files, then a repeated
        // path. The first problem found is reported.
        QString Problema = TArvorePacote::CaminhoProblema(Caminho);
        if (Problema.isEmpty() && AssinaturaArquivo(Caminho))
            Problema = QStringLiteral("a própria assinatura");
        if (Problema.isEmpty() && Entradas.contains(Caminho))
            Problema = QStringLiteral("%1 repetido").arg(Caminho);
        if (!Problema.isEmpty())
            throw Malformada(I + 1, Problema);
        Entradas.insert(Caminho, Resumo);
    }
    try {
        // Entries that differ only as Windows would fold them are refused too. QHash key order is
        // not fixed, so which pair gets named can vary.
        TArvorePacote::WindowsConferir(Entradas.keys());
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(
            QStringLiteral("a lista assinada está malformada (%1)").arg(Erro.Mensagem()));
    }
    return Entradas;
}

[[noreturn]] void Recusar(const QString &Motivo)
{
    throw EOrvaErro(QStringLiteral("O pacote de atualização foi recusado: ") + Motivo +
                    QLatin1Char('.'));
}

} // namespace

namespace TAssinatura {

TChave ChavePadrao()
{
    // The built-in public key, returned under a fixed display name.
    return {QStringLiteral("Orva Sistemas"), QByteArray(ChavePadraoPem)};
}

TChave ChaveLer(const QString &Arquivo)
{
    QByteArray Pem;
    try {
        // A read failure is re-raised with the key path and the ChavesPacotes setting named.
        Pem = ArquivoLer(Arquivo, ChaveTamanhoMaximo);
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(QStringLiteral("A chave pública de pacotes %1 (ChavesPacotes) não pôde "
                                       "ser lida:\n%2")
                            .arg(Nativo(Arquivo), Erro.Mensagem()));
    }
    // The file must parse as an Ed25519 public key.
    if (!PublicaLer(Pem))
        throw EOrvaErro(QStringLiteral("O arquivo %1 (ChavesPacotes) não contém uma chave pública "
                                       "Ed25519 em PEM")
                            .arg(Nativo(Arquivo)));
    // The name is the file name up to its first dot. For example, "chaves/teste.pub.pem" gives
    // "teste".
    return {QFileInfo(Arquivo).baseName(), Pem};
}

QList<TChave> ChavesConfiaveis()
{
    // Relative key paths are resolved against the folder of the configuration file.
    const QDir Base = QFileInfo(TConfiguracao::Arquivo()).absoluteDir();
    QList<TChave> Chaves;
    const QString Valor = TConfiguracao::Ler(QStringLiteral("ChavesPacotes"));
    // Paths are separated by ";" and blank pieces are skipped. Any listed key that cannot be read
    // throws instead of being skipped.
    for (const QString &Parte : Valor.split(QLatin1Char(';'))) {
        const QString Caminho = Parte.trimmed();
        if (!Caminho.isEmpty())
            Chaves << ChaveLer(Base.absoluteFilePath(Caminho));
    }
    // The built-in key is trusted only when no path is configured at all.
    if (Chaves.isEmpty())
        Chaves << ChavePadrao();
    return Chaves;
}

bool AssinaturaExigida()
{
    // Only "Sim" counts as true, in any letter case and after trimming. An empty or missing value
    // gives false.
    return TConfiguracao::Ler(QStringLiteral("ExigirAssinatura"))
               .trimmed()
               .compare(QLatin1String("Sim"), Qt::CaseInsensitive) == 0;
}

// The tree read from Raiz against the list: nothing added, removed or changed.
static int ArvoreConferir(const QString &Raiz, const QByteArray &Lista,
                          const TArvorePacote::TConteudo &Arvore)
{
    const QDir Base(Raiz);
    QHash<QString, QByteArray> Esperados;
    try {
        // A malformed list becomes a refusal with the parse reason.
        Esperados = ListaEntradas(Lista);
    } catch (const EOrvaErro &Erro) {
        Recusar(Erro.Mensagem());
    }
    // Every file on disk, apart from the two signature files, must be named in the list.
    for (const QString &Arquivo : std::as_const(Arvore.Arquivos))
        if (!AssinaturaArquivo(Arquivo) && !Esperados.contains(Arquivo))
            Recusar(
                QStringLiteral("o arquivo %1 não consta da lista assinada").arg(Nativo(Arquivo)));
    QSet<QString> PastasEsperadas;
    for (auto Entrada = Esperados.cbegin(); Entrada != Esperados.cend(); ++Entrada) {
        const QString &Arquivo = Entrada.key();
        if (!Arvore.Arquivos.contains(Arquivo))
            Recusar(QStringLiteral("o arquivo %1 da lista assinada não está no pacote")
                        .arg(Nativo(Arquivo)));
        // Cancellation is checked before each file is hashed, and Sha256 also checks it between
        // blocks.
        TEstado::CancelamentoVerificar();
        QByteArray Resumo;
        try {
            Resumo = Sha256(Base.filePath(Arquivo));
        } catch (const EOrvaErro &Erro) {
            Recusar(Erro.Mensagem());
        }
        // Both sides are lowercase hex: toHex always yields lowercase, and ListaLer accepts only
        // lowercase. This makes a plain byte comparison exact.
        if (Resumo != Entrada.value())
            Recusar(QStringLiteral("o arquivo %1 foi alterado depois da assinatura")
                        .arg(Nativo(Arquivo)));
        // Each ancestor folder of a listed file is allowed. For example, "a/b/f" allows "a" and
        // "a/b".
        for (qsizetype Barra = Arquivo.indexOf(QLatin1Char('/')); Barra >= 0;
             Barra = Arquivo.indexOf(QLatin1Char('/'), Barra + 1))
            PastasEsperadas << Arquivo.left(Barra);
    }
    // A folder that holds no signed file is something the list does not name either.
    for (const QString &Pasta : std::as_const(Arvore.Pastas))
        if (!PastasEsperadas.contains(Pasta))
            Recusar(QStringLiteral("a pasta %1 não consta da lista assinada").arg(Nativo(Pasta)));
    // The count of signed files, which becomes TVerificacao::Arquivos.
    return int(Esperados.size());
}

TVerificacao Verificar(const QString &Pasta, const QList<TChave> &Chaves)
{
    // An absolute root makes the relative paths from Ler match those in the list.
    const QString Raiz = QDir(Pasta).absolutePath();
    const QDir Base(Raiz);
    TArvorePacote::TConteudo Arvore;
    try {
        Arvore = TArvorePacote::Ler(Raiz);
    } catch (const EOrvaErro &Erro) {
        Recusar(Erro.Mensagem());
    }
    const bool TemLista = Arvore.Arquivos.contains(QLatin1String(ListaNome));
    const bool TemAssinatura = Arvore.Arquivos.contains(QLatin1String(AssinaturaNome));
    // Neither file present means an unsigned package. Whether that is acceptable is left to the
    // caller.
    if (!TemLista && !TemAssinatura)
        return {};
    if (!TemLista || !TemAssinatura)
        Recusar(QStringLiteral("a assinatura está incompleta"));

    QByteArray Lista, Assinatura;
    try {
        Lista = ArquivoLer(Base.filePath(QLatin1String(ListaNome)), ListaTamanhoMaximo);
        // The signature is read with the small key cap, and its exact length is checked in
        // Confere.
        Assinatura = ArquivoLer(Base.filePath(QLatin1String(AssinaturaNome)), ChaveTamanhoMaximo);
    } catch (const EOrvaErro &Erro) {
        Recusar(Erro.Mensagem());
    }
    TVerificacao Verificacao;
    Verificacao.Assinado = true;
    Verificacao.Lista = Lista;
    // Keys are tried in the order ChavesConfiaveis gives them, and the first match names the
    // signer.
    for (const TChave &Chave : Chaves) {
        if (Confere(Lista, Assinatura, Chave.Pem)) {
            Verificacao.Chave = Chave.Nome;
            break;
        }
    }
    if (Verificacao.Chave.isEmpty())
        Recusar(QStringLiteral("a assinatura não confere com nenhuma chave confiável "
                               "(ChavesPacotes); o pacote foi assinado por outra chave ou sua "
                               "lista de arquivos foi alterada"));
    // The files are hashed only after the signature has shown the list is trusted.
    Verificacao.Arquivos = ArvoreConferir(Raiz, Lista, Arvore);
    return Verificacao;
}

// Checks a tree against a list supplied by the caller, with no signature step of its own.
int Conferir(const QString &Pasta, const QByteArray &Lista)
{
    const QString Raiz = QDir(Pasta).absolutePath();
    TArvorePacote::TConteudo Arvore;
    try {
        Arvore = TArvorePacote::Ler(Raiz);
    } catch (const EOrvaErro &Erro) {
        Recusar(Erro.Mensagem());
    }
    return ArvoreConferir(Raiz, Lista, Arvore);
}

QHash<QString, QByteArray> ListaEntradas(const QByteArray &Lista)
{
    return ListaLer(Lista);
}

QByteArray Sha256(const QString &Arquivo)
{
    QFile Entrada(Arquivo);
    if (!Entrada.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                            .arg(Nativo(Arquivo), Entrada.errorString()));
    const TContexto Contexto(EVP_MD_CTX_new());
    if (!Contexto || EVP_DigestInit_ex(Contexto.get(), EVP_sha256(), nullptr) != 1)
        throw EOrvaErro(QStringLiteral("Não foi possível calcular o SHA-256"));
    // Reading in 1 MiB blocks keeps memory flat for any file size.
    QByteArray Bloco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 Lidos = Entrada.read(Bloco.data(), Bloco.size());
        if (Lidos < 0)
            throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                                .arg(Nativo(Arquivo), Entrada.errorString()));
        if (Lidos == 0)
            break;
        // A big file takes seconds: the window and a stop are served meanwhile.
        QCoreApplication::processEvents();
        // A stop requested while events were processed is raised here, before the next block is
        // hashed.
        TEstado::CancelamentoVerificar();
        EVP_DigestUpdate(Contexto.get(), Bloco.constData(), size_t(Lidos));
    }
    unsigned char Resumo[EVP_MAX_MD_SIZE];
    unsigned int Tamanho = 0;
    EVP_DigestFinal_ex(Contexto.get(), Resumo, &Tamanho);
    // The result is the 32-byte digest as 64 lowercase hex characters, matching the list format.
    return QByteArray(reinterpret_cast<const char *>(Resumo), int(Tamanho)).toHex();
}

QByteArray Assinar(const QByteArray &Dados, const QByteArray &ChavePrivadaPem)
{
    const TChavePtr Chave = PrivadaLer(ChavePrivadaPem);
    const TContexto Contexto(EVP_MD_CTX_new());
    // Tamanho is both the buffer size passed in and the length written back, and it must come back
    // as 64.
    size_t Tamanho = AssinaturaTamanho;
    QByteArray Assinatura(AssinaturaTamanho, '\0');
    const bool Ok =
        Contexto &&
        EVP_DigestSignInit(Contexto.get(), nullptr, nullptr, nullptr, Chave.get()) == 1 &&
        EVP_DigestSign(Contexto.get(), reinterpret_cast<unsigned char *>(Assinatura.data()),
                       &Tamanho, reinterpret_cast<const unsigned char *>(Dados.constData()),
                       size_t(Dados.size())) == 1 &&
        Tamanho == AssinaturaTamanho;
    ERR_clear_error();
    if (!Ok)
        throw EOrvaErro(QStringLiteral("Não foi possível assinar com a chave privada"));
    return Assinatura;
}

QString ChaveCorrespondente(const QByteArray &ChavePrivadaPem, const QList<TChave> &Chaves)
{
    // The public half derived from the private key is compared by raw bytes with each trusted key.
    // An empty result means no match.
    const TChavePtr Privada = PrivadaLer(ChavePrivadaPem);
    const QByteArray Bruta = PublicaBruta(Privada.get());
    for (const TChave &Chave : Chaves) {
        const TChavePtr Publica = PublicaLer(Chave.Pem);
        if (Publica && !Bruta.isEmpty() && PublicaBruta(Publica.get()) == Bruta)
            return Chave.Nome;
    }
    return QString();
}

TChave ChavePublica(const QByteArray &ChavePrivadaPem)
{
    const TChavePtr Privada = PrivadaLer(ChavePrivadaPem);
    // The public key is derived from the private one and returned under a fixed name.
    return {QStringLiteral("assinante"), PublicaPem(Privada.get())};
}

} // namespace TAssinatura
