#include "UExecUtils.h"

#include "UErro.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>

#include <memory>

#ifndef Q_OS_WIN
#include <ftw.h>
#include <sys/stat.h>
#endif

// Where the runs keep what they make: the user's private folder, and one locked folder per run.

QString TExecUtils::ArquivoTemporarioNome(const QString &Pasta)
{
    // QTemporaryFile creates the file exclusively with mode 0600.
    QString Onde = Pasta;
    if (Onde.isEmpty()) {
        try {
            Onde = PastaExecucao();
        } catch (const EOrvaErro &) {
            return QString();
        }
    }
    QTemporaryFile Arquivo(Onde + QStringLiteral("/~ORVXXXXXX.tmp"));
    Arquivo.setAutoRemove(false);
    if (!Arquivo.open())
        return QString();
    return QDir::toNativeSeparators(Arquivo.fileName());
}

void TExecUtils::TemporariosAbandonadosRemover(const QStringList &Pastas)
{
    // A dump being written changes all the time; an option file is read once at its start.
    const QDateTime Limite = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &Pasta : Pastas) {
        const QFileInfoList Arquivos =
            QDir(Pasta).entryInfoList({QStringLiteral("~ORV*.tmp")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &Arquivo : Arquivos)
            if (Arquivo.isWritable() && Arquivo.lastModified() < Limite)
                QFile::remove(Arquivo.absoluteFilePath());
        // 7-Zip's work folders of older versions, made beside the archive.
        const QFileInfoList Obras = QDir(Pasta).entryInfoList(
            {QStringLiteral(".orv7z-*"), QStringLiteral(".orv-extrair-*")},
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &Obra : Obras)
            if (Obra.lastModified() < Limite)
                PastaApagar(Obra.absoluteFilePath());
    }
}

namespace {

QString PrivadaCriar(const QString &Pasta)
{
    if (!QDir().mkpath(Pasta))
        throw EOrvaErro(QStringLiteral("Não foi possível criar a pasta %1")
                            .arg(QDir::toNativeSeparators(Pasta)));
    QFile::setPermissions(Pasta,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return Pasta;
}

// The runs' folders sit beside the dump folder, on its disk, so that folder lists only the
// dumps and archives kept.
QString ExecucoesPasta()
{
    return PrivadaCriar(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                        QStringLiteral("/execucoes"));
}

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// One run's folder and the lock that says its process is alive. The lock is taken before the
// folder exists and released after it is gone, so a folder whose lock is free is a dead run's.
class TPastaExecucao final
{
public:
    TPastaExecucao()
    {
        const QString Privada = ExecucoesPasta();
        for (int Tentativa = 0; Tentativa < 16 && fPasta.isEmpty(); ++Tentativa) {
            // QTemporaryFile gives a fresh random name; its lock is then taken exclusively.
            QTemporaryFile Nome(Privada + QStringLiteral("/.orv-exec-XXXXXX"));
            if (!Nome.open())
                break;
            const QString Pasta = Nome.fileName();
            Nome.remove();
            auto Trava = std::make_unique<QLockFile>(Pasta + QStringLiteral(".trava"));
            Trava->setStaleLockTime(0);
            if (!Trava->tryLock(0))
                continue;
            if (QDir().mkdir(Pasta)) {
                QFile::setPermissions(Pasta, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
                fPasta = Pasta;
                fTrava = std::move(Trava);
            }
        }
        if (fPasta.isEmpty())
            throw EOrvaErro(QStringLiteral("Não foi possível criar uma pasta de trabalho em %1")
                                .arg(Nativo(Privada)));
    }
    ~TPastaExecucao()
    {
        TExecUtils::PastaApagar(fPasta);
        // Someone removed the whole private folder meanwhile: nothing is left to unlock.
        if (QFileInfo::exists(fPasta + QStringLiteral(".trava")))
            fTrava->unlock();
        else
            fTrava.release();
    }
    TPastaExecucao(const TPastaExecucao &) = delete;
    TPastaExecucao &operator=(const TPastaExecucao &) = delete;

    const QString &Pasta() const { return fPasta; }

private:
    QString fPasta;
    std::unique_ptr<QLockFile> fTrava;
};

std::unique_ptr<TPastaExecucao> &PastaAtual()
{
    static std::unique_ptr<TPastaExecucao> Atual;
    return Atual;
}

} // namespace

QString TExecUtils::PastaPrivada()
{
    return PrivadaCriar(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                        QStringLiteral("/backup"));
}

QString TExecUtils::PastaExecucao()
{
    std::unique_ptr<TPastaExecucao> &Atual = PastaAtual();
    // Made again when the private folder moved (tests point HOME elsewhere) or was emptied.
    if (Atual &&
        (!QFileInfo(Atual->Pasta()).isDir() || QFileInfo(Atual->Pasta()).absolutePath() !=
                                                   QFileInfo(ExecucoesPasta()).absoluteFilePath()))
        Atual.reset();
    if (!Atual)
        Atual = std::make_unique<TPastaExecucao>();
    return Atual->Pasta();
}

QString TExecUtils::PastaTrabalho(const QString &Destino)
{
    try {
        const QString Execucao = PastaExecucao();
        const QStorageInfo Aqui(Execucao), La(Destino);
        if (Aqui.isValid() && La.isValid() && Aqui.rootPath() == La.rootPath() &&
            Aqui.device() == La.device())
            return Execucao;
    } catch (const EOrvaErro &) {
        // No private folder: beside the destination.
    }
    return Destino;
}

void TExecUtils::ExecucoesAbandonadasRemover()
{
    const QString Privada = ExecucoesPasta();
    const QString Propria = PastaAtual() ? PastaAtual()->Pasta() : QString();
    // Folders and their locks: a run that died between taking its lock and making its folder
    // left only the lock.
    QSet<QString> Execucoes;
    for (QString Nome : QDir(Privada).entryList({QStringLiteral(".orv-exec-*")},
                                                QDir::AllEntries | QDir::Hidden | QDir::System)) {
        if (Nome.endsWith(QLatin1String(".trava")))
            Nome.chop(6);
        Execucoes.insert(Privada + QLatin1Char('/') + Nome);
    }
    for (const QString &Pasta : std::as_const(Execucoes)) {
        if (Pasta == Propria)
            continue;
        // Free only when its process is gone: Qt's lock checks the process and, on Unix, a
        // lock held by a live process cannot be taken even by a pid that was reused.
        QLockFile Trava(Pasta + QStringLiteral(".trava"));
        Trava.setStaleLockTime(0);
        if (!Trava.tryLock(0))
            continue;
        PastaApagar(Pasta);
        Trava.unlock();
    }
}

namespace {

#ifndef Q_OS_WIN
int Abrir(const char *Caminho, const struct stat *Estado, int Tipo, struct FTW *)
{
    if (Tipo == FTW_D)
        ::chmod(Caminho, (Estado->st_mode & 07777) | S_IRWXU);
    return 0;
}

int ItemApagar(const char *Caminho, const struct stat *, int, struct FTW *)
{
    return ::remove(Caminho);
}
#endif

} // namespace

bool TExecUtils::PastaApagar(const QString &Pasta)
{
#ifdef Q_OS_WIN
    // A program that has just ended may hold its working folder a moment longer, and so may
    // an antivirus or the indexer a new file: removal is tried again for up to two seconds.
    for (int Tentativa = 0;; ++Tentativa) {
        if (QDir(Pasta).removeRecursively() || !QFileInfo::exists(Pasta))
            return true;
        if (Tentativa == 40)
            return false;
        QThread::msleep(50);
    }
#else
    const QByteArray Caminho = QFile::encodeName(Pasta);
    ::nftw(Caminho.constData(), Abrir, 16, FTW_PHYS);
    return ::nftw(Caminho.constData(), ItemApagar, 16, FTW_DEPTH | FTW_PHYS) == 0;
#endif
}
