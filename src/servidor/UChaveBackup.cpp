/*
 * Seals the backup's password in a CMS envelope, encrypted with AES-256-CBC, for two kinds of
 * recipient: the recovery certificates listed in the setting "ChaveRecuperacao" and a recovery
 * code copied by hand. It opens the envelope again with a matching private key or with that code.
 * SenhaGerar and CodigoGerar make the two secrets from OpenSSL's random generator, and whatever an
 * opened envelope holds must pass SenhaValida or the call raises. OpenSSL objects are held in TPtr
 * so each is freed by its own *_free, and the error queue is cleared after each OpenSSL step so
 * OpenSslMotivo reports only the step that just failed.
 */
#include "UChaveBackup.h"

#include "UConfiguracao.h"
#include "UErro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Before cms.h, which declares its PEM readers only after it.
#include <openssl/pem.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace {

// A seal holds a few recipients; certificates are small. Anything bigger is not ours.
constexpr qint64 TamanhoMaximo = 256 * 1024;
// Without 0/O, 1/I/L and U: what a person copies by hand reads back the same.
const char Alfabeto[] = "23456789ABCDEFGHJKMNPQRSTVWXYZ";
// 30 letters: sizeof also counts the terminating zero.
constexpr int AlfabetoTamanho = sizeof(Alfabeto) - 1;
// A code is 5 groups of 5 letters with a dash between groups, 29 characters in all.
constexpr int CodigoGrupos = 5;
constexpr int CodigoGrupo = 5;

// One deleter for every OpenSSL type used here, chosen by overload, so TPtr<T> calls the matching
// free function.
struct TLiberar
{
    void operator()(BIO *B) const { BIO_free(B); }
    void operator()(CMS_ContentInfo *C) const { CMS_ContentInfo_free(C); }
    void operator()(X509 *X) const { X509_free(X); }
    void operator()(EVP_PKEY *K) const { EVP_PKEY_free(K); }
    // Frees each certificate in the stack as well as the stack itself.
    void operator()(STACK_OF(X509) * P) const { sk_X509_pop_free(P, X509_free); }
};
template <typename T> using TPtr = std::unique_ptr<T, TLiberar>;

// A read-only memory BIO over Dados's own bytes (BIO_new_mem_buf does not copy them), so Dados
// must outlive it; null when it cannot be made.
TPtr<BIO> Memoria(const QByteArray &Dados)
{
    return TPtr<BIO>(BIO_new_mem_buf(Dados.constData(), int(Dados.size())));
}

// A key protected by a passphrase fails instead of asking for it on a terminal.
int SemFrase(char *, int, int, void *)
{
    // A length of 0 means no passphrase is supplied.
    return 0;
}

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// OpenSSL's own first reason, for the end of a message; its queue is emptied.
QString OpenSslMotivo()
{
    // Takes the first queued error and discards the rest, so a later message does not carry stale
    // reasons; empty when nothing was queued.
    const unsigned long Codigo = ERR_get_error();
    ERR_clear_error();
    if (Codigo == 0)
        return QString();
    char Texto[256];
    ERR_error_string_n(Codigo, Texto, sizeof Texto);
    return QString::fromLatin1(Texto);
}

// The first PEM certificate in Pem, or null; a failed parse leaves nothing in the error queue.
TPtr<X509> CertificadoLer(const QByteArray &Pem)
{
    const TPtr<BIO> Bio = Memoria(Pem);
    TPtr<X509> Certificado(Bio ? PEM_read_bio_X509(Bio.get(), nullptr, SemFrase, nullptr)
                               : nullptr);
    ERR_clear_error();
    return Certificado;
}

TPtr<CMS_ContentInfo> EnvelopeLer(const QByteArray &Envelope)
{
    TPtr<BIO> Bio = Memoria(Envelope);
    CMS_ContentInfo *Lido = nullptr;
    // Text beginning "-----BEGIN" is read as PEM, anything else as DER.
    if (Bio && Envelope.startsWith("-----BEGIN"))
        Lido = PEM_read_bio_CMS(Bio.get(), nullptr, SemFrase, nullptr);
    else if (Bio)
        Lido = d2i_CMS_bio(Bio.get(), nullptr);
    TPtr<CMS_ContentInfo> Cms(Lido);
    // Only enveloped-data counts: a signed or other CMS type raises the same error as unreadable
    // bytes.
    if (!Cms || OBJ_obj2nid(CMS_get0_type(Cms.get())) != NID_pkcs7_enveloped) {
        ERR_clear_error();
        throw EOrvaErro(QStringLiteral("O arquivo da chave do backup (.chave) está danificado ou "
                                       "não é um envelope CMS."),
                        TCausa::BackupInvalido);
    }
    return Cms;
}

// The content once a recipient was set up (or Chave given); empty when it did not open.
QByteArray Decifrar(CMS_ContentInfo *Cms, EVP_PKEY *Chave)
{
    // When Chave is null, the password must already be set on Cms (CMS_decrypt_set1_password).
    const TPtr<BIO> Saida(BIO_new(BIO_s_mem()));
    // CMS_DEBUG_DECRYPT: no recipient opening it is an error, not a random key's garbage.
    const int Ok = Saida ? CMS_decrypt(Cms, Chave, nullptr, nullptr, Saida.get(),
                                       CMS_BINARY | CMS_DEBUG_DECRYPT)
                         : 0;
    ERR_clear_error();
    if (Ok != 1)
        return QByteArray();
    char *Dados = nullptr;
    const long Tamanho = BIO_get_mem_data(Saida.get(), &Dados);
    // Content is cut to TamanhoMaximo; a 43-character password is far below it, and anything cut
    // would then fail SenhaConferida.
    return QByteArray(Dados, int(qMin<long>(Tamanho, TamanhoMaximo)));
}

QString SenhaConferida(const QByteArray &Conteudo)
{
    const QString Senha = QString::fromUtf8(Conteudo);
    // Exactly 43 base64url characters, the form SenhaGerar produces.
    if (!TChaveBackup::SenhaValida(Senha))
        throw EOrvaErro(QStringLiteral("O arquivo da chave do backup (.chave) foi aberto, mas o "
                                       "que ele guarda não é uma senha de backup: ele foi "
                                       "alterado ou danificado."),
                        TCausa::BackupInvalido);
    return Senha;
}

} // namespace

namespace TChaveBackup {

QString Nome(const QString &Arquivo)
{
    return Arquivo + QStringLiteral(".chave");
}

QList<TCertificado> Certificados()
{
    // Relative paths in the setting are resolved against the folder of the configuration file.
    const QDir Base = QFileInfo(TConfiguracao::Arquivo()).absoluteDir();
    QList<TCertificado> Lista;
    // The setting is a ';'-separated list; blank parts are skipped, so "a.pem; ;b.pem" gives two
    // certificates.
    for (const QString &Parte :
         TConfiguracao::Ler(QStringLiteral("ChaveRecuperacao")).split(QLatin1Char(';'))) {
        const QString Caminho = Parte.trimmed();
        if (Caminho.isEmpty())
            continue;
        const QString Arquivo = Base.absoluteFilePath(Caminho);
        QByteArray Pem;
        // A read error is raised again with the setting and file named.
        try {
            Pem = Ler(Arquivo);
        } catch (const EOrvaErro &Erro) {
            throw EOrvaErro(QStringLiteral("O certificado de recuperação %1 (ChaveRecuperacao) "
                                           "não pôde ser lido:\n%2")
                                .arg(Nativo(Arquivo), Erro.Mensagem()));
        }
        // Only the first PEM block is checked; a file without a readable certificate stops the
        // whole list.
        if (!CertificadoLer(Pem))
            throw EOrvaErro(QStringLiteral("O arquivo %1 (ChaveRecuperacao) não contém um "
                                           "certificado em PEM (\"-----BEGIN CERTIFICATE-----\").")
                                .arg(Nativo(Arquivo)));
        Lista.append({Arquivo, Pem});
    }
    return Lista;
}

bool Ligada()
{
    // An explicit "CriptografarBackup" decides; without it, encryption is on exactly when a
    // certificate is configured, so a bad certificate entry raises here too.
    const std::optional<bool> Valor = TConfiguracao::SimNao(QStringLiteral("CriptografarBackup"));
    return Valor ? *Valor : !Certificados().isEmpty();
}

QString SenhaGerar()
{
    // 32 bytes in unpadded base64url give ceil(32*4/3) = 43 characters.
    unsigned char Bytes[32];
    if (RAND_bytes(Bytes, sizeof Bytes) != 1)
        throw EOrvaErro(QStringLiteral("O gerador de números aleatórios do sistema falhou: %1")
                            .arg(OpenSslMotivo()));
    const QByteArray Dados(reinterpret_cast<const char *>(Bytes), sizeof Bytes);
    // The stack buffer is wiped once its bytes have been copied.
    OPENSSL_cleanse(Bytes, sizeof Bytes);
    return QString::fromLatin1(
        Dados.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool SenhaValida(const QString &Texto)
{
    static const QRegularExpression Forma(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return Forma.match(Texto).hasMatch();
}

QString CodigoGerar()
{
    QString Codigo;
    // Runs until 29 characters are written: 5*(5+1)-1.
    while (Codigo.size() < CodigoGrupos * (CodigoGrupo + 1) - 1) {
        unsigned char Byte = 0;
        if (RAND_bytes(&Byte, 1) != 1)
            throw EOrvaErro(QStringLiteral("O gerador de números aleatórios do sistema falhou: %1")
                                .arg(OpenSslMotivo()));
        // Bytes past the last whole multiple of the alphabet would favour its first letters.
        if (Byte >= 256 - 256 % AlfabetoTamanho)
            continue;
        // At sizes 5, 11, 17 and 23 a dash comes first: after "ABCDE" comes "-".
        if (Codigo.size() % (CodigoGrupo + 1) == CodigoGrupo)
            Codigo += QLatin1Char('-');
        Codigo += QLatin1Char(Alfabeto[Byte % AlfabetoTamanho]);
    }
    return Codigo;
}

// Accepts a code with any spaces, dashes or lowercase and returns it as
// "XXXXX-XXXXX-XXXXX-XXXXX-XXXXX"; returns empty for any other character or for a letter count
// other than 25.
QString CodigoNormalizar(const QString &Texto)
{
    QString Letras;
    for (const QChar C : Texto) {
        if (C.isSpace() || C == QLatin1Char('-'))
            continue;
        const QChar Maiuscula = C.toUpper();
        // Characters above 127 are rejected before toLatin1, so no non-Latin character can pass as
        // an alphabet letter.
        if (Maiuscula.unicode() > 127 || !std::strchr(Alfabeto, Maiuscula.toLatin1()))
            return QString();
        Letras += Maiuscula;
    }
    if (Letras.size() != CodigoGrupos * CodigoGrupo)
        return QString();
    QStringList Grupos;
    for (int I = 0; I < CodigoGrupos; ++I)
        Grupos << Letras.mid(I * CodigoGrupo, CodigoGrupo);
    return Grupos.join(QLatin1Char('-'));
}

QByteArray Selar(const QString &Senha, const QList<TCertificado> &Certificados,
                 const QString &Codigo)
{
    // A seal needs at least one recipient, either a certificate or the code.
    if (Certificados.isEmpty() && Codigo.isEmpty())
        throw EOrvaErro(QStringLiteral("A senha do backup não tem para quem ser guardada: não há "
                                       "certificado de recuperação nem código de recuperação."));
    const auto Falhar = [](const QString &Etapa) {
        return EOrvaErro(QStringLiteral("Não foi possível guardar a senha do backup (%1): %2")
                             .arg(Etapa, OpenSslMotivo()));
    };
    // CMS_PARTIAL leaves the envelope open so recipients can be added before CMS_final gives it
    // the content.
    const TPtr<CMS_ContentInfo> Cms(
        CMS_encrypt(nullptr, nullptr, EVP_aes_256_cbc(), CMS_BINARY | CMS_PARTIAL));
    if (!Cms)
        throw Falhar(QStringLiteral("envelope"));
    for (const TCertificado &Certificado : Certificados) {
        const TPtr<X509> X = CertificadoLer(Certificado.Pem);
        // Each certificate becomes a key-transport recipient; one bad certificate fails the whole
        // seal, and the error names its file.
        if (!X || !CMS_add1_recipient_cert(Cms.get(), X.get(), CMS_BINARY))
            throw Falhar(Nativo(Certificado.Arquivo));
    }
    if (!Codigo.isEmpty()) {
        const QByteArray Texto = Codigo.toUtf8();
        // Owned by the envelope from here on; it wipes and frees it.
        auto *Copia = static_cast<unsigned char *>(OPENSSL_malloc(size_t(Texto.size())));
        if (!Copia)
            throw Falhar(QStringLiteral("memória"));
        memcpy(Copia, Texto.constData(), size_t(Texto.size()));
        // Uses the library's default key derivation and key wrap. The code must be in its
        // normalized form, because AbrirCodigo tries only CodigoNormalizar's output.
        if (!CMS_add0_recipient_password(Cms.get(), -1, NID_undef, NID_undef, Copia, Texto.size(),
                                         nullptr)) {
            OPENSSL_clear_free(Copia, size_t(Texto.size()));
            throw Falhar(QStringLiteral("código de recuperação"));
        }
    }
    const QByteArray Conteudo = Senha.toUtf8();
    const TPtr<BIO> Entrada = Memoria(Conteudo);
    const TPtr<BIO> Saida(BIO_new(BIO_s_mem()));
    // The envelope is returned in DER form.
    if (!Entrada || !Saida || !CMS_final(Cms.get(), Entrada.get(), nullptr, CMS_BINARY) ||
        !i2d_CMS_bio(Saida.get(), Cms.get()))
        throw Falhar(QStringLiteral("cifragem"));
    char *Dados = nullptr;
    const long Tamanho = BIO_get_mem_data(Saida.get(), &Dados);
    return QByteArray(Dados, int(Tamanho));
}

QString AbrirCodigo(const QByteArray &Envelope, const QString &Codigo)
{
    const TPtr<CMS_ContentInfo> Cms = EnvelopeLer(Envelope);
    // A badly formed code yields an empty Normal, so no decryption is tried and it gets the same
    // error as a wrong code.
    const QString Normal = CodigoNormalizar(Codigo);
    // Not const: the password setter takes a non-const pointer.
    QByteArray Texto = Normal.toUtf8();
    QByteArray Conteudo;
    if (!Normal.isEmpty() &&
        CMS_decrypt_set1_password(Cms.get(), reinterpret_cast<unsigned char *>(Texto.data()),
                                  Texto.size()) == 1)
        Conteudo = Decifrar(Cms.get(), nullptr);
    ERR_clear_error();
    if (Conteudo.isEmpty())
        throw EOrvaErro(QStringLiteral("O código de recuperação não abre a chave deste backup: "
                                       "confira o código anotado (letras e números, em cinco "
                                       "grupos) e tente novamente."),
                        TCausa::CodigoRecuperacao);
    return SenhaConferida(Conteudo);
}

// Says only whether the envelope has a password recipient, that is, whether some code could open
// it, not whether a given code is right.
bool CodigoAbre(const QByteArray &Envelope)
{
    const TPtr<CMS_ContentInfo> Cms = EnvelopeLer(Envelope);
    STACK_OF(CMS_RecipientInfo) *Destinatarios = CMS_get0_RecipientInfos(Cms.get());
    for (int i = 0; i < sk_CMS_RecipientInfo_num(Destinatarios); ++i)
        if (CMS_RecipientInfo_type(sk_CMS_RecipientInfo_value(Destinatarios, i)) ==
            CMS_RECIPINFO_PASS)
            return true;
    return false;
}

QString AbrirChave(const QByteArray &Envelope, const QByteArray &PrivadaPem)
{
    const TPtr<CMS_ContentInfo> Cms = EnvelopeLer(Envelope);
    const TPtr<BIO> Bio = Memoria(PrivadaPem);
    // The key must be PEM without a passphrase; SemFrase makes a protected key fail instead of
    // prompting.
    const TPtr<EVP_PKEY> Chave(Bio ? PEM_read_bio_PrivateKey(Bio.get(), nullptr, SemFrase, nullptr)
                                   : nullptr);
    ERR_clear_error();
    if (!Chave)
        throw EOrvaErro(QStringLiteral("A chave privada não pôde ser lida: ela deve estar em PEM, "
                                       "sem senha."));
    // The key is tried against the certificate recipients; a key matching none gives empty
    // content.
    const QByteArray Conteudo = Decifrar(Cms.get(), Chave.get());
    if (Conteudo.isEmpty())
        throw EOrvaErro(QStringLiteral("Esta chave privada não abre a chave deste backup: ele foi "
                                       "selado para outros certificados, ou o arquivo foi "
                                       "alterado."));
    return SenhaConferida(Conteudo);
}

QByteArray Ler(const QString &Arquivo)
{
    QFile Entrada(Arquivo);
    // Checked first, so both a missing path and a folder raise ArquivoAusente.
    if (!QFileInfo(Arquivo).isFile())
        throw EOrvaErro(QStringLiteral("O arquivo %1 não existe.").arg(Nativo(Arquivo)),
                        TCausa::ArquivoAusente);
    if (!Entrada.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("O arquivo %1 não pôde ser aberto: %2")
                            .arg(Nativo(Arquivo), Entrada.errorString()),
                        TCausa::ArquivoAusente);
    // The size limit is checked before anything is read.
    if (Entrada.size() > TamanhoMaximo)
        throw EOrvaErro(QStringLiteral("O arquivo %1 é grande demais para ser uma chave ou um "
                                       "certificado.")
                            .arg(Nativo(Arquivo)));
    return Entrada.readAll();
}

} // namespace TChaveBackup
