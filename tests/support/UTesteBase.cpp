/*
 * Provides the shared test helpers: file reading and writing, random bytes, turning a job's thrown
 * error into a string, redirecting the temporary folder, and finding a refused port. Two recorders
 * append every call's arguments to public lists that a test reads afterwards. The report recorder
 * calls Interromper and then TEstado::CancelamentoVerificar, so a test can stop a job at a chosen
 * report. Copy reports go through a per-transfer object that writes into the same TRelatoTeste.
 */
#include "UTesteBase.h"

#include "UErro.h"
#include "UEstado.h"
#include "USocketTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

QByteArray TesteLer(const QString &Caminho)
{
    QFile f(Caminho);
    // A missing file compares unequal to any expected content, the empty one included.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

void TesteGravar(const QString &Caminho, const QByteArray &Conteudo)
{
    // A failed mkpath surfaces as the open failing, which stops the test.
    QDir().mkpath(QFileInfo(Caminho).absolutePath());
    QFile f(Caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(Conteudo) != Conteudo.size())
        qFatal("não foi possível gravar %s", qPrintable(Caminho));
}

QByteArray TesteAleatorio(qsizetype Tamanho)
{
    QByteArray Dados(Tamanho, Qt::Uninitialized);
    // Fills whole 32-bit words, Tamanho / 4 of them; for example, 1024 bytes take 256 words.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(Dados.data()), Tamanho / 4);
    return Dados;
}

QString TesteErro(const std::function<void()> &Corpo)
{
    try {
        // Any other exception type passes through to the caller. An EOrvaErro with an empty
        // message yields the same empty string as a success.
        Corpo();
    } catch (const EOrvaCancelado &) {
        return QStringLiteral("<cancelado>");
    } catch (const EOrvaErro &E) {
        return E.Mensagem();
    }
    return QString();
}

bool TPerguntasTeste::ChaveHostConfiar(const TChaveHost &Chave)
{
    ChavesPerguntadas << Chave;
    return Confiar;
}

void TPerguntasTeste::ArquivoMostrar(const QString &Arquivo)
{
    ArquivosMostrados << Arquivo;
    if (AoMostrar)
        AoMostrar(Arquivo);
}

QString TPerguntasTeste::CodigoPedir(const QString &Texto)
{
    CodigosPedidos << Texto;
    // Once Codigos is used up, every further question gets an empty answer.
    return Codigos.isEmpty() ? QString() : Codigos.takeFirst();
}

bool TPerguntasTeste::Confirmar(const QString &Texto)
{
    ConfirmacoesPedidas << Texto;
    return Confirmacao;
}

namespace {
// Records one transfer's reports into the TRelatoTeste it holds by reference, so that recorder
// must outlive the object TransferenciaIniciar returns.
class TCopiaTeste final : public TTransferenciaRelato
{
public:
    explicit TCopiaTeste(TRelatoTeste &Relato) : fRelato(Relato) {}
    void Andamento(qint64 Feito, qint64 Total) override
    {
        fRelato.Copias << qMakePair(Feito, Total);
        // Interromper runs before the cancel check, so a stop it asks for is checked within this
        // same report.
        if (fRelato.Interromper)
            fRelato.Interromper(QStringLiteral("copia"));
        TEstado::CancelamentoVerificar();
    }
    void Conferindo() override
    {
        // Unlike the other reports, this one runs no cancel check of its own.
        ++fRelato.Conferencias;
        if (fRelato.Interromper)
            fRelato.Interromper(QStringLiteral("conferindo"));
    }

private:
    TRelatoTeste &fRelato;
};
} // namespace

void TRelatoTeste::Etapa(const QString &Texto)
{
    Etapas << Texto;
    if (Interromper)
        Interromper(Texto);
    TEstado::CancelamentoVerificar();
}

void TRelatoTeste::Situacao(const QString &Texto)
{
    Situacoes << Texto;
    if (Interromper)
        Interromper(Texto);
    TEstado::CancelamentoVerificar();
}

void TRelatoTeste::Andamento(qint64 Feito, qint64 Total)
{
    // Progress reports are recorded and checked for cancellation, but they do not go through
    // Interromper.
    Andamentos << qMakePair(Feito, Total);
    TEstado::CancelamentoVerificar();
}

std::unique_ptr<TTransferenciaRelato> TRelatoTeste::TransferenciaIniciar(const QString &Titulo,
                                                                         const QString &Arquivo)
{
    Transferencias << Titulo;
    TransferenciasArquivos << Arquivo;
    return std::make_unique<TCopiaTeste>(*this);
}

bool TesteTemporariaDefinir(const QString &Pasta)
{
    // The variables are set in this process's environment, so programs started afterwards inherit
    // them.
    qputenv("TMPDIR", QFile::encodeName(Pasta));
#ifdef Q_OS_WIN
    qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(Pasta)));
#endif
    return QDir().mkpath(Pasta);
}

int TestePortaFechada()
{
    SocketsIniciar();
    // Binding to port 0 lets the system choose a free port, and getsockname reads which one it
    // chose.
    const TSocket Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Endereco = SocketLoopback(0);
    socklen_t Tamanho = sizeof Endereco;
    if (Socket == SocketNenhum ||
        bind(Socket, reinterpret_cast<sockaddr *>(&Endereco), Tamanho) != 0 ||
        getsockname(Socket, reinterpret_cast<sockaddr *>(&Endereco), &Tamanho) != 0)
        qFatal("não foi possível reservar uma porta local");
    SocketFechar(Socket); // bound, never listened: connections are refused
    // The port is stored in network byte order, so ntohs turns it into a plain number.
    return ntohs(Endereco.sin_port);
}
