/*
 * Retries a job that fails, waiting between tries. TentativasExecutar calls Executar with the try
 * number. On an EOrvaErro that is not from the last try, it logs the failure and waits the pause
 * for that turn. It then asks THistorico whether another run proved a backup of the same database
 * in the meantime, and if so it ends with success.
 */
#include "UComandoTentativas.h"

#include "UComandosSaida.h"
#include "UConsole.h"
#include "UErro.h"
#include "UEstado.h"
#include "UHistorico.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

void Esperar(int Minutos)
{
    QElapsedTimer Relogio;
    Relogio.start();
    const qint64 Total = qint64(Minutos) * 60 * 1000;
    while (!Relogio.hasExpired(Total)) {
        QEventLoop Laco;
        // Each slice runs an event loop for at most 250 ms, or for what is left if that is less,
        // so a stop request is noticed within about a quarter of a second.
        QTimer::singleShot(int(qMin<qint64>(250, Total - Relogio.elapsed())), &Laco,
                           &QEventLoop::quit);
        Laco.exec();
        TEstado::CancelamentoVerificar();
    }
    TEstado::CancelamentoVerificar();
}

// A backup of Banco proven since Desde, by the wizard or a run by hand.
bool OutroComprovado(const QString &Banco, const QDateTime &Desde)
{
    const std::optional<TRegistroBackup> Ultimo = THistorico::UltimoComprovado();
    return Ultimo && Ultimo->Banco == Banco && Ultimo->Fim > Desde;
}

} // namespace

int TentativasExecutar(const QString &Banco, const QList<int> &Pausas,
                       const std::function<int(int)> &Executar)
{
    // For example, Pausas {5, 15} gives 3 tries: fail, wait 5 minutes, fail, wait 15 minutes, fail
    // and rethrow.
    const int Tentativas = int(Pausas.size()) + 1;
    for (int Tentativa = 1;; ++Tentativa) {
        // This is taken before the try, so a backup that another run proves during the failed try
        // or the pause still counts.
        const QDateTime Inicio = QDateTime::currentDateTime();
        try {
            return Executar(Tentativa);
        } catch (const EOrvaCancelado &) {
            throw;
        } catch (const EOrvaErro &Falha) {
            if (Tentativa >= Tentativas)
                throw;
            const int Pausa = Pausas.at(Tentativa - 1);
            ConsoleErro(QStringLiteral("O backup falhou (tentativa %1 de %2): %3 Nova tentativa "
                                       "em %4 minuto(s).")
                            .arg(Tentativa)
                            .arg(Tentativas)
                            .arg(Falha.Mensagem())
                            .arg(Pausa));
            Esperar(Pausa);
            if (OutroComprovado(Banco, Inicio)) {
                const QString Texto = QStringLiteral("Outro backup do banco %1 foi comprovado "
                                                     "enquanto esta execução esperava: nada mais "
                                                     "a fazer.")
                                          .arg(Banco);
                QTextStream(stdout) << Texto << Qt::endl;
                THistorico::LogEscrever(Texto);
                return TComandos::Sucesso;
            }
        }
    }
}
