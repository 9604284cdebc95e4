#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// File names that come from outside (a server's listing, the company typed by the user) are
// checked or made safe for both systems the program runs on, Windows and Linux.
namespace TNomeArquivo {

// True when Nome is a plain file name on both systems: not empty, no "/", "\", ":", control
// characters or any of *?"<>|, no trailing dot or blank, not "." or "..", and not a device name
// of Windows (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and COM/LPT with ¹ ² ³, any
// letter case, with or without extension, blanks or dots before it).
bool Valido(const QString &Nome);
// Why Nome is not such a name, in words for the user ("contém o caractere \":\""); empty when it
// is one.
QString Motivo(const QString &Nome);

// Texto with every character that is not allowed in a file name on either system replaced by
// Troca; for parts of names between others ("backup_" + part + "_date"), where no device name
// can form: it does not judge dots, blanks or device names.
QString Seguro(const QString &Texto, QChar Troca = QLatin1Char('_'));

// Hands out names nobody holds yet in one folder: the name itself when free, else
// "nome (2).ext", "nome (3).ext", ... Names are compared as the folder's file system does
// (ignoring letter case on Windows). Each call costs about the same however many names share a
// base: the next number to try is remembered per base.
class TNomesLivres final
{
public:
    // A name already there (a file of the folder, say).
    void Ocupar(const QString &Nome);
    bool Ocupado(const QString &Nome) const;
    // A free name for Nome, from now on held.
    QString Reservar(const QString &Nome);

private:
    static QString Chave(const QString &Nome);

    QSet<QString> fOcupados;
    QHash<QString, int> fProximo; // by the key of the name asked for
};

} // namespace TNomeArquivo
