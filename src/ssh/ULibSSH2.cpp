#include "ULibSSH2.h"

#include "UBlocosFila.h"
#include "UEspera.h"
#include "UEstado.h"
#include "USha512.h"
#include "USocket.h"

#include <QFile>

#include <libssh2.h>

#include <memory>

namespace {

constexpr int ProgressoMs = 50;

void BibliotecaIniciar()
{
    static const int Rc = libssh2_init(0);
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("libssh2 initialization failed"));
}

// Frees the channel on every path: on the normal path with the usual waits, when leaving on an
// error or a stop without throwing and without waiting long.
class TCanal
{
public:
    TCanal(LIBSSH2_CHANNEL *Canal, TEspera &Espera) : p(Canal), fEspera(Espera) {}
    ~TCanal()
    {
        if (p)
            fEspera.Limpar([this] { return libssh2_channel_free(p); });
    }
    TCanal(const TCanal &) = delete;
    TCanal &operator=(const TCanal &) = delete;

    void Liberar()
    {
        fEspera.Repetir([this] { return libssh2_channel_free(p); });
        p = nullptr;
    }
    LIBSSH2_CHANNEL *p;

private:
    TEspera &fEspera;
};

} // namespace

TLibSSH2::TLibSSH2(const QString &Host, int Porta, const QString &User, const QString &Password,
                   const QString &PrivateKey, TChaveHostDecisao Decisao)
    : fHost(Host.toLocal8Bit()), fPorta(Porta), fUser(User.toLocal8Bit()),
      fPassword(Password.toLocal8Bit()), fPrivateKey(PrivateKey.toLocal8Bit()),
      fDecisao(std::move(Decisao)), fEspera(std::make_unique<TEspera>(fHost))
{
    fEspera->LimiteDefinir(TempoLimitePadrao);
}

TLibSSH2::~TLibSSH2()
{
    SessaoEncerrar();
}

void TLibSSH2::TempoLimiteDefinir(int Segundos)
{
    fEspera->LimiteDefinir(qMax(Segundos, TempoLimiteMinimo));
}

int TLibSSH2::TempoLimite() const
{
    return fEspera->Limite();
}

bool TLibSSH2::Conectado() const
{
    return fConectado && !fEspera->Cortado();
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
    Resultado.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + Resultado + QLatin1Char('\'');
}

QByteArray TLibSSH2::Sha512Comando(const QString &CaminhoRemoto)
{
    return (QStringLiteral("sha512sum ") + ShellAspas(CaminhoRemoto)).toLocal8Bit();
}

QString TLibSSH2::ErroUltimo() const
{
    char *Mensagem = nullptr;
    int Tamanho = 0;
    const int Codigo = libssh2_session_last_error(fSession, &Mensagem, &Tamanho, 0);
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(Mensagem, Tamanho)).arg(Codigo);
}

QString TLibSSH2::QuedaMensagem(const QString &Etapa) const
{
    return QStringLiteral("A conexão com o servidor \"%1\" caiu %2. Verifique a conexão com a "
                          "internet e tente de novo. Detalhe: %3")
        .arg(QString::fromLocal8Bit(fHost), Etapa, ErroUltimo());
}

void TLibSSH2::ProgressoNotificar(qint64 Value, qint64 MaxValue, bool Forcar)
{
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
    fEspera->Iniciar(QStringLiteral("ao conectar"));
    fSock = TSocket::Conectar(fHost, fPorta, [this](qintptr s) {
        fEspera->SocketDefinir(s);
        return fEspera->Aguardar(TSocket::Escrita);
    });
    fEspera->SocketDefinir(fSock);
    fEspera->Chegou();
    try {
        SessaoAbrir();
        TConhecidos::Verificar(fSession, fHost, fPorta, fDecisao);
        fEspera->EtapaDefinir(QStringLiteral("durante a autenticação"));
        Autenticar();
    } catch (...) {
        SessaoEncerrar();
        throw;
    }
    fEspera->KeepaliveAtivar();
    fConectado = true;
}

void TLibSSH2::SessaoAbrir()
{
    fSession = fEspera->SessaoCriar();
    if (!fSession)
        throw EOrvaErro(QStringLiteral("Could not initialize the session"));
    const int Rc = fEspera->Repetir(
        [this] { return libssh2_session_handshake(fSession, libssh2_socket_t(fSock)); });
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Failure establishing SSH session: %1").arg(Rc));
}

void TLibSSH2::Autenticar()
{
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
        SessaoEncerrar();
        throw EOrvaErro(PorSenha ? QStringLiteral("Authentication by password failed.")
                                 : QStringLiteral("Authentication by public key failed"));
    }
}

void TLibSSH2::SessaoEncerrar() noexcept
{
    if (fSession) {
        fEspera->Limpar([this] {
            return libssh2_session_disconnect_ex(fSession, SSH_DISCONNECT_BY_APPLICATION,
                                                 "Normal shutdown", "");
        });
        fEspera->Limpar([this] { return libssh2_session_free(fSession); });
        fSession = nullptr;
        fEspera->SessaoEsquecer();
    }
    TSocket::Fechar(fSock);
    fEspera->SocketDefinir(-1);
    fConectado = false;
}

void TLibSSH2::Desconectar()
{
    if (fConectado)
        SessaoEncerrar();
}

// Every operation starts here: a stop already asked for ends it before any traffic.
void TLibSSH2::SessaoExigir(const QString &Etapa)
{
    TEstado::CancelamentoVerificar();
    if (!fSession || fEspera->Cortado())
        throw EOrvaErro(
            QStringLiteral("Não há conexão aberta com o servidor \"%1\": conecte novamente.")
                .arg(QString::fromLocal8Bit(fHost)));
    fEspera->EtapaDefinir(Etapa);
}

// ---------------------------------------------------------------------------------------------
// Remote commands

QByteArray TLibSSH2::Executar(const QByteArray &Comando, int &ExitCode, qint64 &ByteCount)
{
    SessaoExigir(QStringLiteral("durante o comando \"%1\"").arg(QString::fromLocal8Bit(Comando)));
    TCanal Canal(CanalAbrir(), *fEspera);

    // Standard error is not wanted; discarding it keeps it from filling the channel window.
    libssh2_channel_handle_extended_data2(Canal.p, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);

    const int Rc = fEspera->Repetir([&] {
        return libssh2_channel_process_startup(Canal.p, "exec", 4, Comando.constData(),
                                               unsigned(Comando.size()));
    });
    if (Rc != 0)
        throw EOrvaErro(QStringLiteral("Erro ao executar o comando"));

    const QByteArray Resultado = SaidaLer(Canal.p, ByteCount);
    const QByteArray Sinal = CanalFechar(Canal.p, ExitCode);
    Canal.Liberar();
    if (!Sinal.isEmpty())
        throw EOrvaErro(QStringLiteral("Got signal: ") + QString::fromLocal8Bit(Sinal));
    return Resultado;
}

LIBSSH2_CHANNEL *TLibSSH2::CanalAbrir()
{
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
    char Buffer[32768];
    for (;;) {
        const ssize_t n =
            fEspera->Repetir([&] { return libssh2_channel_read(Canal, Buffer, sizeof Buffer); });
        if (n == 0)
            return Resultado;
        if (n < 0)
            throw EOrvaErro(QuedaMensagem(QStringLiteral("durante o comando")));
        Resultado.append(Buffer, int(n));
        ByteCount += n;
        fEspera->EventosServir();
    }
}

// The exit signal's name, if the command was ended by one.
QByteArray TLibSSH2::CanalFechar(LIBSSH2_CHANNEL *Canal, int &ExitCode)
{
    ExitCode = 127;
    if (fEspera->Repetir([&] { return libssh2_channel_close(Canal); }) != 0)
        return QByteArray();
    // The exit status and signal arrive with the close: wait for it so both are known.
    fEspera->Repetir([&] { return libssh2_channel_wait_closed(Canal); });
    ExitCode = libssh2_channel_get_exit_status(Canal);
    char *Nome = nullptr;
    size_t NomeTamanho = 0;
    libssh2_channel_get_exit_signal(Canal, &Nome, &NomeTamanho, nullptr, nullptr, nullptr, nullptr);
    QByteArray Sinal;
    if (Nome) {
        Sinal = QByteArray(Nome, int(NomeTamanho));
        libssh2_free(fSession, Nome);
    }
    return Sinal;
}

// ---------------------------------------------------------------------------------------------
// Copies

void TLibSSH2::SCPSend(const QString &ArquivoNome, const QString &CaminhoDestino,
                       QByteArray *Sha512Hex)
{
    SessaoExigir(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino));
    QFile Arquivo(ArquivoNome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                            .arg(ArquivoNome, Arquivo.errorString()));
    const qint64 Total = Arquivo.size();
    TCanal Canal(EnvioAbrir(CaminhoDestino, Total), *fEspera);

    std::unique_ptr<TSha512> Resumo(Sha512Hex ? new TSha512 : nullptr);
    TBlocosFila Blocos(Resumo ? TBlocosFila::TConsumidor([&Resumo](const char *d, qint64 n) {
        Resumo->Atualizar(d, n);
        return true;
    })
                              : TBlocosFila::TConsumidor());
    ArquivoEnviar(Canal.p, Arquivo, CaminhoDestino, Blocos);

    // The server's scp has the whole file only once it saw the end and closed its side.
    for (const auto Passo :
         {libssh2_channel_send_eof, libssh2_channel_wait_eof, libssh2_channel_wait_closed})
        if (fEspera->Repetir([&] { return Passo(Canal.p); }) < 0)
            throw EOrvaErro(
                QuedaMensagem(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino)));
    Canal.Liberar();
    Blocos.Terminar();
    if (Resumo)
        *Sha512Hex = Resumo->Hex();
    ProgressoNotificar(Total, Total, true);
}

// A refused channel ends the session: libssh2 may be left mid-request.
LIBSSH2_CHANNEL *TLibSSH2::EnvioAbrir(const QString &CaminhoDestino, qint64 Total)
{
    const QByteArray Destino = CaminhoDestino.toLocal8Bit();
    LIBSSH2_CHANNEL *c = fEspera->Repetir([&] {
        return libssh2_scp_send64(fSession, Destino.constData(), fArquivoPermissao & 0777, Total, 0,
                                  0);
    });
    if (!c) {
        char *Mensagem = nullptr;
        int Tamanho = 0;
        libssh2_session_last_error(fSession, &Mensagem, &Tamanho, 0);
        const QString Texto = QString::fromLocal8Bit(Mensagem, Tamanho);
        SessaoEncerrar();
        throw EOrvaErro(Texto);
    }
    return c;
}

void TLibSSH2::ArquivoEnviar(LIBSSH2_CHANNEL *Canal, QFile &Arquivo, const QString &CaminhoDestino,
                             TBlocosFila &Blocos)
{
    const qint64 Total = Arquivo.size();
    qint64 Enviado = 0;
    fProgresso.start();
    while (Enviado < Total) {
        char *Buffer = Blocos.Proximo();
        const qint64 Lidos = Arquivo.read(Buffer, qMin(TBlocosFila::Tamanho, Total - Enviado));
        if (Lidos <= 0)
            throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                                .arg(Arquivo.fileName(),
                                     Lidos < 0
                                         ? Arquivo.errorString()
                                         : QStringLiteral("o arquivo diminuiu durante o envio")));
        Blocos.Postar(Lidos);
        BlocoEnviar(Canal, Buffer, Lidos, Enviado, Total, CaminhoDestino);
    }
}

void TLibSSH2::BlocoEnviar(LIBSSH2_CHANNEL *Canal, const char *Dados, qint64 Pendente,
                           qint64 &Enviado, qint64 Total, const QString &CaminhoDestino)
{
    while (Pendente > 0) {
        const ssize_t r =
            fEspera->Repetir([&] { return libssh2_channel_write(Canal, Dados, size_t(Pendente)); });
        if (r < 0)
            throw EOrvaErro(
                QStringLiteral("O envio de \"%1\" para o servidor \"%2\" foi interrompido depois "
                               "de %3 de %4 bytes. Verifique a conexão com a internet e tente de "
                               "novo. Detalhe: ERROR %5 total %6/%7 prev 0: %8")
                    .arg(CaminhoDestino, QString::fromLocal8Bit(fHost))
                    .arg(Enviado)
                    .arg(Total)
                    .arg(r)
                    .arg(Enviado)
                    .arg(Pendente)
                    .arg(ErroUltimo()));
        Dados += r;
        Pendente -= r;
        Enviado += r;
        fEspera->EventosServir();
        ProgressoNotificar(Enviado, Total, false);
    }
}

void TLibSSH2::SCPGet(const QString &ArquivoNome, const QString &DestinoNome)
{
    SessaoExigir(QStringLiteral("durante o recebimento de \"%1\"").arg(ArquivoNome));
    const QByteArray Origem = ArquivoNome.toLocal8Bit();
    libssh2_struct_stat Info{};
    LIBSSH2_CHANNEL *c =
        fEspera->Repetir([&] { return libssh2_scp_recv2(fSession, Origem.constData(), &Info); });
    if (!c) {
        char *Mensagem = nullptr;
        int Tamanho = 0;
        libssh2_session_last_error(fSession, &Mensagem, &Tamanho, 0);
        throw EOrvaErro(QString::fromLocal8Bit(Mensagem, Tamanho));
    }
    TCanal Canal(c, *fEspera);

    QFile Arquivo(DestinoNome);
    if (!Arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EOrvaErro(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                            .arg(DestinoNome, Arquivo.errorString()));
    try {
        ArquivoReceber(Canal.p, Arquivo, ArquivoNome, Info.st_size);
        RecebimentoConferir(Canal.p, ArquivoNome);
        if (!Arquivo.flush())
            throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(DestinoNome, Arquivo.errorString()));
        Arquivo.close();
        Canal.Liberar();
        ProgressoNotificar(Info.st_size, Info.st_size, true);
    } catch (...) {
        Arquivo.close();
        Arquivo.remove();
        throw;
    }
}

void TLibSSH2::ArquivoReceber(LIBSSH2_CHANNEL *Canal, QFile &Arquivo, const QString &ArquivoNome,
                              qint64 Total)
{
    qint64 Recebido = 0;
    // Written here, not on a helper thread: with both cores busy with the ciphers a third
    // thread did not make the copy faster.
    std::unique_ptr<char[]> Buffer(new char[TBlocosFila::Tamanho]);
    fProgresso.start();
    while (Recebido < Total) {
        const size_t Pedido = size_t(qMin(TBlocosFila::Tamanho, Total - Recebido));
        const ssize_t n =
            fEspera->Repetir([&] { return libssh2_channel_read(Canal, Buffer.get(), Pedido); });
        if (n <= 0)
            throw EOrvaErro(
                QStringLiteral("O arquivo \"%1\" do servidor chegou incompleto: %2 de %3 bytes. "
                               "Verifique a conexão com a internet e tente de novo.%4")
                    .arg(ArquivoNome)
                    .arg(Recebido)
                    .arg(Total)
                    .arg(n < 0 ? QStringLiteral(" Detalhe: ") + ErroUltimo() : QString()));
        if (Arquivo.write(Buffer.get(), n) != n)
            throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(Arquivo.fileName(), Arquivo.errorString()));
        Recebido += n;
        fEspera->EventosServir();
        ProgressoNotificar(Recebido, Total, false);
    }
}

// scp follows the data with one status byte; a file that failed to read on the server is padded
// with zeros and followed by an error instead.
void TLibSSH2::RecebimentoConferir(LIBSSH2_CHANNEL *Canal, const QString &ArquivoNome)
{
    char Estado = 0;
    if (fEspera->Repetir([&] { return libssh2_channel_read(Canal, &Estado, 1); }) != 1 ||
        Estado == 0)
        return;
    char Mensagem[1024];
    int m = 0;
    while (m < int(sizeof Mensagem)) {
        if (fEspera->Repetir([&] { return libssh2_channel_read(Canal, Mensagem + m, 1); }) != 1 ||
            Mensagem[m++] == '\n')
            break;
    }
    throw EOrvaErro(QStringLiteral("O arquivo \"%1\" do servidor não foi copiado por inteiro: %2")
                        .arg(ArquivoNome, QString::fromLocal8Bit(Mensagem, m).trimmed()));
}
