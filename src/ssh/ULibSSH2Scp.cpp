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

void TLibSSH2::SCPSend(const QString &ArquivoNome, const QString &CaminhoDestino,
                       QByteArray *Sha512Hex)
{
    SessaoExigir(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino));
    QFile Arquivo(ArquivoNome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                            .arg(ArquivoNome, Arquivo.errorString()),
                        TCausa::ArquivoAusente);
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
                QuedaMensagem(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino)),
                TCausa::ConexaoPerdida);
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
        // Mostly a folder that is not there (a base directory mistyped) or not writable.
        const QString Recusa =
            QStringLiteral("O servidor \"%1\" não aceitou o arquivo \"%2\". Confira se a pasta "
                           "\"%3\" existe no servidor e pode receber arquivos, e tente de novo. "
                           "Detalhe: %4")
                .arg(QString::fromLocal8Bit(fHost), CaminhoDestino,
                     CaminhoDestino.left(CaminhoDestino.lastIndexOf(QLatin1Char('/')) + 1),
                     ErroUltimo());
        try {
            CanalRecusado(QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino), Recusa);
        } catch (...) {
            SessaoEncerrar();
            throw;
        }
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
    const QByteArray Origem = ArquivoNome.toLocal8Bit();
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
