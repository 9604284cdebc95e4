#pragma once

#include "U7Zip.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What an unpacked package holds, seen name by name as the disk stores it, and the rules that
// make a package's names mean the same file on Windows and on Linux. Widget-free.
namespace TArvorePacote {

// Everything under a folder, as relative "/" paths: files and folders apart.
struct TConteudo
{
    QSet<QString> Arquivos;
    QStringList Pastas;
};

// Walks Raiz by the names' own bytes (on Linux a readdir walk with lstat: no name is skipped or
// altered). Raises EOrvaErro for a name that is not valid UTF-8, a link, or anything that is
// neither a plain file nor a folder.
TConteudo Ler(const QString &Raiz);

// Why a relative "/" path may not be in a package; empty when it may. Each part must be a name
// Windows and Linux both keep as written: no control characters, "\", ":", no empty part, none
// of dots and blanks alone, none ending in a dot or a blank.
QString CaminhoProblema(const QString &Caminho);

// The path as Windows compares it: each part without its trailing dots and blanks, letters in
// upper case. Two paths with the same key are one file (or folder) there.
QString ChaveWindows(const QString &Caminho);
// Raises EOrvaErro naming the first two paths (or folders of them) that Windows sees as one.
void WindowsConferir(const QStringList &Caminhos);

// Raises EOrvaErro unless the archive's own listing names exactly the files and folders of
// Conteudo: an item that unpacking dropped, renamed or added is a difference too.
void ListagemConferir(const QList<T7ZipItem> &Listagem, const TConteudo &Conteudo);

} // namespace TArvorePacote
