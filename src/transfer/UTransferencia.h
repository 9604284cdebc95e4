#pragma once

#include "UBackup.h"
#include "UPerguntas.h"
#include "URelato.h"

#include <QList>
#include <QString>
#include <QStringList>

// The jobs of the download and upload tasks, widget-free: list a remote folder, fetch ticked
// files, pack and send files. Status lines go to TRelato::Situacao, steps to TRelato::Etapa.
namespace TTransferencia {

// One folder of a remote listing: its entry ("Manuais/", or "/" for the folder itself) and its
// files in listing order.
struct TCategoria
{
    QString Entrada;
    QStringList Arquivos;
};

// Logs in and lists Diretorio ("./entrega/" style, ending in "/"): its subfolders, then itself.
QList<TCategoria> Listar(const TBackupUsuario &Usuario, const QString &Diretorio,
                         TPerguntas &Perguntas, TRelato &Relato);

// Logs in, makes Destino (one level) and fetches each remote path into it under its own name,
// proven by SHA-512; a name already in the folder (from before or from this run) gives a numbered
// one, so nothing there is replaced. ".7z" archives are unpacked beside themselves, their items
// numbered in the same way. A name that is not a plain file name on Windows and Linux refuses the
// whole run before anything is fetched. One step for the login and one per file. An encrypted
// backup with its seal beside it on the server ("<name>.chave") is opened as the restore opens
// it: this computer's recovery code, else the code asked of Perguntas.
void Baixar(const TBackupUsuario &Usuario, const QStringList &Arquivos, const QString &Destino,
            TPerguntas &Perguntas, TRelato &Relato);

// Packs Arquivos into "temp.7z" in the temporary folder and sends it to "./" + Diretorio
// ("dados/temp/"), proven by SHA-512. Returns the remote path, or an empty text when an old
// archive could not be replaced (said on the status line; nothing sent).
QString Enviar(const TBackupUsuario &Usuario, const QStringList &Arquivos, const QString &Diretorio,
               TPerguntas &Perguntas, TRelato &Relato);

} // namespace TTransferencia
