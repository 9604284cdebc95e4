#pragma once

#include <QString>

#include <optional>

// "OrvaSuporte.ini" beside the program (or the file given with --ini): optional, section
// "OrvaSuporte", section and keys in any letter case. Values are plain text as written: only
// the blanks around them and one pair of enclosing double quotes are taken off, so a password
// such as "a, b;c" or a Windows path keeps every character.
namespace TConfiguracao {
QString Arquivo();
// Tests and --ini point it elsewhere; an empty path restores the default.
void ArquivoDefinir(const QString &Caminho);
bool Existe();
// Raises EOrvaErro when the file is there but cannot be read (a folder, no permission): a
// file that cannot be read is never taken for one without the keys.
void Conferir();
// Value of a key of the "OrvaSuporte" section, or Padrao when the file, section or key is
// missing. Raises EOrvaErro as Conferir does.
QString Ler(const QString &Chave, const QString &Padrao = QString());
// A whole-number setting from Minimo to Maximo: Padrao when the key is missing or blank. Any
// other value ("abc", "1e3", "-1", out of range) raises EOrvaErro naming the key, the value and
// the file; Unidade says what the number counts ("segundos").
int Inteiro(const QString &Chave, int Minimo, int Maximo, int Padrao, const QString &Unidade);
// The same rule for a value already read from the key Chave.
int InteiroConferir(const QString &Chave, const QString &Valor, int Minimo, int Maximo, int Padrao,
                    const QString &Unidade);
// A yes-or-no setting: "Sim" or "Nao" ("Não"), any letter case; nothing when the key is missing
// or blank. Any other value raises EOrvaErro naming the key, the value and the file.
std::optional<bool> SimNao(const QString &Chave);
// Writes Chave = Valor into the section of Destino (empty: Arquivo()), keeping every other
// line of the file as it was (a missing file or section is made). A value holding a line break
// is refused (it would add lines, so keys, to the file). Raises EOrvaErro when the value is
// refused or the file cannot be read or written.
void Gravar(const QString &Chave, const QString &Valor, const QString &Destino = QString());
// Whether Valor can be written as it stands: no character a reader may take for a line end.
bool ValorGravavel(const QString &Valor);
// Whether Gravar can write the file (or make it in its folder).
bool Gravavel();
// The user's own settings file (in the user's configuration folder), written where the
// program's own cannot be.
QString UsuarioArquivo();
} // namespace TConfiguracao
