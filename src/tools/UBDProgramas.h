#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Where the MySQL/MariaDB command-line programs come from: the folder named by the setting
// "MySQLPasta", else the first standard install folder (newest version first) that holds both
// the dump tool and the client, else PATH. Both always come from the same folder, except on
// PATH, where each is looked for as any other program.
class TBDProgramas final
{
public:
    // The setting's key, in the section of TConfiguracao::Arquivo().
    static constexpr const char *Chave = "MySQLPasta";

    QString Dump;             // mysqldump or mariadb-dump; empty when not found
    QString Cliente;          // mysql or mariadb; empty when not found
    QString Pasta;            // the folder both were looked for in; empty when they come from PATH
    bool Configurada = false; // Pasta is the setting's

    // The programs for this computer, with the install folders under Raizes. Raises EOrvaErro
    // when the setting is set but not valid (see PastaConfigurada).
    static TBDProgramas Localizar(const QStringList &Raizes = RaizesSistema());

    // The folders that hold programs' install folders: Windows' Program Files folders (64-bit
    // first), from the environment; none on other systems.
    static QStringList RaizesSistema();
    // The Program Files folders named in Ambiente (ProgramW6432, ProgramFiles,
    // ProgramFiles(x86), in this order); empty and relative values are skipped.
    static QStringList RaizesAmbiente(const QProcessEnvironment &Ambiente);
    // The "bin" folders of the MySQL Server and MariaDB installs under Raizes that exist,
    // newest version first.
    static QStringList PastasPadrao(const QStringList &Raizes);
    // The folders tried, in order: the setting's, then PastasPadrao; no folder twice. PATH
    // comes after them.
    static QStringList PastasCandidatas(const QStringList &Raizes);
    // The setting's folder as an absolute path (a relative one is taken beside the settings
    // file); empty when the key is missing or blank. Raises EOrvaErro naming the key, the
    // value and the file when the value is no plain folder name or the folder does not exist.
    static QString PastaConfigurada();

    // The dump tool's path; raises EOrvaErro saying what to do when there is none.
    QString DumpExigir() const;
    // The client's path; raises EOrvaErro saying what to do when there is none.
    QString ClienteExigir() const;
    // "Programas do MySQL: <folder>", for the user; raises as DumpExigir and ClienteExigir.
    QString Descricao() const;
};
