#pragma once

#include <QByteArray>
#include <QString>

struct evp_md_ctx_st;

// Streamed SHA-512 from libcrypto: fed block by block, so files of any size take constant memory.
class TSha512 final
{
public:
    TSha512();
    ~TSha512();
    TSha512(const TSha512 &) = delete;
    TSha512 &operator=(const TSha512 &) = delete;

    void Atualizar(const char *Dados, qint64 Tamanho);
    QByteArray Hex(); // 128 upper-case hex digits; ends the digest
    // The digest of what was fed so far, as Hex() gives it; feeding may go on.
    QByteArray ParcialHex() const;

    // Digest of a whole file read in large blocks; raises EOrvaErro when it cannot be read.
    static QByteArray ArquivoHex(const QString &ArquivoNome);

private:
    evp_md_ctx_st *fCtx;
};
