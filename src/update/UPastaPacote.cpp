#include "UPastaPacote.h"

#include "UBDUtils.h"
#include "UErro.h"
#include "UExecUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char Prefixo[] = "pacote_";
const char TravaNome[] = "trava";

// A folder younger than this may be one whose lock is being taken right now.
constexpr qint64 SemTravaSegundos = 60;

} // namespace

QString TPastaPacote::Base()
{
    return TBDUtils::DumpPasta();
}

void TPastaPacote::AbandonadasRemover()
{
    const QDir Pasta(Base());
    const QDateTime Agora = QDateTime::currentDateTimeUtc();
    for (const QFileInfo &Info :
         Pasta.entryInfoList({QLatin1String(Prefixo) + QLatin1Char('*')},
                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString Trava = QDir(Info.absoluteFilePath()).filePath(QLatin1String(TravaNome));
        if (!QFileInfo::exists(Trava)) {
            if (Info.lastModified().secsTo(Agora) < SemTravaSegundos)
                continue;
        } else {
            // A lock whose program is gone is stale and taken at once.
            QLockFile Livre(Trava);
            Livre.setStaleLockTime(0); // a long run's lock is not stale by its age
            if (!Livre.tryLock(0))
                continue;
            Livre.unlock();
        }
        TExecUtils::PastaApagar(Info.absoluteFilePath());
    }
}

TPastaPacote::TPastaPacote() : fPasta(Modelo())
{
    fPasta.setAutoRemove(false);
    // QTemporaryDir makes the folder with mkdtemp (mode 0700, never an existing path).
    if (!fPasta.isValid())
        throw EOrvaErro(QStringLiteral("Não foi possível criar uma pasta de trabalho em %1: %2")
                            .arg(QDir::toNativeSeparators(Base()), fPasta.errorString()));
    fTrava = std::make_unique<QLockFile>(Caminho(QLatin1String(TravaNome)));
    if (!fTrava->tryLock(0))
        throw EOrvaErro(QStringLiteral("Não foi possível criar uma pasta de trabalho em %1")
                            .arg(QDir::toNativeSeparators(Base())));
}

TPastaPacote::~TPastaPacote()
{
    if (fTrava)
        fTrava->unlock();
    if (fPasta.isValid())
        TExecUtils::PastaApagar(fPasta.path());
}

QString TPastaPacote::Modelo()
{
    AbandonadasRemover();
    return Base() + QLatin1Char('/') + QLatin1String(Prefixo) + QStringLiteral("XXXXXX");
}

QString TPastaPacote::Caminho() const
{
    return fPasta.path();
}

QString TPastaPacote::Caminho(const QString &Nome) const
{
    return fPasta.filePath(Nome);
}
