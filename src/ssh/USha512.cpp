/*
 * Computes SHA-512 through a libcrypto EVP digest context that each TSha512 owns: the constructor
 * creates and starts it, Atualizar feeds bytes, and Hex finishes it into upper-case hex.
 * ParcialHex finishes a copy of the context, so the original keeps accepting data, and ArquivoHex
 * streams a file through one object in 1 MiB blocks.
 */
#include "USha512.h"

#include "UErro.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

TSha512::TSha512() : fCtx(EVP_MD_CTX_new())
{
    if (!fCtx || EVP_DigestInit_ex(fCtx, EVP_sha512(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // EVP_MD_CTX_free does nothing on null.
        EVP_MD_CTX_free(fCtx);
        throw EOrvaErro(QStringLiteral("Não foi possível iniciar o cálculo do SHA-512."));
    }
}

TSha512::~TSha512()
{
    EVP_MD_CTX_free(fCtx);
}

void TSha512::Atualizar(const char *Dados, qint64 Tamanho)
{
    // A zero or negative size skips the call, so a negative value never becomes a huge size_t.
    if (Tamanho > 0)
        EVP_DigestUpdate(fCtx, Dados, size_t(Tamanho));
}

QByteArray TSha512::Hex()
{
    unsigned char Resumo[EVP_MAX_MD_SIZE];
    unsigned int Tamanho = 0;
    EVP_DigestFinal_ex(fCtx, Resumo, &Tamanho);
    // The 64 bytes of a SHA-512 digest become 128 hex digits.
    return QByteArray(reinterpret_cast<const char *>(Resumo), int(Tamanho)).toHex().toUpper();
}

QByteArray TSha512::ParcialHex() const
{
    // The copy's own fresh start is overwritten by copy_ex with the running state.
    TSha512 Copia;
    if (EVP_MD_CTX_copy_ex(Copia.fCtx, fCtx) != 1)
        throw EOrvaErro(QStringLiteral("Não foi possível calcular o SHA-512."));
    return Copia.Hex();
}

QByteArray TSha512::ArquivoHex(const QString &ArquivoNome)
{
    QFile Arquivo(ArquivoNome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                            .arg(ArquivoNome, Arquivo.errorString()));
    constexpr qint64 Bloco = 1 << 20;
    std::unique_ptr<char[]> Buffer(new char[Bloco]);
    TSha512 Resumo;
    for (;;) {
        const qint64 n = Arquivo.read(Buffer.get(), Bloco);
        if (n < 0)
            throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                                .arg(ArquivoNome, Arquivo.errorString()));
        if (n == 0)
            break;
        Resumo.Atualizar(Buffer.get(), n);
    }
    return Resumo.Hex();
}
