#include "UPastaPacote.h"

#include "UBDUtils.h"
#include "UErro.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <ftw.h>
#include <sys/stat.h>
#endif

namespace {

const char Prefixo[] = "pacote_";
const char TravaNome[] = "trava";

// A folder younger than this may be one whose lock is being taken right now.
constexpr qint64 SemTravaSegundos = 60;

#ifndef Q_OS_WIN
int Abrir(const char *Caminho, const struct stat *Estado, int Tipo, struct FTW *)
{
    // A package may carry a folder without write or search rights for its owner.
    if (Tipo == FTW_D)
        ::chmod(Caminho, (Estado->st_mode & 07777) | S_IRWXU);
    return 0;
}

int ItemApagar(const char *Caminho, const struct stat *, int, struct FTW *)
{
    return ::remove(Caminho);
}
#endif

// Everything under Pasta and Pasta itself. On Linux by the names' bytes: a package's name that
// is not UTF-8 (which Qt's walk skips) goes too.
bool Apagar(const QString &Pasta)
{
#ifdef Q_OS_WIN
    return QDir(Pasta).removeRecursively();
#else
    const QByteArray Caminho = QFile::encodeName(Pasta);
    ::nftw(Caminho.constData(), Abrir, 16, FTW_PHYS);
    return ::nftw(Caminho.constData(), ItemApagar, 16, FTW_DEPTH | FTW_PHYS) == 0;
#endif
}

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
        Apagar(Info.absoluteFilePath());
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
        Apagar(fPasta.path());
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
