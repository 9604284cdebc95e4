/*
 * Wraps one non-blocking libssh2 session for a single host. Conectar validates the port, opens the
 * socket, performs the handshake with a chosen cipher order, checks the host key and
 * authenticates; Executar then runs a remote command on a channel and collects its output, exit
 * status and signal. Each libssh2 call that may block goes through the owned TEspera: Repetir
 * retries while the call returns EAGAIN, and Limpar bounds the cleanup calls. SessaoEncerrar frees
 * the session and socket; it is called by failed steps, by a second Conectar and by the
 * destructor. Progress goes to registered observers, throttled unless forced.
 */
#include "ULibSSH2.h"

#include "UEspera.h"
#include "UEstado.h"
#include "USocket.h"

#include <libssh2.h>

#include <memory>

namespace {

// Minimum time between progress notifications that are not forced; 50 ms gives observers at most
// about 20 calls per second.
constexpr int ProgressoMs = 50;

void BibliotecaIniciar()
{
    // A function-local static, so libssh2_init runs once per process, on the first Conectar; a
    // failed result is kept, so every later call raises again.
    static const int Rc = libssh2_init(0);
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("libssh2 initialization failed"));
}

} // namespace

TLibSSH2::TLibSSH2(const QString &Host, int Porta, const QString &User, const QString &Password,
                   const QString &PrivateKey, TChaveHostDecisao Decisao)
    // SSH carries user names and passwords in UTF-8 (RFC 4252), whatever Windows' code page;
    // the key is a local file.
    : fHost(Host.toLocal8Bit()), fPorta(Porta), fUser(User.toUtf8()), fPassword(Password.toUtf8()),
      fPrivateKey(PrivateKey.toLocal8Bit()), fDecisao(std::move(Decisao)),
      fEspera(std::make_unique<TEspera>(fHost))
{
    // Starts with the default limit; TempoLimiteDefinir later raises any smaller value to
    // TempoLimiteMinimo.
    fEspera->LimiteDefinir(TempoLimitePadrao);
}

TLibSSH2::~TLibSSH2()
{
    // SessaoEncerrar is noexcept, so destruction never throws, even while the link is dead.
    SessaoEncerrar();
}

void TLibSSH2::TempoLimiteDefinir(int Segundos)
{
    // Values below the minimum are raised to it, e.g. 0 becomes TempoLimiteMinimo; TEspera keeps
    // the limit in milliseconds.
    fEspera->LimiteDefinir(qMax(Segundos, TempoLimiteMinimo));
}

int TLibSSH2::TempoLimite() const
{
    return fEspera->Limite();
}

bool TLibSSH2::Conectado() const
{
    // A session that was cut (after a stop or a timeout) counts as disconnected even before
    // SessaoEncerrar clears fConectado.
    return fConectado && !fEspera->Cortado();
}

void TLibSSH2::SinalDefinir(const std::atomic<bool> *Sinal)
{
    // A flag from another thread takes the place of the run's stop in this session's waits.
    fEspera->SinalDefinir(Sinal);
}

QString TLibSSH2::ConhecidosArquivo()
{
    return TConhecidos::Arquivo();
}

void TLibSSH2::ConhecidosArquivoDefinir(const QString &Arquivo)
{
    TConhecidos::ArquivoDefinir(Arquivo);
}

QString TLibSSH2::ShellAspas(const QString &Nome)
{
    QString Resultado = Nome;
    // For a POSIX shell, each single quote becomes '\'' (close, escaped quote, reopen). Example:
    // it's becomes 'it'\''s' once wrapped below.
    Resultado.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + Resultado + QLatin1Char('\'');
}

QByteArray TLibSSH2::Sha512Comando(const QString &CaminhoRemoto)
{
    return (QStringLiteral("sha512sum ") + ShellAspas(CaminhoRemoto)).toUtf8();
}

QByteArray TLibSSH2::Sha512PrefixoComando(const QString &CaminhoRemoto, qint64 Bytes)
{
    // head -c reads only the first N bytes, and "--" keeps a path that starts with "-" from being
    // read as an option; Bytes 1024 and path "/a b" give: head -c 1024 -- '/a b' | sha512sum.
    return (QStringLiteral("head -c %1 -- ").arg(Bytes) + ShellAspas(CaminhoRemoto) +
            QStringLiteral(" | sha512sum"))
        .toUtf8();
}

QString TLibSSH2::ErroUltimo() const
{
    char *Mensagem = nullptr;
    int Tamanho = 0;
    // The code is appended in parentheses, so support can look it up.
    const int Codigo = libssh2_session_last_error(fSession, &Mensagem, &Tamanho, 0);
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(Mensagem, Tamanho)).arg(Codigo);
}

QString TLibSSH2::QuedaMensagem(const QString &Etapa) const
{
    // libssh2's own words ("Failure while draining incoming flow") mean nothing to a customer:
    // the detail says what the link did, with the code support looks up.
    const int Codigo = libssh2_session_last_errno(fSession);
    QString Detalhe;
    switch (Codigo) {
    case LIBSSH2_ERROR_SOCKET_RECV:
        Detalhe = QStringLiteral("a leitura da rede falhou");
        break;
    case LIBSSH2_ERROR_SOCKET_SEND:
        Detalhe = QStringLiteral("o envio pela rede falhou");
        break;
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
        Detalhe = QStringLiteral("o servidor encerrou a conexão");
        break;
    case LIBSSH2_ERROR_TIMEOUT:
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
        Detalhe = QStringLiteral("o servidor deixou de responder");
        break;
    default:
        Detalhe = QStringLiteral("a conexão foi interrompida");
        break;
    }
    return QStringLiteral("A conexão com o servidor \"%1\" caiu %2. Verifique a conexão com a "
                          "internet e tente de novo. Detalhe: %3 (código SSH %4).")
        .arg(QString::fromLocal8Bit(fHost), Etapa, Detalhe)
        .arg(Codigo);
}

void TLibSSH2::CanalRecusado(const QString &Etapa, const QString &Recusa)
{
    char *Mensagem = nullptr;
    int Tamanho = 0;
    // Only the code decides the branch; the text is used at the end, when no caller text is given.
    const int Codigo = libssh2_session_last_error(fSession, &Mensagem, &Tamanho, 0);
    // Socket-level codes mean that the link dropped, so the lost-connection message is used
    // instead of a refusal.
    switch (Codigo) {
    case LIBSSH2_ERROR_SOCKET_NONE:
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_SOCKET_RECV:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
    case LIBSSH2_ERROR_TIMEOUT:
    case LIBSSH2_ERROR_BAD_SOCKET:
        throw EOrvaErro(QuedaMensagem(Etapa), TCausa::ConexaoPerdida);
    default:
        break;
    }
    // With any other code, a cut session or a socket that saw the server close is still reported
    // as a lost connection.
    if (fEspera->Cortado() || fEspera->Fechado())
        throw EOrvaErro(QuedaMensagem(Etapa), TCausa::ConexaoPerdida);
    // Only now is it treated as the server's refusal: the caller's text, or libssh2's message when
    // that text is empty.
    throw EOrvaErro(Recusa.isEmpty() ? QString::fromLocal8Bit(Mensagem, Tamanho) : Recusa);
}

void TLibSSH2::ProgressoNotificar(qint64 Value, qint64 MaxValue, bool Forcar)
{
    // The first call (timer not yet valid) and forced calls always go through; the others are
    // dropped inside the 50 ms window.
    if (!Forcar && fProgresso.isValid() && fProgresso.elapsed() < ProgressoMs)
        return;
    fProgresso.start();
    // Observers must not change the list from inside Progress; copy anyway to stay safe.
    const QVector<TLibSSH2Progress *> Lista = fProgressList;
    for (TLibSSH2Progress *p : Lista)
        p->Progress(Value, MaxValue);
}

void TLibSSH2::RegisterProgress(TLibSSH2Progress *Progress)
{
    // Duplicates are not checked: an observer registered twice is notified twice, and
    // RemoveProgress takes away one registration.
    fProgressList.append(Progress);
}

void TLibSSH2::RemoveProgress(TLibSSH2Progress *Progress)
{
    fProgressList.removeOne(Progress);
}

// ---------------------------------------------------------------------------------------------
// The session

void TLibSSH2::PortaValidar() const
{
    // Checked before any network traffic, so a bad port never reaches the socket code.
    if (fPorta < 1 || fPorta > 65535)
        throw EOrvaErro(
            QStringLiteral(
                "A porta %1 do servidor \"%2\" não é válida: informe um número de 1 a 65535.")
                .arg(fPorta)
                .arg(QString::fromLocal8Bit(fHost)));
}

void TLibSSH2::Conectar()
{
    SessaoEncerrar(); // a second Conectar starts afresh
    PortaValidar();
    BibliotecaIniciar();
    // The silence is counted from here, and the timeout message names the connecting stage.
    fEspera->Iniciar(QStringLiteral("ao conectar"));
    // The lambda receives the socket being connected, gives it to TEspera and waits one turn for
    // it to become writable, so the timeout, a stop and GUI events apply while connecting.
    fSock = TSocket::Conectar(fHost, fPorta, [this](qintptr s) {
        fEspera->SocketDefinir(s);
        return fEspera->Aguardar(TSocket::Escrita);
    });
    fEspera->SocketDefinir(fSock);
    // The accepted connect counts as a sign of life from the server and restarts the silence
    // count.
    fEspera->Chegou();
    // Any failure in the handshake, the host-key check or the login closes the session and socket
    // before rethrowing, so a failed Conectar leaves nothing open.
    try {
        SessaoAbrir();
        TConhecidos::Verificar(fSession, fHost, fPorta, fDecisao, fChaveFixada);
        fEspera->EtapaDefinir(QStringLiteral("durante a autenticação"));
        Autenticar();
    } catch (...) {
        SessaoEncerrar();
        throw;
    }
    // Keepalives start only after authentication; fConectado is set last, so it is true only when
    // every step succeeded.
    fEspera->KeepaliveAtivar();
    fConectado = true;
}

void TLibSSH2::SessaoAbrir()
{
    fSession = fEspera->SessaoCriar();
    if (!fSession)
        throw EOrvaErro(QStringLiteral("Could not initialize the session"));
    // The cipher preference must be set before the handshake, because that is when the algorithms
    // are negotiated.
    CifrasEscolher();
    const int Rc = fEspera->Repetir(
        [this] { return libssh2_session_handshake(fSession, libssh2_socket_t(fSock)); });
    // Any nonzero handshake result is reported as an unreachable server, with libssh2's code.
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Failure establishing SSH session: %1").arg(Rc),
                        TCausa::ServidorInacessivel);
}

// Reads and writes of 16 KiB to 1 MiB swept on loopback: none steadily ahead of the others
// beyond the machine's noise, so the fewest turns.
const qint64 TLibSSH2::LeituraPadrao = 1 << 20;
const qint64 TLibSSH2::EscritaPadrao = 1 << 20;
// Keeps a 200 Mbit/s link with 200 ms round trips full; libssh2's 2 MiB fills 80 Mbit/s there.
const quint32 TLibSSH2::JanelaPadrao = 8 * 1024 * 1024;

void TLibSSH2::TamanhosDefinir(qint64 Leitura, qint64 Escrita, quint32 Janela)
{
    // Clamped to the range 1 byte to 64 MiB, e.g. 0 becomes 1 and 100 MiB becomes 64 MiB; the
    // window is taken as given.
    fLeitura = qBound(qint64(1), Leitura, qint64(64) << 20);
    fEscrita = qBound(qint64(1), Escrita, qint64(64) << 20);
    fJanela = Janela;
}

QByteArray TLibSSH2::CifrasPreferidas(const QList<QByteArray> &Oferecidas)
{
    // AES in hardware everywhere customers run: GCM needs no separate MAC pass; 128-bit keys take
    // fewer rounds than 256-bit ones at a security margin nobody can reach.
    static const QList<QByteArray> Preferidas = {"aes128-gcm@openssh.com", "aes256-gcm@openssh.com",
                                                 "aes128-ctr", "aes192-ctr", "aes256-ctr"};
    static const QList<QByteArray> Quebradas = {
        "none", "arcfour", "arcfour128", "arcfour256", "blowfish-cbc", "cast128-cbc", "3des-cbc"};
    QList<QByteArray> Lista;
    for (const QByteArray &Nome : Preferidas)
        if (Oferecidas.contains(Nome))
            Lista << Nome;
    // If no preferred cipher is offered, an empty result tells CifrasEscolher to keep libssh2's
    // own order unchanged.
    if (Lista.isEmpty())
        return QByteArray();
    for (const QByteArray &Nome : Oferecidas)
        if (!Lista.contains(Nome) && !Quebradas.contains(Nome))
            Lista << Nome;
    return Lista.join(',');
}

// The client's order decides the cipher when the server offers it too.
void TLibSSH2::CifrasEscolher()
{
    const char **Algs = nullptr;
    // Asks which ciphers this libssh2 build supports; the array is copied into QByteArrays and
    // then freed with the session's allocator.
    const int n = libssh2_session_supported_algs(fSession, LIBSSH2_METHOD_CRYPT_CS, &Algs);
    // On an error or an empty list, the library's defaults stay in place.
    if (n <= 0 || !Algs)
        return;
    QList<QByteArray> Oferecidas;
    for (int i = 0; i < n; ++i)
        Oferecidas << QByteArray(Algs[i]);
    libssh2_free(fSession, Algs);
    const QByteArray Lista = CifrasPreferidas(Oferecidas);
    if (Lista.isEmpty())
        return;
    // The same list is set for both directions, client-to-server and server-to-client.
    for (const int Sentido : {LIBSSH2_METHOD_CRYPT_CS, LIBSSH2_METHOD_CRYPT_SC})
        libssh2_session_method_pref(fSession, Sentido, Lista.constData());
}

QString TLibSSH2::Algoritmos() const
{
    if (!fSession)
        return QString();
    // Reports the negotiated cipher and MAC for the client-to-server direction, with "?" for any
    // that libssh2 does not report.
    const char *Cifra = libssh2_session_methods(fSession, LIBSSH2_METHOD_CRYPT_CS);
    const char *Mac = libssh2_session_methods(fSession, LIBSSH2_METHOD_MAC_CS);
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(Cifra ? Cifra : "?"),
                                       QString::fromLatin1(Mac ? Mac : "?"));
}

void TLibSSH2::Autenticar()
{
    // A non-empty password selects password login; otherwise the key file is used, with the empty
    // fPassword passed as its passphrase.
    const bool PorSenha = !fPassword.isEmpty();
    const int Rc = fEspera->Repetir([this, PorSenha] {
        return PorSenha
                   ? libssh2_userauth_password_ex(fSession, fUser.constData(),
                                                  unsigned(fUser.size()), fPassword.constData(),
                                                  unsigned(fPassword.size()), nullptr)
                   : libssh2_userauth_publickey_fromfile_ex(
                         fSession, fUser.constData(), unsigned(fUser.size()), nullptr,
                         fPrivateKey.constData(), fPassword.constData());
    });
    if (Rc != 0) {
        // The session is closed here before raising, and the error carries the login cause so that
        // callers can tell it from a network failure.
        SessaoEncerrar();
        throw EOrvaErro(PorSenha ? QStringLiteral("Authentication by password failed.")
                                 : QStringLiteral("Authentication by public key failed"),
                        TCausa::LoginServidor);
    }
}

void TLibSSH2::SessaoEncerrar() noexcept
{
    if (fSession) {
        // Disconnect and free each run under Limpar, which never throws and gives up early after a
        // stop or a cut link, so cleanup cannot hang.
        fEspera->Limpar([this] {
            return libssh2_session_disconnect_ex(fSession, SSH_DISCONNECT_BY_APPLICATION,
                                                 "Normal shutdown", "");
        });
        fEspera->Limpar([this] { return libssh2_session_free(fSession); });
        fSession = nullptr;
        // TEspera forgets the session, which also stops keepalives from using a freed pointer.
        fEspera->SessaoEsquecer();
    }
    // The socket is closed even when no session exists, e.g. when SessaoCriar returned null.
    TSocket::Fechar(fSock);
    fEspera->SocketDefinir(-1);
    fConectado = false;
}

void TLibSSH2::Desconectar()
{
    // Only a completed connection is closed here; a failing Conectar closes its own half-open
    // session.
    if (fConectado)
        SessaoEncerrar();
}

// Every operation starts here: a stop already asked for ends it before any traffic.
void TLibSSH2::SessaoExigir(const QString &Etapa)
{
    TEstado::CancelamentoVerificar();
    // A missing or cut session means the user must connect again; nothing is sent.
    if (!fSession || fEspera->Cortado())
        throw EOrvaErro(
            QStringLiteral("Não há conexão aberta com o servidor \"%1\": conecte novamente.")
                .arg(QString::fromLocal8Bit(fHost)),
            TCausa::ConexaoPerdida);
    // Names the current operation for any timeout message raised while it runs.
    fEspera->EtapaDefinir(Etapa);
}

// ---------------------------------------------------------------------------------------------
// Remote commands

QByteArray TLibSSH2::Executar(const QByteArray &Comando, int &ExitCode, qint64 &ByteCount)
{
    SessaoExigir(QStringLiteral("durante o comando \"%1\"").arg(QString::fromUtf8(Comando)));
    // TCanal frees the channel on every exit: with the normal waits through Liberar, or within
    // bounded time if anything below throws.
    TCanal Canal(CanalAbrir(), *fEspera);

    // Standard error is not wanted; discarding it keeps it from filling the channel window.
    libssh2_channel_handle_extended_data2(Canal.p, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);

    // "exec" with its length 4, then the command bytes; Repetir retries while the request would
    // block.
    const int Rc = fEspera->Repetir([&] {
        return libssh2_channel_process_startup(Canal.p, "exec", 4, Comando.constData(),
                                               unsigned(Comando.size()));
    });
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Erro ao executar o comando"));

    // Output is read until end of file, then the channel is closed to learn the exit status; the
    // channel is freed only after both.
    const QByteArray Resultado = SaidaLer(Canal.p, ByteCount);
    const QByteArray Sinal = CanalFechar(Canal.p, ExitCode);
    Canal.Liberar();
    // A command ended by a signal raises even though its output was read.
    if (!Sinal.isEmpty())
        throw EOrvaErro(QStringLiteral("Got signal: ") + QString::fromLocal8Bit(Sinal));
    return Resultado;
}

LIBSSH2_CHANNEL *TLibSSH2::CanalAbrir()
{
    // For a pointer result, Repetir retries only while it is null and the session's last error is
    // EAGAIN; a null with any other error ends the loop.
    LIBSSH2_CHANNEL *c =
        fEspera->Repetir([this] { return libssh2_channel_open_session(fSession); });
    if (!c)
        throw EOrvaErro(QStringLiteral("Error getting channel"));
    return c;
}

QByteArray TLibSSH2::SaidaLer(LIBSSH2_CHANNEL *Canal, qint64 &ByteCount)
{
    QByteArray Resultado;
    ByteCount = 0;
    // A 32 KiB stack buffer; each read returns at most that many bytes.
    char Buffer[32768];
    for (;;) {
        const ssize_t n =
            fEspera->Repetir([&] { return libssh2_channel_read(Canal, Buffer, sizeof Buffer); });
        // Zero means end of standard output; standard error is discarded, so it never adds to the
        // result.
        if (n == 0)
            return Resultado;
        // A negative value that Repetir returns is a real error, reported as a lost connection.
        if (n < 0)
            throw EOrvaErro(QuedaMensagem(QStringLiteral("durante o comando")),
                            TCausa::ConexaoPerdida);
        Resultado.append(Buffer, int(n));
        ByteCount += n;
        // Keeps the GUI and "Cancelar" served between blocks that came without waiting.
        fEspera->EventosServir();
    }
}

// The exit signal's name, if the command was ended by one.
QByteArray TLibSSH2::CanalFechar(LIBSSH2_CHANNEL *Canal, int &ExitCode)
{
    // 127 stays as the exit code when the close fails, and the signal is then empty.
    ExitCode = 127;
    if (fEspera->Repetir([&] { return libssh2_channel_close(Canal); }) != 0)
        return QByteArray();
    // The exit status and signal arrive with the close: wait for it so both are known.
    fEspera->Repetir([&] { return libssh2_channel_wait_closed(Canal); });
    ExitCode = libssh2_channel_get_exit_status(Canal);
    char *Nome = nullptr;
    size_t NomeTamanho = 0;
    // Only the signal name and its length are asked for; the other outputs are passed as null.
    libssh2_channel_get_exit_signal(Canal, &Nome, &NomeTamanho, nullptr, nullptr, nullptr, nullptr);
    QByteArray Sinal;
    if (Nome) {
        Sinal = QByteArray(Nome, int(NomeTamanho));
        // The name was allocated by libssh2; it is copied first, then freed with the session's
        // allocator.
        libssh2_free(fSession, Nome);
    }
    return Sinal;
}
