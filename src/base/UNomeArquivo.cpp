/*
 * Judges file names against what Windows rejects (forbidden characters, a trailing dot or blank,
 * device names), which also covers Linux, and hands out free names within one folder.
 * CaractereProibido is shared by Motivo and Seguro, so a name that passes Motivo has nothing
 * Seguro would replace. Valido is simply Motivo with an empty reason. TNomesLivres holds the keys
 * of taken names plus a counter per requested name, so Reservar can append " (n)" without starting
 * again from 2.
 */
#include "UNomeArquivo.h"

#include <QRegularExpression>

namespace TNomeArquivo {

namespace {
bool CaractereProibido(QChar C)
{
    // Control characters (below 0x20 and DEL) plus the nine path and wildcard characters.
    return C.unicode() < 0x20 || C.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(C);
}

// Windows opens a device for these, whatever follows the first dot and with blanks before it
// ("CON .txt", "com².log"); the superscript digits count as digits there.
bool Dispositivo(const QString &Nome)
{
    const qsizetype Ponto = Nome.indexOf(QLatin1Char('.'));
    // Only the part before the first dot counts, trimmed and upper-cased: "com² .log" becomes
    // "COM²" and matches.
    const QString Base = (Ponto < 0 ? Nome : Nome.left(Ponto)).trimmed().toUpper();
    // Static, so the pattern is compiled once and reused by every later call.
    static const QRegularExpression Nomes(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[0-9\u00B9\u00B2\u00B3])$"));
    return Nomes.match(Base).hasMatch();
}
} // namespace

QString Motivo(const QString &Nome)
{
    if (Nome.isEmpty())
        return QStringLiteral("o nome está vazio");
    if (Nome == QLatin1String(".") || Nome == QLatin1String(".."))
        return QStringLiteral("\"%1\" indica uma pasta, não um arquivo").arg(Nome);
    // The first forbidden character decides the message; a control character gets a generic one
    // because it cannot be shown inside quotes.
    for (const QChar C : Nome)
        if (CaractereProibido(C))
            return C.unicode() < 0x20 || C.unicode() == 0x7F
                       ? QStringLiteral("o nome contém um caractere de controle")
                       : QStringLiteral("o nome contém o caractere \"%1\", que o Windows não "
                                        "aceita em nomes de arquivo")
                             .arg(C);
    // Checked after the characters, so "a:." reports the colon rather than the dot.
    if (Nome.endsWith(QLatin1Char('.')) || Nome.endsWith(QLatin1Char(' ')))
        return QStringLiteral("o nome termina em ponto ou espaço, o que o Windows não aceita");
    if (Dispositivo(Nome))
        return QStringLiteral("\"%1\" é o nome de um dispositivo do Windows").arg(Nome);
    return QString();
}

bool Valido(const QString &Nome)
{
    return Motivo(Nome).isEmpty();
}

QString Seguro(const QString &Texto, QChar Troca)
{
    QString Resultado = Texto;
    for (QChar &C : Resultado)
        if (CaractereProibido(C))
            C = Troca;
    return Resultado;
}

QString TNomesLivres::Chave(const QString &Nome)
{
#ifdef Q_OS_WIN
    // Windows compares names without regard to case, so "Backup.zip" and "backup.zip" share one
    // key.
    return Nome.toLower();
#else
    return Nome;
#endif
}

void TNomesLivres::Ocupar(const QString &Nome)
{
    fOcupados.insert(Chave(Nome));
}

bool TNomesLivres::Ocupado(const QString &Nome) const
{
    return fOcupados.contains(Chave(Nome));
}

QString TNomesLivres::Reservar(const QString &Nome)
{
    QString Livre = Nome;
    // A free name is returned unchanged, but it is still held from now on.
    if (Ocupado(Livre)) {
        // A leading dot starts a hidden name, not an extension.
        const int Ponto = Nome.lastIndexOf(QLatin1Char('.'));
        // "a.tar.gz" gives Base "a.tar" and Extensao ".gz"; ".bashrc" has its dot at 0, so it
        // becomes ".bashrc (2)".
        const QString Base = Ponto > 0 ? Nome.left(Ponto) : Nome;
        const QString Extensao = Ponto > 0 ? Nome.mid(Ponto) : QString();
        int &Proximo = fProximo[Chave(Nome)];
        // The counter is created at 0 on first use and raised to 2. If "a.txt" is taken, the first
        // call tries "a (2).txt"; if that is free, the next call starts at "a (3).txt".
        for (Proximo = qMax(Proximo, 2);; ++Proximo) {
            // One pass: a "%2" inside the name stays as it is.
            Livre = QStringLiteral("%1 (%2)%3").arg(Base, QString::number(Proximo), Extensao);
            if (!Ocupado(Livre))
                break;
        }
        // Moves past the number just handed out, so the next call does not test it again.
        ++Proximo;
    }
    // Suffixed names are held too, so a later request for "a (2).txt" itself gets "a (2) (2).txt".
    Ocupar(Livre);
    return Livre;
}

} // namespace TNomeArquivo
