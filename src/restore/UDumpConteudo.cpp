/*
 * Blanks each byte range the checker recorded, in place, with the same number of spaces, so file
 * size and offsets stay unchanged; any failed open, seek, write or flush raises EOrvaErro.
 */
#include "UDumpConteudo.h"

#include "UErro.h"

#include <QDir>
#include <QFile>

void TDumpConteudo::Ajustar(const QString &Arquivo) const
{
    if (Apagar.isEmpty())
        return;
    QFile Dump(Arquivo);
    bool Feito = Dump.open(QIODevice::ReadWrite);
    for (const auto &[Inicio, Fim] : Apagar)
        Feito =
            Feito && Dump.seek(Inicio) && Dump.write(QByteArray(Fim - Inicio, ' ')) == Fim - Inicio;
    if (!Feito || !Dump.flush())
        throw EOrvaErro(QStringLiteral("Não foi possível preparar o arquivo %1")
                            .arg(QDir::toNativeSeparators(Arquivo)));
}
