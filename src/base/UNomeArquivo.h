#pragma once

#include <QString>

// File names that come from outside (a server's listing, the company typed by the user) are
// checked or made safe for both systems the program runs on, Windows and Linux.
namespace TNomeArquivo {

// True when Nome is a plain file name on both systems: not empty, no "/", "\", ":", control
// characters or any of *?"<>|, no trailing dot or blank, not "." or "..", and not a device name
// of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any letter case, with or without extension).
bool Valido(const QString &Nome);

// Texto with every character that is not allowed in a file name on either system replaced by
// Troca; for parts of names (it does not judge dots, blanks or device names).
QString Seguro(const QString &Texto, QChar Troca = QLatin1Char('_'));

} // namespace TNomeArquivo
