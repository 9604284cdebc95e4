#include "ULibSSH2.h"

#include "UBlocosFila.h"
#include "UEspera.h"
#include "USha512.h"

#include <QFile>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

// The SFTP copies of TLibSSH2: a send that writes at an offset, so a cut one goes on from what
// reached the server.

namespace {
// The SFTP session and one open file, freed on every path; on a dead link without waiting long.
class TSftp final
{
public:
    TSftp(LIBSSH2_SFTP *Sessao, TEspera &Espera) : p(Sessao), fEspera(Espera) {}
    ~TSftp()
    {
        if (Arquivo)
            fEspera.Limpar([this] { return libssh2_sftp_close_handle(Arquivo); });
        if (p)
            fEspera.Limpar([this] { return libssh2_sftp_shutdown(p); });
    }
    TSftp(const TSftp &) = delete;
    TSftp &operator=(const TSftp &) = delete;

    LIBSSH2_SFTP *p;
    LIBSSH2_SFTP_HANDLE *Arquivo = nullptr;

private:
    TEspera &fEspera;
};

// Bytes kept queued for libssh2: it makes 30,000-byte packets of all it is given and keeps them
// in flight as the channel's window allows (2 MiB from OpenSSH: well above 100 Mbit/s x 120 ms).
// Each call walks every queued packet, so queuing much more than the window costs CPU for nothing.
constexpr qint64 FilaSftp = 4 << 20;
} // namespace

LIBSSH2_SFTP *TLibSSH2::SftpAbrir(const QString &Etapa)
{
    SessaoExigir(Etapa);
    LIBSSH2_SFTP *s = fEspera->Repetir([this] { return libssh2_sftp_init(fSession); });
    if (!s)
        CanalRecusado(Etapa, QStringLiteral("O servidor \"%1\" não ofereceu SFTP. Detalhe: %2")
                                 .arg(QString::fromLocal8Bit(fHost), ErroUltimo()));
    return s;
}

qint64 TLibSSH2::SFTPTamanho(const QString &Caminho)
{
    const QString Etapa = QStringLiteral("ao consultar \"%1\"").arg(Caminho);
    TSftp Sftp(SftpAbrir(Etapa), *fEspera);
    const QByteArray Nome = Caminho.toUtf8();
    LIBSSH2_SFTP_ATTRIBUTES Info{};
    const int r = fEspera->Repetir([&] {
        return libssh2_sftp_stat_ex(Sftp.p, Nome.constData(), unsigned(Nome.size()),
                                    LIBSSH2_SFTP_LSTAT, &Info);
    });
    if (r == LIBSSH2_ERROR_SFTP_PROTOCOL &&
        libssh2_sftp_last_error(Sftp.p) == LIBSSH2_FX_NO_SUCH_FILE)
        return -1;
    if (r != 0)
        CanalRecusado(Etapa);
    if (!(Info.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) || !(Info.flags & LIBSSH2_SFTP_ATTR_SIZE) ||
        !LIBSSH2_SFTP_S_ISREG(Info.permissions))
        return -2;
    // A size past what a signed count holds is no file of ours.
    return Info.filesize > quint64(std::numeric_limits<qint64>::max()) ? -2 : qint64(Info.filesize);
}

void TLibSSH2::SFTPSend(const QString &ArquivoNome, const QString &CaminhoDestino, qint64 Inicio,
                        TSha512 *Resumo)
{
    const QString Etapa = QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino);
    QFile Arquivo(ArquivoNome);
    LocalAbrir(Arquivo);
    const qint64 Total = Arquivo.size();
    if (Inicio < 0 || Inicio > Total || !Arquivo.seek(Inicio))
        throw EOrvaErro(QStringLiteral("Não foi possível retomar o envio de \"%1\" do byte %2")
                            .arg(ArquivoNome)
                            .arg(Inicio));
    TSftp Sftp(SftpAbrir(Etapa), *fEspera);
    Sftp.Arquivo = SftpArquivoAbrir(Sftp.p, CaminhoDestino, Inicio);

    TBlocosFila Blocos(Resumo ? TBlocosFila::TConsumidor([Resumo](const char *d, qint64 n) {
        Resumo->Atualizar(d, n);
        return true;
    })
                              : TBlocosFila::TConsumidor());
    SftpEscrever(Sftp.p, Sftp.Arquivo, Arquivo, CaminhoDestino, Blocos);
    Blocos.Terminar();
    // Closing tells whether the server wrote it all (a full disk shows here at the latest).
    LIBSSH2_SFTP_HANDLE *h = Sftp.Arquivo;
    Sftp.Arquivo = nullptr;
    if (fEspera->Repetir([&] { return libssh2_sftp_close_handle(h); }) != 0)
        SftpFalha(Sftp.p, CaminhoDestino, Total, Total);
    ProgressoNotificar(Total, Total, true);
}

void TLibSSH2::SFTPSendCrescente(TFonteCrescente &Fonte, const QString &CaminhoDestino)
{
    const QString Etapa = QStringLiteral("durante o envio de \"%1\"").arg(CaminhoDestino);
    // A copy given up already makes no file.
    Fonte.Total();
    TSftp Sftp(SftpAbrir(Etapa), *fEspera);
    Sftp.Arquivo = SftpArquivoAbrir(Sftp.p, CaminhoDestino, 0);
    LIBSSH2_SFTP_HANDLE *h = Sftp.Arquivo;
    std::unique_ptr<char[]> Fila(new char[size_t(FilaSftp)]);
    qint64 Ini = 0, Fim = 0; // Fila[Ini, Fim): read, not yet answered
    qint64 Lido = 0;
    bool InicioRefeito = false;
    // Writes Dados until all of it was answered.
    const auto EscreverTudo = [&](const char *Dados, qint64 n, qint64 Posicao) {
        for (qint64 Feito = 0; Feito < n;) {
            const ssize_t r = fEspera->Repetir(
                [&] { return libssh2_sftp_write(h, Dados + Feito, size_t(n - Feito)); });
            if (r < 0)
                SftpFalha(Sftp.p, CaminhoDestino, Posicao + Feito, -1);
            Feito += r;
        }
    };
    for (;;) {
        const qint64 Total = Fonte.Total();
        if (Total >= 0 && Ini == Fim && !InicioRefeito) {
            // Every earlier write was answered: moving the offset cannot reorder them.
            const QByteArray Bytes = Fonte.Inicio();
            libssh2_sftp_seek64(h, 0);
            EscreverTudo(Bytes.constData(), Bytes.size(), 0);
            libssh2_sftp_seek64(h, quint64(Lido));
            InicioRefeito = true;
        }
        if (InicioRefeito && Ini == Fim && Lido == Total)
            break;
        // Once the writer is done nothing more is read until the first bytes went again.
        if ((Total < 0 || InicioRefeito) && Fim - Ini <= FilaSftp - TBlocosFila::Tamanho) {
            if (FilaSftp - Fim < TBlocosFila::Tamanho) {
                std::memmove(Fila.get(), Fila.get() + Ini, size_t(Fim - Ini));
                Fim -= Ini;
                Ini = 0;
            }
            const qint64 n = Fonte.Ler(Lido, Fila.get() + Fim, TBlocosFila::Tamanho);
            Fim += n;
            Lido += n;
        }
        if (Ini == Fim) {
            // Nothing to send until the writer writes more: a short nap, events served.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            fEspera->EventosServir();
            continue;
        }
        const ssize_t r = fEspera->Repetir(
            [&] { return libssh2_sftp_write(h, Fila.get() + Ini, size_t(Fim - Ini)); });
        if (r < 0)
            SftpFalha(Sftp.p, CaminhoDestino, Lido - (Fim - Ini), -1);
        Ini += r;
        Fonte.Enviados(Lido - (Fim - Ini));
        fEspera->EventosServir();
    }
    Sftp.Arquivo = nullptr;
    if (fEspera->Repetir([&] { return libssh2_sftp_close_handle(h); }) != 0)
        SftpFalha(Sftp.p, CaminhoDestino, Lido, Lido);
}

// From 0 a new file: whatever had the name goes first, and the file is made with O_EXCL, so
// nothing is ever written through a link planted under that name. From Inicio it must be
// there, and is cut to Inicio: bytes past the proven ones are never kept.
LIBSSH2_SFTP_HANDLE *TLibSSH2::SftpArquivoAbrir(LIBSSH2_SFTP *Sftp, const QString &Caminho,
                                                qint64 Inicio)
{
    const QByteArray Nome = Caminho.toUtf8();
    const unsigned Tamanho = unsigned(Nome.size());
    unsigned long Modo = LIBSSH2_FXF_WRITE;
    if (Inicio == 0) {
        fEspera->Repetir([&] { return libssh2_sftp_unlink_ex(Sftp, Nome.constData(), Tamanho); });
        Modo |= LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL;
    }
    LIBSSH2_SFTP_HANDLE *h = fEspera->Repetir([&] {
        return libssh2_sftp_open_ex(Sftp, Nome.constData(), Tamanho, Modo,
                                    long(fArquivoPermissao & 0777), LIBSSH2_SFTP_OPENFILE);
    });
    if (!h)
        SftpFalha(Sftp, Caminho, Inicio, -1);
    if (Inicio > 0) {
        LIBSSH2_SFTP_ATTRIBUTES Corte{};
        Corte.flags = LIBSSH2_SFTP_ATTR_SIZE;
        Corte.filesize = quint64(Inicio);
        const int r = fEspera->Repetir([&] { return libssh2_sftp_fsetstat(h, &Corte); });
        libssh2_sftp_seek64(h, quint64(Inicio));
        if (r != 0) {
            fEspera->Limpar([&] { return libssh2_sftp_close_handle(h); });
            SftpFalha(Sftp, Caminho, Inicio, -1);
        }
    }
    return h;
}

// Keeps up to FilaSftp bytes handed to libssh2: each call gives it every byte not yet answered
// (it skips those already on their way) and says how many were answered since.
void TLibSSH2::SftpEscrever(LIBSSH2_SFTP *Sftp, LIBSSH2_SFTP_HANDLE *Destino, QFile &Arquivo,
                            const QString &CaminhoDestino, TBlocosFila &Blocos)
{
    const qint64 Total = Arquivo.size();
    qint64 Enviado = Arquivo.pos(), Lido = Enviado;
    std::unique_ptr<char[]> Fila(new char[size_t(FilaSftp)]);
    qint64 Ini = 0, Fim = 0; // Fila[Ini, Fim): read, not yet answered
    fProgresso.start();
    while (Enviado < Total) {
        if (Lido < Total && Fim - Ini <= FilaSftp - TBlocosFila::Tamanho) {
            if (FilaSftp - Fim < TBlocosFila::Tamanho) {
                std::memmove(Fila.get(), Fila.get() + Ini, size_t(Fim - Ini));
                Fim -= Ini;
                Ini = 0;
            }
            char *Bloco = Blocos.Proximo();
            const qint64 n = Arquivo.read(Bloco, qMin(TBlocosFila::Tamanho, Total - Lido));
            if (n <= 0)
                throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                                    .arg(Arquivo.fileName(),
                                         n < 0 ? Arquivo.errorString()
                                               : QStringLiteral("o arquivo diminuiu durante o "
                                                                "envio")));
            std::memcpy(Fila.get() + Fim, Bloco, size_t(n));
            Blocos.Postar(n);
            Fim += n;
            Lido += n;
        }
        const ssize_t r = fEspera->Repetir(
            [&] { return libssh2_sftp_write(Destino, Fila.get() + Ini, size_t(Fim - Ini)); });
        if (r < 0)
            SftpFalha(Sftp, CaminhoDestino, Enviado, Total);
        Ini += r;
        Enviado += r;
        fEspera->EventosServir();
        ProgressoNotificar(Enviado, Total, Enviado == Total);
    }
}

// A refusal the server gave (a full disk, no permission) is its own; anything else on an open
// SFTP session is the link.
void TLibSSH2::SftpFalha(LIBSSH2_SFTP *Sftp, const QString &Caminho, qint64 Enviado, qint64 Total)
{
    const QString Etapa = QStringLiteral("durante o envio de \"%1\"").arg(Caminho);
    const int Codigo = libssh2_session_last_errno(fSession);
    if (Codigo != LIBSSH2_ERROR_SFTP_PROTOCOL || fEspera->Cortado())
        throw EOrvaErro(Total < 0 ? QuedaMensagem(Etapa)
                                  : QStringLiteral("O envio de \"%1\" para o servidor \"%2\" foi "
                                                   "interrompido depois de %3 de %4 bytes. "
                                                   "Verifique a conexão com a internet e tente "
                                                   "de novo. Detalhe: %5")
                                        .arg(Caminho, QString::fromLocal8Bit(fHost))
                                        .arg(Enviado)
                                        .arg(Total)
                                        .arg(ErroUltimo()),
                        TCausa::ConexaoPerdida);
    const unsigned long Estado = libssh2_sftp_last_error(Sftp);
    CanalRecusado(
        Etapa, EnvioRecusa(Caminho, Estado == LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM ||
                                            Estado == LIBSSH2_FX_QUOTA_EXCEEDED
                                        ? QStringLiteral("o disco do servidor está cheio")
                                        : QStringLiteral("SFTP recusou (código %1)").arg(Estado)));
}
