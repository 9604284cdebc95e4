#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

// A real, small file system (tmpfs of a few MiB) mounted on Pasta for one test, unmounted when
// it goes: a full disk as the tools meet it. Needs root; Montado() says whether it worked.
class TDiscoTeste final
{
public:
    TDiscoTeste(const QString &Pasta, int MiB) : fPasta(Pasta)
    {
        QDir().mkpath(Pasta);
        fMontado = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                      QStringLiteral("-o"), QStringLiteral("size=%1m").arg(MiB),
                                      QStringLiteral("tmpfs"), Pasta}) == 0;
    }
    ~TDiscoTeste()
    {
        if (fMontado)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), fPasta});
    }
    TDiscoTeste(const TDiscoTeste &) = delete;
    TDiscoTeste &operator=(const TDiscoTeste &) = delete;

    bool Montado() const { return fMontado; }

private:
    QString fPasta;
    bool fMontado = false;
};
