#pragma once

#include <QString>

// "OrvaSuporte.ini" beside the program: optional, read only, section and keys in any letter case.
namespace TConfiguracao {
QString Arquivo();
// Tests point it elsewhere; an empty path restores the default.
void ArquivoDefinir(const QString &Caminho);
bool Existe();
// Value of a key of the "OrvaSuporte" section, or Padrao when the file, section or key is missing.
QString Ler(const QString &Chave, const QString &Padrao = QString());
} // namespace TConfiguracao
