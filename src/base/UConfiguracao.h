#pragma once

#include <QString>

// "OrvaSuporte.ini" beside the program (or the file given with --ini): optional, section
// "OrvaSuporte", section and keys in any letter case. Values are plain text as written: only
// the blanks around them and one pair of enclosing double quotes are taken off, so a password
// such as "a, b;c" or a Windows path keeps every character.
namespace TConfiguracao {
QString Arquivo();
// Tests and --ini point it elsewhere; an empty path restores the default.
void ArquivoDefinir(const QString &Caminho);
bool Existe();
// Value of a key of the "OrvaSuporte" section, or Padrao when the file, section or key is missing.
QString Ler(const QString &Chave, const QString &Padrao = QString());
// Writes Chave = Valor into the section of Destino (empty: Arquivo()), keeping every other
// line of the file as it was (a missing file or section is made). Raises EOrvaErro when the
// file cannot be written.
void Gravar(const QString &Chave, const QString &Valor, const QString &Destino = QString());
// Whether Gravar can write the file (or make it in its folder).
bool Gravavel();
// The user's own settings file (in the user's configuration folder), written where the
// program's own cannot be.
QString UsuarioArquivo();
} // namespace TConfiguracao
