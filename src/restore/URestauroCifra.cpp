// The restore's side of encrypted backups: the sealed password fetched and opened.
#include "UChaveBackup.h"
#include "UCodigoRecuperacao.h"
#include "URestauro.h"

#include <QFile>

QString TRestauro::SenhaBuscar(TBackup &Backup, const QString &Arquivo, const QString &Local)
{
    const QString Nuvem = TChaveBackup::Nome(QStringLiteral("./backup/") + Arquivo);
    // Archives made before encryption have no seal: they restore as they are.
    if (!Backup.Existe(Nuvem))
        return QString();
    const QString Chave = Backup.Download(Nuvem, TChaveBackup::Nome(Local));
    const QByteArray Selo = TChaveBackup::Ler(Chave);
    QFile::remove(Chave);
    return TCodigoRecuperacao::SenhaAbrir(Selo, fCodigo, fPerguntas);
}
