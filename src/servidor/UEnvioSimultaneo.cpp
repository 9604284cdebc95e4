#include "UEnvioSimultaneo.h"

#include "UErro.h"
#include "UEstado.h"
#include "UTexto.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

namespace {
// Nobody is asked from the thread: a key not already trusted ends it, and the send after the
// packing asks as always.
class TPerguntasNenhuma final : public TPerguntas
{
public:
    bool ChaveHostConfiar(const TChaveHost &) override { return false; }
    void ArquivoMostrar(const QString &) override {}
};

// How long the thread may take to remove a partial copy nobody can use, after a failure and
// after a stop.
constexpr int RemocaoMs = 3000;
constexpr int ParadaMs = 500;
} // namespace

TEnvioSimultaneo::TEnvioSimultaneo(const TBackupUsuario &Usuario, const TServidorAlvo &Alvo,
                                   const QString &ArquivoFinal)
    : fUsuario(Usuario), fAlvo(Alvo), fArquivoFinal(ArquivoFinal),
      fPerguntas(std::make_unique<TPerguntasNenhuma>()), fRelato(std::make_unique<TRelatoNulo>()),
      fBackup(std::make_unique<TBackup>(*fPerguntas, *fRelato))
{
    fBackup->SinalDefinir(&fInterromper);
    fThread.reset(QThread::create([this] { Trabalhar(); }));
    fThread->start();
}

TEnvioSimultaneo::~TEnvioSimultaneo()
{
    {
        QMutexLocker Trava(&fTrava);
        fAbandonar = true;
    }
    // After "Cancelar" the program ends within a second.
    if (!fThread->wait(QDeadlineTimer(TEstado::CancelamentoPedido() ? ParadaMs : RemocaoMs))) {
        fInterromper = true;
        fThread->wait();
    }
}

void TEnvioSimultaneo::Trabalhar()
{
    const QString Parcial = TBackup::ParcialCaminho(TBackup::NuvemCaminho(fArquivoFinal));
    try {
        fBackup->Login(fUsuario, fAlvo);
        fConectado = true;
        fBackup->Cliente().SFTPSendCrescente(*this, Parcial);
        fCompleto = true;
        return;
    } catch (const EOrvaCancelado &) {
        bool Inutil = false;
        {
            QMutexLocker Trava(&fTrava);
            Inutil = fAbandonar && !fInicioDado;
        }
        // A part whose start never went is no prefix of any archive: no later send can use it.
        if (Inutil)
            fBackup->Apagar(Parcial);
    } catch (const EOrvaErro &Erro) {
        QMutexLocker Trava(&fTrava);
        if (fTotal >= 0 && Erro.Causa() == TCausa::ConexaoPerdida)
            fCorte = Erro;
    } catch (...) {
        // The send after the packing meets the same fault and says it.
    }
    fConectado = false;
}

void TEnvioSimultaneo::Comecou(const QString &Caminho)
{
    QMutexLocker Trava(&fTrava);
    fCaminho = Caminho;
}

void TEnvioSimultaneo::Parou(bool Sucesso) noexcept
{
    QMutexLocker Trava(&fTrava);
    // Closed before the rename: Windows renames no file another handle holds.
    fArquivo.close();
    fParado = true;
    fAbandonar = !Sucesso;
}

qint64 TEnvioSimultaneo::Ler(qint64 Posicao, char *Destino, qint64 Maximo)
{
    QMutexLocker Trava(&fTrava);
    if (fAbandonar)
        throw EOrvaCancelado();
    if (fParado || fCaminho.isEmpty())
        return 0;
    // While 7-Zip writes, its file may not be there yet or have nothing new; the final file
    // must give every byte up to its size.
    const bool Final = fTotal >= 0;
    const auto Nada = [&]() -> qint64 {
        if (Final)
            throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1").arg(fCaminho));
        return 0;
    };
    if (!fArquivo.isOpen()) {
        fArquivo.setFileName(fCaminho);
        if (!fArquivo.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return Nada();
    }
    const qint64 Fim = Final ? fTotal : fArquivo.size();
    if (Posicao >= Fim)
        return 0;
    const qint64 n =
        fArquivo.seek(Posicao) ? fArquivo.read(Destino, qMin(Maximo, Fim - Posicao)) : -1;
    if (n <= 0)
        return Nada();
    return n;
}

qint64 TEnvioSimultaneo::Total()
{
    QMutexLocker Trava(&fTrava);
    if (fAbandonar)
        throw EOrvaCancelado();
    return fTotal;
}

QByteArray TEnvioSimultaneo::Inicio()
{
    QMutexLocker Trava(&fTrava);
    fInicioDado = true;
    return fInicio;
}

bool TEnvioSimultaneo::Concluir(TRelato &Relato, TBackup &Backup,
                                const std::function<void()> &AoEnviar)
{
    {
        QMutexLocker Trava(&fTrava);
        QFile Final(fArquivoFinal);
        if (!fParado || fAbandonar || !Final.open(QIODevice::ReadOnly)) {
            // Ended at once: the send after it may write the same name.
            fAbandonar = true;
            fInterromper = true;
            Trava.unlock();
            fThread->wait();
            return false;
        }
        fInicio = Final.read(InicioTamanho);
        fTotal = Final.size();
        fCaminho = fArquivoFinal;
        fParado = false;
    }
    // The page's bar and line only: the copy's own window opens for the proof that follows.
    qint64 Mostrado = -1, Inicial = -1;
    QElapsedTimer Relogio, Parado;
    bool Avisado = false;
    const auto Avisar = [&] {
        if (!Avisado && AoEnviar)
            AoEnviar();
        Avisado = true;
    };
    while (!fThread->wait(QDeadlineTimer(50))) {
        // A stop raises here; the destructor then ends the thread.
        if (!fConectado)
            continue; // its login goes on: no other copy may write the same name meanwhile
        Avisar();
        const qint64 Enviado = fEnviado;
        if (Inicial < 0) {
            Inicial = Enviado;
            Relogio.start();
        }
        if (Enviado != Mostrado)
            Parado.start();
        Mostrado = Enviado;
        // As a copy's own window says it: speed, time left, or how long the server is silent.
        Relato.Situacao(
            QStringLiteral("Enviando: ") +
            TTexto::Transferencia(Enviado, fTotal, Relogio.elapsed(), Parado.elapsed(), Inicial));
        Relato.Andamento(Enviado, fTotal);
        QCoreApplication::processEvents();
    }
    if (fCorte)
        Backup.EnvioCortadoAdotar(fAlvo.Nome, *fCorte, TBackup::NuvemCaminho(fArquivoFinal));
    if (!fCompleto)
        return false;
    Avisar();
    Backup.ConexaoAdotar(*fBackup);
    return true;
}
