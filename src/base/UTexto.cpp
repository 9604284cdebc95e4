#include "UTexto.h"

#include <QLocale>

namespace TTexto {

QString Tamanho(qint64 Bytes)
{
    static const char *const Unidades[] = {"bytes", "KB", "MB", "GB", "TB"};
    const QLocale Local(QLocale::Portuguese, QLocale::Brazil);
    double Valor = double(Bytes);
    int Unidade = 0;
    while (Valor >= 1024.0 && Unidade < 4) {
        Valor /= 1024.0;
        ++Unidade;
    }
    const int Casas = (Unidade > 0 && Valor < 10.0) ? 1 : 0;
    return QStringLiteral("%1 %2").arg(Local.toString(Valor, 'f', Casas),
                                       QLatin1String(Unidades[Unidade]));
}

QString Transferencia(qint64 Feito, qint64 Total, qint64 Milissegundos)
{
    QString Texto = QStringLiteral("%1 de %2").arg(Tamanho(Feito), Tamanho(Total));
    if (Milissegundos <= 0 || Feito <= 0)
        return Texto;
    const double Velocidade = double(Feito) * 1000.0 / double(Milissegundos);
    Texto += QStringLiteral(" — %1/s").arg(Tamanho(qint64(Velocidade)));
    if (Feito < Total) {
        const qint64 Restante = qint64(double(Total - Feito) / Velocidade + 0.999);
        const QString Tempo =
            Restante >= 3600
                ? QStringLiteral("%1 h %2 min").arg(Restante / 3600).arg(Restante % 3600 / 60)
            : Restante >= 60 ? QStringLiteral("%1 min %2 s").arg(Restante / 60).arg(Restante % 60)
                             : QStringLiteral("%1 s").arg(Restante);
        Texto += QStringLiteral(" — %1 restantes").arg(Tempo);
    }
    return Texto;
}

} // namespace TTexto
