#include "UCofre.h"

#include "UErro.h"
#include "UEstado.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString Servico = QStringLiteral("OrvaSuporte");

class TCofreSistema final : public TCofre
{
public:
    explicit TCofreSistema(int Segundos) : fSegundos(Segundos) {}

    std::optional<QString> Ler(const QString &Chave) override
    {
        auto *Job = new QKeychain::ReadPasswordJob(Servico);
        if (!Executar(Job, Chave, true))
            return std::nullopt;
        const QString Senha = Job->textData();
        delete Job;
        return Senha;
    }

    void Gravar(const QString &Chave, const QString &Senha) override
    {
        auto *Job = new QKeychain::WritePasswordJob(Servico);
        Job->setTextData(Senha);
        Executar(Job, Chave, false);
        delete Job;
    }

    void Remover(const QString &Chave) override
    {
        auto *Job = new QKeychain::DeletePasswordJob(Servico);
        if (Executar(Job, Chave, true))
            delete Job;
    }

private:
    // Runs the job in a local loop that ends when it finishes, after fSegundos, or soon after a
    // stop. False when Ausente allows "no such entry" and that was the answer (the job is then
    // deleted). A job still running when the wait ends deletes itself once it finishes.
    bool Executar(QKeychain::Job *Job, const QString &Chave, bool Ausente)
    {
        Job->setAutoDelete(false);
        Job->setInsecureFallback(false);
        Job->setKey(Chave);
        bool Fim = false;
        QEventLoop Laco;
        QObject::connect(Job, &QKeychain::Job::finished, &Laco, [&] {
            Fim = true;
            Laco.quit();
        });
        QTimer Parada;
        QObject::connect(&Parada, &QTimer::timeout, &Laco, [&] {
            if (TEstado::CancelamentoPedido())
                Laco.quit();
        });
        Parada.start(100);
        QTimer::singleShot(fSegundos * 1000, &Laco, &QEventLoop::quit);
        Job->start();
        if (!Fim && !TEstado::CancelamentoPedido())
            Laco.exec();
        if (!Fim) {
            Job->setAutoDelete(true);
            TEstado::CancelamentoVerificar();
            throw EOrvaErro(QStringLiteral("O cofre de senhas do sistema não respondeu em %1 "
                                           "segundos (ele pode estar bloqueado).")
                                .arg(fSegundos));
        }
        if (Job->error() == QKeychain::NoError)
            return true;
        if (Ausente && Job->error() == QKeychain::EntryNotFound) {
            delete Job;
            return false;
        }
        const QString Motivo = MotivoTexto(*Job);
        delete Job;
        throw EOrvaErro(
            QStringLiteral("O cofre de senhas do sistema não pôde ser usado: %1").arg(Motivo));
    }

    // The backend's own words ("Failed to execute child process dbus-launch ...") help nobody
    // where a known code says it plainly; the rest keep one short line for support.
    static QString MotivoTexto(const QKeychain::Job &Job)
    {
        const QString Bruto = Job.errorString();
        // No session bus (a server, a bare terminal) is reported as a generic error.
        const bool SemSessao = Bruto.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive) ||
                               Bruto.contains(QLatin1String("dbus-launch"));
        if (SemSessao || Job.error() == QKeychain::NoBackendAvailable)
            return QStringLiteral("nenhum está disponível nesta sessão.");
        switch (Job.error()) {
        case QKeychain::AccessDeniedByUser:
            return QStringLiteral("o acesso ao cofre foi recusado na tela de permissão.");
        case QKeychain::AccessDenied:
            return QStringLiteral("o sistema negou o acesso ao cofre.");
        case QKeychain::NotImplemented:
            return QStringLiteral("este sistema não oferece um cofre de senhas.");
        default:
            break;
        }
        QString Detalhe = Bruto.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (Detalhe.size() > 120)
            Detalhe = Detalhe.left(117) + QStringLiteral("...");
        return QStringLiteral("erro do cofre (%1).").arg(Detalhe);
    }

    int fSegundos;
};

} // namespace

std::unique_ptr<TCofre> TCofre::Sistema(int Segundos)
{
    return std::make_unique<TCofreSistema>(qMax(1, Segundos));
}
