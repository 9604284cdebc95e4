#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TBDUsuario;

// The update package: a password-protected 7z archive with "manifesto.txt" at its root.
// Widget-free, so the pages stay thin and this runs headless.
namespace TPacote {

inline constexpr char ManifestoNome[] = "manifesto.txt";
inline constexpr char ManifestoCabecalho[] = "#4.0.0#";

// The package password: setting "SenhaPacote", else the built-in one. Never shown or logged.
QString Senha();

// Installed system version from "select versao from licenca;": exactly a header and one row.
QString VersaoObter(const TBDUsuario &Usuario);

// +1 when B is greater than A, -1 when lower, 0 when equal; the first four components count.
// Raises EOrvaErro when a component is not an integer.
int VersaoComparar(const QString &A, const QString &B);

// Text by byte-order mark (UTF-8, UTF-16 LE/BE), else the locale's 8-bit codec.
QString TextoDecodificar(const QByteArray &Bytes);
// Lines split at CR LF, LF or CR; a break at the end adds no empty line. Lines are not trimmed.
QStringList LinhasSeparar(const QString &Texto);

// Reads the manifest's lines; raises when it is missing or cannot be read.
QStringList ManifestoLer(const QString &Destino);

// The tasks of the manifest that apply to the installed version, appended to Tarefas as they
// are accepted: when a line raises, Tarefas holds those accepted before it. No lines at all
// is an empty manifest, an error.
void TarefasListar(const QStringList &Linhas, const QString &VersaoInstalada, QStringList &Tarefas);

// Every task line of the manifest, whatever version it is for, checked as TarefaVerificar
// checks the ones that run or open a file. Raises naming the manifest's line.
void TarefasConferir(const QStringList &Linhas);

// Unpacks the package into Destino, a folder this call makes (readable by the user only; one
// that exists is refused, never reused), with the package password.
void Extrair(const QString &Arquivo, const QString &Destino);

enum class TTarefaTipo
{
    Executavel,
    Script,
    Configuracao,
    Outro
};
// By the extension of the line's file-name part, letter case ignored.
TTarefaTipo TarefaTipo(const QString &Linha);
// Raises EOrvaErro, naming the line, when its path leaves the package folder: "..", an
// absolute path, a drive letter or a UNC path, with either separator.
void TarefaVerificar(const QString &Linha);
// Full path of a task line, a path relative to the package root ("\" or "/" separated).
// Raises as TarefaVerificar, and when the file it names resolves (through a link) outside
// Destino.
QString TarefaCaminho(const QString &Destino, const QString &Linha);

} // namespace TPacote
