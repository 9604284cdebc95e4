#include "UTexto.h"

#include <QLocale>

namespace TTexto {

QString Tamanho(qint64 Bytes)
{
    // Decimal units, as disks and links are sold: KB below a megabyte, then MB and GB with one
    // decimal. A value that rounds up to 1.000 moves to the next unit.
    const QLocale Local(QLocale::Portuguese, QLocale::Brazil);
    if (Bytes < 1000)
        return QStringLiteral("%1 bytes").arg(Local.toString(Bytes));
    const qint64 Kb = qRound64(double(Bytes) / 1e3);
    if (Kb < 1000)
        return QStringLiteral("%1 KB").arg(Local.toString(Kb));
    const double Mb = qRound64(double(Bytes) / 1e5) / 10.0;
    if (Mb < 1000)
        return QStringLiteral("%1 MB").arg(Local.toString(Mb, 'f', 1));
    return QStringLiteral("%1 GB").arg(
        Local.toString(qRound64(double(Bytes) / 1e8) / 10.0, 'f', 1));
}

QString Transferencia(qint64 Feito, qint64 Total, qint64 Milissegundos, qint64 ParadoMs,
                      qint64 Inicial)
{
    QString Texto = QStringLiteral("%1 de %2").arg(Tamanho(Feito), Tamanho(Total));
    const bool Medida = Milissegundos > 0 && Feito > Inicial;
    const double Velocidade = Medida ? double(Feito - Inicial) * 1000.0 / double(Milissegundos) : 0;
    if (Medida)
        Texto += QStringLiteral(" — %1/s").arg(Tamanho(qint64(Velocidade)));
    // Standing still, a time left would be a guess: the line says what happens instead (also
    // with every byte handed over, while the server has not taken them in).
    if (ParadoMs >= ParadaMs)
        return Texto + QStringLiteral(" — aguardando o servidor há %1 s").arg(ParadoMs / 1000);
    if (Feito >= Total)
        return Texto;
    if (!Medida)
        return Texto;
    const qint64 Restante = qint64(double(Total - Feito) / Velocidade + 0.999);
    const QString Tempo =
        Restante >= 3600
            ? QStringLiteral("%1 h %2 min").arg(Restante / 3600).arg(Restante % 3600 / 60)
        : Restante >= 60 ? QStringLiteral("%1 min %2 s").arg(Restante / 60).arg(Restante % 60)
                         : QStringLiteral("%1 s").arg(Restante);
    return Texto + QStringLiteral(" — %1 restantes").arg(Tempo);
}

QString Colunas(const QList<QStringList> &Linhas)
{
    QList<int> Larguras;
    for (const QStringList &Linha : Linhas)
        for (int i = 0; i < Linha.size(); ++i) {
            if (i >= Larguras.size())
                Larguras << 0;
            Larguras[i] = qMax(Larguras[i], int(Linha.at(i).size()));
        }
    QString Texto;
    for (const QStringList &Linha : Linhas) {
        QString Campos;
        for (int i = 0; i < Linha.size(); ++i)
            Campos +=
                i + 1 < Linha.size() ? Linha.at(i).leftJustified(Larguras.at(i) + 2) : Linha.at(i);
        // Only the end: an empty first cell keeps its place.
        while (Campos.endsWith(QLatin1Char(' ')))
            Campos.chop(1);
        Texto += Campos + QLatin1Char('\n');
    }
    return Texto;
}

} // namespace TTexto
