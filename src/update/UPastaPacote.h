#pragma once

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private working folder for an update package: unpacked packages and the signing tool's
// copies live here and nowhere else. Made new, with a random name, inside the user's private
// folder (mode 0700; an existing path is never reused), held by a lock while in use, and removed
// with everything in it when this object goes, whatever ended the work. Folders a killed run
// left are removed the next time one is made (or by AbandonadasRemover).
class TPastaPacote final
{
public:
    TPastaPacote();
    ~TPastaPacote();
    TPastaPacote(const TPastaPacote &) = delete;
    TPastaPacote &operator=(const TPastaPacote &) = delete;

    // The folder, without a trailing separator.
    QString Caminho() const;
    // Full path of Nome inside the folder.
    QString Caminho(const QString &Nome) const;

    // The private folder these folders are made in.
    static QString Base();
    // Removes every package folder no running program holds.
    static void AbandonadasRemover();

private:
    static QString Modelo();

    QTemporaryDir fPasta;
    std::unique_ptr<QLockFile> fTrava;
};
