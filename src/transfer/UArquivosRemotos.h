#pragma once

#include "UNomeArquivo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TLibSSH2;

// Widget-free rules of the transfer pages: remote listings, the base directory text and
// the local names of downloaded files.
class TArquivosRemotos final
{
public:
    TArquivosRemotos() = delete;

    // Output lines split at CR, LF or CR/LF; empty lines are skipped, names kept as listed.
    static QStringList LinhasSeparar(const QByteArray &Saida);

    // "dados" -> "dados/temp/", "dados/" -> "dados/temp/", "" -> "/temp/".
    static QString DiretorioBase(const QString &Base);

    // Subdirectory entries of Diretorio ("./entrega/"), each ending in "/", then "/" itself.
    static QStringList DiretoriosListar(TLibSSH2 &Ssh, const QString &Diretorio);
    // The files (not directories) of Diretorio + Entrada, in listing order.
    static QStringList ArquivosListar(TLibSSH2 &Ssh, const QString &Diretorio,
                                      const QString &Entrada);

    // The part of a remote path after its last "/".
    static QString ArquivoNome(const QString &Caminho);
    // Nome itself the first time, then "nome (2).ext", "nome (3).ext", ...; records the result.
    static QString NomeNumerado(const QString &Nome, TNomeArquivo::TNomesLivres &Usados);
};
