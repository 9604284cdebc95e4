/*
 * Checks an SSH server's host key after the handshake, either against a fingerprint given in the
 * configuration or against an OpenSSH-format known-hosts file. Verificar builds one TVerificacao,
 * which owns the libssh2 known-host list for that one check and frees it when destroyed. ChaveLer
 * must run first, because it fills the key pointer, length, type and Info that every later step
 * reads. With a fixed fingerprint only FixadaConferir runs and the file is not read. Otherwise Ler
 * loads the file and Conferir looks the host up; an unknown host that the caller accepts is added
 * by Registrar and appended by Anexar. Every refusal is raised as EOrvaErro.
 */
#include "UConhecidos.h"

#include "UErro.h"
#include "UEstado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <libssh2.h>

namespace {

// Turns a libssh2 host-key type into the algorithm name shown in Info and in messages; any type
// not listed becomes "desconhecido" instead of failing.
QString ChaveTipoNome(int Tipo)
{
    switch (Tipo) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return QStringLiteral("ssh-rsa");
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return QStringLiteral("ssh-dss");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return QStringLiteral("ecdsa-sha2-nistp256");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return QStringLiteral("ecdsa-sha2-nistp384");
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return QStringLiteral("ecdsa-sha2-nistp521");
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return QStringLiteral("ssh-ed25519");
    default:
        return QStringLiteral("desconhecido");
    }
}

// Turns the session's host-key type into the known-host key flag that libssh2_knownhost_addc needs
// to store the key under its algorithm; an unlisted type gives the unknown-key flag.
int ChaveTipoConhecidos(int Tipo)
{
    switch (Tipo) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

// Passes 0 as the last argument, so libssh2 hands out its own message buffer; the text is only
// read here and copied into a QString using the reported length.
QString ErroUltimo(LIBSSH2_SESSION *Sessao)
{
    char *Mensagem = nullptr;
    int Tamanho = 0;
    libssh2_session_last_error(Sessao, &Mensagem, &Tamanho, 0);
    return QString::fromLocal8Bit(Mensagem, Tamanho);
}

// One check: the file's entries, the server's key and what is shown of it.
class TVerificacao
{
public:
    // The list is created in the initializer and may be null: Ler raises on that, and the
    // destructor frees only a non-null list. fArquivo is resolved once, so every message and every
    // write names the same path.
    TVerificacao(LIBSSH2_SESSION *Sessao, const QByteArray &Host, int Porta)
        : fSessao(Sessao), fHost(Host), fPorta(Porta), fArquivo(TConhecidos::Arquivo()),
          fLista(libssh2_knownhost_init(Sessao))
    {
    }
    ~TVerificacao()
    {
        if (fLista)
            libssh2_knownhost_free(fLista);
    }
    // Copying is removed because two copies would free the same known-host list.
    TVerificacao(const TVerificacao &) = delete;
    TVerificacao &operator=(const TVerificacao &) = delete;

    void ChaveLer();
    void Ler();
    int Conferir();
    void FixadaConferir(const QString &Fixada) const;
    [[noreturn]] void Recusar() const;
    void Registrar();
    // Filled by ChaveLer with the host, port, key-type name and "SHA256:" fingerprint; it is
    // passed to the decision callback and quoted in every message.
    TChaveHost Info;

private:
    void Anexar(const QByteArray &Linha) const;

    LIBSSH2_SESSION *fSessao;
    QByteArray fHost;
    int fPorta;
    QString fArquivo;
    LIBSSH2_KNOWNHOSTS *fLista;
    // Points into the session's own key buffer as returned by libssh2_session_hostkey and is not
    // freed here.
    const char *fChave = nullptr;
    size_t fTamanho = 0;
    int fTipo = 0;
};

void TVerificacao::Ler()
{
    if (!fLista)
        throw EOrvaErro(QStringLiteral("Cannot initialize known host list"));
    // A missing file is not an error: the list stays empty, so Conferir reports the host as not
    // found and the key is recorded once accepted.
    if (QFileInfo::exists(fArquivo) &&
        libssh2_knownhost_readfile(fLista, QFile::encodeName(fArquivo).constData(),
                                   LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
        throw EOrvaErro(
            QStringLiteral("O arquivo de servidores conhecidos \"%1\" não pôde ser lido: %2")
                .arg(fArquivo, ErroUltimo(fSessao)));
}

void TVerificacao::ChaveLer()
{
    // Must run before the other steps, since Conferir and Registrar read fChave, fTamanho and
    // fTipo.
    fChave = libssh2_session_hostkey(fSessao, &fTamanho, &fTipo);
    if (!fChave)
        throw EOrvaErro(QStringLiteral("Cannot checkup known host"));
    // The SHA-256 digest is 32 bytes; base64 without trailing "=" gives the 43-character text
    // after "SHA256:" that FixadaConferir compares against.
    const char *Hash = libssh2_hostkey_hash(fSessao, LIBSSH2_HOSTKEY_HASH_SHA256);
    Info = {QString::fromLocal8Bit(fHost), fPorta, ChaveTipoNome(fTipo),
            QStringLiteral("SHA256:") +
                QString::fromLatin1(QByteArray(Hash, 32).toBase64(QByteArray::OmitTrailingEquals))};
}

void TVerificacao::FixadaConferir(const QString &Fixada) const
{
    // ssh-keygen prints the digest in base64 without padding; a copied "=" is forgiven.
    QString Esperada = Fixada.trimmed();
    // Example: "  SHA256:abc=\n" is trimmed to "SHA256:abc=", and this loop leaves "SHA256:abc".
    // Any number of trailing "=" is removed, and only trailing ones.
    while (Esperada.endsWith(QLatin1Char('=')))
        Esperada.chop(1);
    // A value without the prefix is rejected with the server's actual fingerprint in the message,
    // so the right value can be copied from there.
    if (!Esperada.startsWith(QLatin1String("SHA256:")))
        throw EOrvaErro(
            QStringLiteral("A configuração ServidorBackupChave (\"%1\") não é uma impressão "
                           "digital SHA-256: ela deve ser escrita como o ssh-keygen -l a mostra, "
                           "começando por \"SHA256:\". A chave do servidor \"%2\" é %3 %4.")
                .arg(Fixada, Info.Host, Info.Tipo, Info.ImpressaoDigital),
            TCausa::ChaveServidor);
    // Exact, case-sensitive comparison of the whole text, prefix included.
    if (Esperada == Info.ImpressaoDigital)
        return;
    throw EOrvaErro(
        QStringLiteral("A chave de identificação do servidor \"%1\" (porta %2) é %3 %4, mas a "
                       "configuração ServidorBackupChave exige %5. A conexão foi recusada, pois "
                       "outro computador pode estar se passando pelo servidor. Se a troca foi "
                       "feita pelo responsável pelo servidor, grave a nova impressão digital em "
                       "ServidorBackupChave.")
            .arg(Info.Host)
            .arg(fPorta)
            .arg(Info.Tipo, Info.ImpressaoDigital, Esperada),
        TCausa::ChaveServidor);
}

// Verificar acts on match, mismatch and not found; any other result of the check is raised as an
// error.
int TVerificacao::Conferir()
{
    // No key type in the mask: any recorded key of this host that differs counts as a change.
    libssh2_knownhost *Entrada = nullptr;
    // Takes the port separately from the host, so entries written in the "[host]:port" form that
    // Registrar uses for non-default ports can be matched.
    return libssh2_knownhost_checkp(fLista, fHost.constData(), fPorta, fChave, fTamanho,
                                    LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW,
                                    &Entrada);
}

// Always throws. The message names the file so that the user knows where to remove the old line.
void TVerificacao::Recusar() const
{
    throw EOrvaErro(
        QStringLiteral(
            "A chave de identificação do servidor \"%1\" (porta %2) mudou: a chave %3 %4 "
            "não é a registrada em \"%5\". A conexão foi recusada, pois outro computador "
            "pode estar se passando pelo servidor. Se a troca foi feita pelo responsável "
            "pelo servidor, remova a linha antiga desse arquivo e conecte novamente.")
            .arg(Info.Host)
            .arg(fPorta)
            .arg(Info.Tipo, Info.ImpressaoDigital, fArquivo),
        TCausa::ChaveServidor);
}

void TVerificacao::Registrar()
{
    // Port 22 is stored as the bare host; any other port uses OpenSSH's bracket form, e.g. host
    // "srv" on port 2222 gives "[srv]:2222".
    const QByteArray Nome = fPorta == 22 ? fHost : "[" + fHost + "]:" + QByteArray::number(fPorta);
    libssh2_knownhost *Nova = nullptr;
    // The formatted line must fit in this buffer; if writeline fails, that is raised below in the
    // same way as a failed add.
    char Linha[16384];
    size_t LinhaTamanho = 0;
    // The key is first added to the in-memory list, then writeline formats only that new entry in
    // OpenSSH format; the file is never rewritten from the list.
    if (libssh2_knownhost_addc(fLista, Nome.constData(), nullptr, fChave, fTamanho, nullptr, 0,
                               LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW |
                                   ChaveTipoConhecidos(fTipo),
                               &Nova) != 0 ||
        libssh2_knownhost_writeline(fLista, Nova, Linha, sizeof Linha, &LinhaTamanho,
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
        throw EOrvaErro(QStringLiteral("Não foi possível registrar a chave do servidor \"%1\": %2")
                            .arg(Info.Host, ErroUltimo(fSessao)));
    // LinhaTamanho is the length that writeline reported, so only the written bytes are appended.
    Anexar(QByteArray(Linha, int(LinhaTamanho)));
}

// Appends only the new line: the rest of the file stays as the user has it.
void TVerificacao::Anexar(const QByteArray &Linha) const
{
    // Creates the folder, so the first record also works when the config folder does not exist
    // yet.
    QDir().mkpath(QFileInfo(fArquivo).absolutePath());
    QFile f(fArquivo);
    const auto Erro = [&] {
        return EOrvaErro(QStringLiteral("Não foi possível gravar a chave do servidor em \"%1\": %2")
                             .arg(fArquivo, f.errorString()));
    };
    // ReadWrite together with Append: every write goes to the end, while reading is still allowed
    // so the last byte can be checked below.
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append))
        throw Erro();
    QByteArray Texto = Linha;
    // If the last byte is not a newline, one is put before the entry so it does not run onto the
    // previous line; an empty file gets the line as it is.
    if (f.size() > 0) {
        f.seek(f.size() - 1);
        if (f.read(1) != "\n")
            Texto.prepend('\n');
    }
    // A short write or a failed flush raises with QFile's own error text.
    if (f.write(Texto) != Texto.size() || !f.flush())
        throw Erro();
}

} // namespace

// A path set in the run state takes precedence; otherwise the file is placed under the user's
// generic config folder.
QString TConhecidos::Arquivo()
{
    const QString Definido = TEstado::ConhecidosArquivo();
    if (!Definido.isEmpty())
        return Definido;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/OrvaSuporte/known_hosts");
}

// Stored in TEstado, so every later Arquivo call, and every TVerificacao built after it, uses the
// new path.
void TConhecidos::ArquivoDefinir(const QString &Arquivo)
{
    TEstado::ConhecidosArquivoDefinir(Arquivo);
}

void TConhecidos::Verificar(LIBSSH2_SESSION *Sessao, const QByteArray &Host, int Porta,
                            const TChaveHostDecisao &Decisao, const QString &Fixada)
{
    TVerificacao v(Sessao, Host, Porta);
    v.ChaveLer();
    // A fingerprint that is blank or only whitespace counts as none, and the known-hosts file is
    // used.
    if (!Fixada.trimmed().isEmpty()) {
        v.FixadaConferir(Fixada);
        return;
    }
    // The file is read only on this path, never when a fingerprint is fixed.
    v.Ler();
    switch (v.Conferir()) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        return;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
        // A recorded key that differs ends the connection at once; the user is not asked.
        v.Recusar();
        return;
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        break;
    default:
        // Error results from the check are raised as a generic failure.
        throw EOrvaErro(QStringLiteral("Cannot checkup known host"));
    }
    // A missing callback counts as a refusal, the same as a callback that returns false.
    if (!Decisao || !Decisao(v.Info))
        throw EOrvaErro(
            QStringLiteral("A conexão com o servidor \"%1\" foi recusada: a chave de identificação "
                           "dele (%2 %3) não foi aceita.")
                .arg(v.Info.Host, v.Info.Tipo, v.Info.ImpressaoDigital),
            TCausa::ChaveServidor);
    // The key is recorded only after it is accepted, so the next connection to this host matches
    // without asking.
    v.Registrar();
}
