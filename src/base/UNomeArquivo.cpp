#include "UNomeArquivo.h"

#include <QRegularExpression>

namespace TNomeArquivo {

namespace {
bool CaractereProibido(QChar C)
{
    return C.unicode() < 0x20 || C.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(C);
}
} // namespace

bool Valido(const QString &Nome)
{
    if (Nome.isEmpty() || Nome == QLatin1String(".") || Nome == QLatin1String(".."))
        return false;
    for (const QChar C : Nome)
        if (CaractereProibido(C))
            return false;
    if (Nome.endsWith(QLatin1Char('.')) || Nome.endsWith(QLatin1Char(' ')))
        return false;
    // Windows opens the device for these, whatever follows the first dot.
    static const QRegularExpression Dispositivo(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return !Dispositivo.match(Nome.trimmed()).hasMatch();
}

QString Seguro(const QString &Texto, QChar Troca)
{
    QString Resultado = Texto;
    for (QChar &C : Resultado)
        if (CaractereProibido(C))
            C = Troca;
    return Resultado;
}

} // namespace TNomeArquivo
