#include "ULibSSH2.h"

#include "UBlocosFila.h"
#include "UEspera.h"
#include "UFalhas.h"
#include "USha512.h"

#include <QFile>

#include <libssh2.h>

#include <memory>

// The SCP copies of TLibSSH2, both streamed in large blocks with constant memory.

namespace {
// A local file that cannot be written: the disk being full is a cause the user can mend.
TCausa GravacaoCausa(const QFile &Arquivo)
{
    return TFalhas::SemEspaco(Arquivo.errorString()) ? TCausa::DiscoCheio : TCausa::Desconhecida;
}
} // namespace

void TLibSSH2::LocalAbrir(QFile &Arquivo)
{
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                            .arg(Arquivo.fileName(), Arquivo.errorString()),
                        TCausa::ArquivoAusente);
}

void TLibSSH2::SCPSend(const QString &ArquivoNome, const QString &CaminhoDestino,
                       QByteArray *Sha512Hex, bool ManterParte)
{
    SessaoExigir(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino));
    QFile Arquivo(ArquivoNome);
    LocalAbrir(Arquivo);
    const qint64 Total = Arquivo.size();
    TCanal Canal(EnvioAbrir(CaminhoDestino, Total, ManterParte), *fEspera);

    std::unique_ptr<TSha512> Resumo(Sha512Hex ? new TSha512 : nullptr);
    TBlocosFila Blocos(Resumo ? TBlocosFila::TConsumidor([&Resumo](const char *d, qint64 n) {
        Resumo->Atualizar(d, n);
        return true;
    })
                              : TBlocosFila::TConsumidor());
    ArquivoEnviar(Canal.p, Arquivo, CaminhoDestino, Blocos);
    // The end of the file in scp's protocol, and its answer: the file is written and closed.
    EnvioEscrever(Canal.p, QByteArray(1, '\0'), CaminhoDestino);
    EnvioResposta(Canal.p, CaminhoDestino);

    // The server's scp has the whole file only once it saw the end and closed its side.
    for (const auto Passo :
         {libssh2_channel_send_eof, libssh2_channel_wait_eof, libssh2_channel_wait_closed})
        if (fEspera->Repetir([&] { return Passo(Canal.p); }) < 0)
            throw EOrvaErro(
                QuedaMensagem(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino)),
                TCausa::ConexaoPerdida);
    // scp took the file; the name it travels under is given after that, on the server.
    if (const int Codigo = libssh2_channel_get_exit_status(Canal.p))
        throw EOrvaErro(EnvioRecusa(CaminhoDestino,
                                    QStringLiteral("o servidor recebeu o arquivo mas não conseguiu "
                                                   "gravá-lo com esse nome (código %1)")
                                        .arg(Codigo)));
    Canal.Liberar();
    Blocos.Terminar();
    if (Resumo)
        *Sha512Hex = Resumo->Hex();
    ProgressoNotificar(Total, Total, true);
}

// The server's scp writes into a fresh file of its own (mktemp) in the target's folder, and the
// target takes its name only once scp took the whole file. Whenever scp fails (the link closed,
// this program stopped or killed, a write refused) the server itself removes that file: an old
// attempt that notices its dead link late never touches a newer one. With ManterParte scp writes
// the target itself, made anew (whatever had the name goes first, a link too), and what arrived
// stays when it fails: a later send goes on from it. A refused channel ends the session:
// libssh2 may be left mid-request.
LIBSSH2_CHANNEL *TLibSSH2::EnvioAbrir(const QString &CaminhoDestino, qint64 Total, bool ManterParte)
{
    const QString Etapa = QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino);
    QString Pasta = CaminhoDestino.left(CaminhoDestino.lastIndexOf(QLatin1Char('/')) + 1);
    if (!Pasta.startsWith(QLatin1Char('/')))
        Pasta.prepend(QStringLiteral("./")); // never read as an option
    // mktemp makes the file 0600; scp would have made it with the mode sent, less the umask.
    const QString Modo = QString::number(fArquivoPermissao & 0777, 8);
    const QByteArray Comando =
        ManterParte
            ? (QStringLiteral("rm -f -- ") + ShellAspas(CaminhoDestino) +
               QStringLiteral(" && exec scp -t -- ") + ShellAspas(CaminhoDestino))
                  .toUtf8()
            : (QStringLiteral("u=$(mktemp ") +
               ShellAspas(Pasta + QStringLiteral(".orv-envio-XXXXXX")) +
               QStringLiteral(") && { scp -t -- \"$u\" && chmod \"$(printf %o $((0") + Modo +
               QStringLiteral(" & ~0$(umask))))\" \"$u\" && mv -f -- \"$u\" ") +
               ShellAspas(CaminhoDestino) + QStringLiteral(" || { rm -f -- \"$u\"; exit 1; }; }"))
                  .toUtf8();
    try {
        LIBSSH2_CHANNEL *c =
            fEspera->Repetir([this] { return libssh2_channel_open_session(fSession); });
        if (!c)
            CanalRecusado(Etapa, EnvioRecusa(CaminhoDestino, ErroUltimo()));
        TCanal Canal(c, *fEspera);
        libssh2_channel_handle_extended_data2(c, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
        if (fEspera->Repetir([&] {
                return libssh2_channel_process_startup(c, "exec", 4, Comando.constData(),
                                                       unsigned(Comando.size()));
            }) != 0)
            CanalRecusado(Etapa, EnvioRecusa(CaminhoDestino, ErroUltimo()));
        EnvioResposta(c, CaminhoDestino);
        const QByteArray Nome = CaminhoDestino.section(QLatin1Char('/'), -1).toUtf8();
        const QByteArray Cabecalho = "C0" + QByteArray::number(fArquivoPermissao & 0777, 8) + ' ' +
                                     QByteArray::number(Total) + ' ' + Nome + '\n';
        EnvioEscrever(c, Cabecalho, CaminhoDestino);
        EnvioResposta(c, CaminhoDestino);
        Canal.p = nullptr;
        return c;
    } catch (...) {
        SessaoEncerrar();
        throw;
    }
}

QString TLibSSH2::EnvioRecusa(const QString &CaminhoDestino, const QString &Detalhe) const
{
    // Mostly a folder that is not there (a base directory mistyped) or not writable.
    return QStringLiteral("O servidor \"%1\" não aceitou o arquivo \"%2\". Confira se a pasta "
                          "\"%3\" existe no servidor e pode receber arquivos, e tente de novo. "
                          "Detalhe: %4")
        .arg(QString::fromLocal8Bit(fHost), CaminhoDestino,
             CaminhoDestino.left(CaminhoDestino.lastIndexOf(QLatin1Char('/')) + 1), Detalhe);
}

// A line of scp's protocol.
void TLibSSH2::EnvioEscrever(LIBSSH2_CHANNEL *Canal, const QByteArray &Dados,
                             const QString &CaminhoDestino)
{
    for (qint64 Feito = 0; Feito < Dados.size();) {
        const ssize_t r = fEspera->Repetir([&] {
            return libssh2_channel_write(Canal, Dados.constData() + Feito,
                                         size_t(Dados.size() - Feito));
        });
        if (r < 0)
            throw EOrvaErro(
                QuedaMensagem(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino)),
                TCausa::ConexaoPerdida);
        Feito += r;
    }
}

// scp's answer to a step of its protocol: a zero byte, or 1 or 2 followed by its reason.
void TLibSSH2::EnvioResposta(LIBSSH2_CHANNEL *Canal, const QString &CaminhoDestino)
{
    char Byte = 0;
    ssize_t n = fEspera->Repetir([&] { return libssh2_channel_read(Canal, &Byte, 1); });
    if (n < 0)
        throw EOrvaErro(
            QuedaMensagem(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino)),
            TCausa::ConexaoPerdida);
    if (n == 1 && Byte == 0)
        return;
    QByteArray Motivo;
    while (n == 1 && Byte != '\n' && Motivo.size() < 1024) {
        if (Byte != 1 && Byte != 2)
            Motivo += Byte;
        n = fEspera->Repetir([&] { return libssh2_channel_read(Canal, &Byte, 1); });
    }
    throw EOrvaErro(EnvioRecusa(CaminhoDestino, Motivo.isEmpty()
                                                    ? QStringLiteral("o scp do servidor terminou")
                                                    : QString::fromUtf8(Motivo).trimmed()));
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
        for (qint64 Feito = 0; Feito < Lidos;) {
            const qint64 Parte = qMin(fEscrita, Lidos - Feito);
            BlocoEnviar(Canal, Buffer + Feito, Parte, Enviado, Total, CaminhoDestino);
            Feito += Parte;
        }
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
                    .arg(ErroUltimo()),
                TCausa::ConexaoPerdida);
        Dados += r;
        Pendente -= r;
        Enviado += r;
        fEspera->EventosServir();
        // The last block always shows: on a slow link the server may take long to take in
        // what the buffers hold, and the window must not sit at its last partial figure.
        ProgressoNotificar(Enviado, Total, Enviado == Total);
    }
}

void TLibSSH2::SCPGet(const QString &ArquivoNome, const QString &DestinoNome, QByteArray *Sha512Hex)
{
    SessaoExigir(QStringLiteral("durante o recebimento de \"%1\"").arg(ArquivoNome));
    const QByteArray Origem = ArquivoNome.toUtf8();
    libssh2_struct_stat Info{};
    LIBSSH2_CHANNEL *c =
        fEspera->Repetir([&] { return libssh2_scp_recv2(fSession, Origem.constData(), &Info); });
    if (!c)
        CanalRecusado(QStringLiteral("durante o recebimento de \"%1\"").arg(ArquivoNome));
    TCanal Canal(c, *fEspera);

    QFile Arquivo(DestinoNome);
    if (!Arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EOrvaErro(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                            .arg(DestinoNome, Arquivo.errorString()),
                        GravacaoCausa(Arquivo));
    try {
        std::unique_ptr<TSha512> Resumo(Sha512Hex ? new TSha512 : nullptr);
        ArquivoReceber(Canal.p, Arquivo, ArquivoNome, Info.st_size, Resumo.get());
        RecebimentoConferir(Canal.p, ArquivoNome);
        if (!Arquivo.flush())
            throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(DestinoNome, Arquivo.errorString()),
                            GravacaoCausa(Arquivo));
        Arquivo.close();
        Canal.Liberar();
        if (Resumo)
            *Sha512Hex = Resumo->Hex();
        ProgressoNotificar(Info.st_size, Info.st_size, true);
    } catch (...) {
        Arquivo.close();
        Arquivo.remove();
        throw;
    }
}

void TLibSSH2::ArquivoReceber(LIBSSH2_CHANNEL *Canal, QFile &Arquivo, const QString &ArquivoNome,
                              qint64 Total, TSha512 *Resumo)
{
    qint64 Recebido = 0;
    // Written here, not on a helper thread: with both cores busy with the ciphers a third
    // thread did not make the copy faster.
    std::unique_ptr<char[]> Buffer(new char[size_t(fLeitura)]);
    fProgresso.start();
    while (Recebido < Total) {
        JanelaManter(Canal);
        const size_t Pedido = size_t(qMin(fLeitura, Total - Recebido));
        const ssize_t n =
            fEspera->Repetir([&] { return libssh2_channel_read(Canal, Buffer.get(), Pedido); });
        if (n <= 0)
            throw EOrvaErro(
                QStringLiteral("O arquivo \"%1\" do servidor chegou incompleto: %2 de %3 bytes. "
                               "Verifique a conexão com a internet e tente de novo.%4")
                    .arg(ArquivoNome)
                    .arg(Recebido)
                    .arg(Total)
                    .arg(n < 0 ? QStringLiteral(" Detalhe: ") + ErroUltimo() : QString()),
                TCausa::ConexaoPerdida);
        if (Arquivo.write(Buffer.get(), n) != n)
            throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                .arg(Arquivo.fileName(), Arquivo.errorString()),
                            GravacaoCausa(Arquivo));
        if (Resumo)
            Resumo->Atualizar(Buffer.get(), n);
        Recebido += n;
        fEspera->EventosServir();
        ProgressoNotificar(Recebido, Total, false);
    }
}

// libssh2 opens the channel with its default window and tops it up to about that; a larger
// window keeps a long fat link full. Topped up once half of it is used.
void TLibSSH2::JanelaManter(LIBSSH2_CHANNEL *Canal)
{
    if (fJanela <= LIBSSH2_CHANNEL_WINDOW_DEFAULT)
        return;
    const unsigned long Aberta = libssh2_channel_window_read_ex(Canal, nullptr, nullptr);
    if (Aberta >= fJanela / 2)
        return;
    unsigned int Nova = 0;
    fEspera->Repetir(
        [&] { return libssh2_channel_receive_window_adjust2(Canal, fJanela - Aberta, 0, &Nova); });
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
                        .arg(ArquivoNome, QString::fromUtf8(Mensagem, m).trimmed()));
}
