/*
 * Parses the backup server list and its pinned host keys, refusing any malformed item with an
 * EOrvaErro before a connection is tried, and words the errors of servers that failed. Ler splits
 * the list on ";" and turns each item into a TServidorAlvo through ItemLer and PortaLer. It
 * refuses a repeated host and port pair, then fills each Chave either with the single fingerprint
 * or, for a per-host map, through ChavesAplicar. Every text a refusal names passes through
 * Mostrar. Falha and FalhasErro run after the connection attempts: one TServidorFalha per failed
 * server, then one error for the whole run.
 */
#include "UServidores.h"

#include "UErro.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

namespace {

// Every refusal carries TCausa::ServidorInacessivel, so callers handle a bad list the way they
// handle a server that cannot be reached.
[[noreturn]] void Recusar(const QString &Motivo)
{
    throw EOrvaErro(QStringLiteral("A lista de servidores de backup (ServidorBackup e "
                                   "ServidorBackupChave) não pode ser usada: %1. Corrija-a e "
                                   "tente de novo.")
                        .arg(Motivo),
                    TCausa::ServidorInacessivel);
}

// What a message shows of a hostile text: one line, not too long.
QString Mostrar(const QString &Texto)
{
    QString Linha;
    // Only the first 80 characters are kept, and each control character, line breaks among them,
    // becomes U+FFFD, so a refusal message stays on one line.
    for (const QChar C : Texto.left(80))
        Linha += C.category() == QChar::Other_Control ? QChar(0xFFFD) : C;
    return QLatin1Char('"') + Linha + QLatin1Char('"');
}

// A DNS name or an IPv4 address: letters, digits, ".", "-", "_"; an option's "-" never first.
bool NomeValido(const QString &Host)
{
    if (Host.isEmpty() || Host.startsWith(QLatin1Char('-')) || Host.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar C : Host)
        if (!C.isLetterOrNumber() && C != QLatin1Char('.') && C != QLatin1Char('-') &&
            C != QLatin1Char('_'))
            return false;
    return true;
}

bool Ipv6Valido(const QString &Host)
{
    // A loose check: at least one ":" and nothing but hex digits, ":" and "." (for an IPv4 tail);
    // the number and placement of groups are not checked.
    if (!Host.contains(QLatin1Char(':')))
        return false;
    for (const QChar C : Host)
        if (!(C.isDigit() || (C.toLower() >= QLatin1Char('a') && C.toLower() <= QLatin1Char('f')) ||
              C == QLatin1Char(':') || C == QLatin1Char('.')))
            return false;
    return true;
}

int PortaLer(const QString &Item, const QString &Texto)
{
    bool Ok = false;
    const int Porta = Texto.toInt(&Ok);
    // toInt accepts a leading "+", so "+22" is refused explicitly; 0, 65536 and non-numbers fail
    // here as well.
    if (!Ok || Porta < 1 || Porta > 65535 || Texto.startsWith(QLatin1Char('+')))
        Recusar(QStringLiteral("a porta de %1 não é um número de 1 a 65535").arg(Mostrar(Item)));
    return Porta;
}

// "host", "host:porta", "[ipv6]", "[ipv6]:porta" or a bare IPv6 address.
TServidorAlvo ItemLer(const QString &Item, int Porta)
{
    // Nome keeps the item exactly as written, while Host and Porta are replaced below; the list's
    // Porta stays when the item names none.
    TServidorAlvo Alvo{Item, Item, Porta, QString()};
    bool Valido = false;
    if (Item.startsWith(QLatin1Char('['))) {
        const int Fim = Item.indexOf(QLatin1Char(']'));
        Alvo.Host = Item.mid(1, Fim - 1);
        const QString Resto = Fim < 0 ? QString() : Item.mid(Fim + 1);
        if (Resto.startsWith(QLatin1Char(':')))
            Alvo.Porta = PortaLer(Item, Resto.mid(1));
        // Valid only with a "]" after at least one character and nothing after it but ":porta";
        // for example, "[::1]:2222" gives Host "::1" and Porta 2222.
        Valido = Fim > 0 && (Resto.isEmpty() || Resto.startsWith(QLatin1Char(':'))) &&
                 Ipv6Valido(Alvo.Host);
    } else if (Item.count(QLatin1Char(':')) == 1) {
        // Exactly one ":" means "host:porta"; two or more, as in "::1", fall to the bare IPv6 case
        // below.
        Alvo.Host = Item.section(QLatin1Char(':'), 0, 0);
        Alvo.Porta = PortaLer(Item, Item.section(QLatin1Char(':'), 1));
        Valido = NomeValido(Alvo.Host);
    } else {
        Valido = NomeValido(Item) || Ipv6Valido(Item);
    }
    if (!Valido)
        Recusar(QStringLiteral("%1 não é o nome de um servidor (use letras, números, \".\" e "
                               "\"-\", sem espaços, e \"nome:porta\" para outra porta)")
                    .arg(Mostrar(Item)));
    return Alvo;
}

// "nome=SHA256:...;..." onto the list: each name once, each a host of the list.
void ChavesAplicar(QList<TServidorAlvo> &Alvos, const QString &Chaves)
{
    // Indices of Alvos that already got a key, so a server pinned twice, directly or through its
    // bare host, is refused.
    QSet<int> Fixados;
    for (const QString &Parte : Chaves.split(QLatin1Char(';'))) {
        const QString Item = Parte.trimmed();
        if (Item.isEmpty())
            continue;
        const int Igual = Item.indexOf(QLatin1Char('='));
        const QString Nome = Item.left(Igual).trimmed();
        const QString Chave = Item.mid(Igual + 1).trimmed();
        if (Igual <= 0 || !TServidores::ImpressaoDigitalValida(Chave))
            Recusar(QStringLiteral("em ServidorBackupChave, %1 não está na forma "
                                   "servidor=SHA256:... (a impressão digital como o ssh-keygen "
                                   "-l a mostra)")
                        .arg(Mostrar(Item)));
        // The name as the list writes it; a bare host also pins it on every port listed.
        QList<int> Indices;
        for (int i = 0; i < Alvos.size(); ++i)
            if (Alvos.at(i).Nome.compare(Nome, Qt::CaseInsensitive) == 0)
                Indices << i;
        // The bare host is tried only when no Nome matched: over "a.com:22;a.com:2222",
        // "a.com=SHA256:..." pins both, while "a.com:22=SHA256:..." pins only the first.
        for (int i = 0; Indices.isEmpty() && i < Alvos.size(); ++i)
            if (Alvos.at(i).Host.compare(Nome, Qt::CaseInsensitive) == 0)
                Indices << i;
        // A name the list lacks is a typo that would leave the real server unpinned.
        if (Indices.isEmpty())
            Recusar(QStringLiteral("ServidorBackupChave fixa a chave de %1, que não está em "
                                   "ServidorBackup")
                        .arg(Mostrar(Nome)));
        for (const int i : Indices) {
            // Example: "a.com:22=K1;a.com=K2" over "a.com:22;a.com:2222" reaches index 0 a second
            // time through the bare host and is refused.
            if (Fixados.contains(i))
                Recusar(QStringLiteral("ServidorBackupChave fixa mais de uma chave para %1")
                            .arg(Mostrar(Alvos.at(i).Nome)));
            Fixados.insert(i);
            Alvos[i].Chave = Chave;
        }
    }
}

} // namespace

namespace TServidores {

QList<TServidorAlvo> Ler(const QString &Lista, int Porta, const QString &Chaves)
{
    QList<TServidorAlvo> Alvos;
    QSet<QString> Vistos;
    for (const QString &Parte : Lista.split(QLatin1Char(';'))) {
        const QString Item = Parte.trimmed();
        if (Item.isEmpty())
            continue;
        const TServidorAlvo Alvo = ItemLer(Item, Porta);
        // Duplicates are judged on the lowercased host plus the port, so "A.com" and "a.com:22"
        // collide when the list's port is 22.
        const QString Chave = Alvo.Host.toLower() + QLatin1Char(' ') + QString::number(Alvo.Porta);
        if (Vistos.contains(Chave))
            Recusar(QStringLiteral("o servidor %1 aparece mais de uma vez").arg(Mostrar(Item)));
        Vistos.insert(Chave);
        Alvos << Alvo;
    }
    if (Alvos.isEmpty())
        Recusar(QStringLiteral("ela não tem nenhum servidor"));
    if (ChavesPorServidor(Chaves)) {
        ChavesAplicar(Alvos, Chaves);
    } else {
        // One value for every host, read as it always was (its form is checked on the link).
        for (TServidorAlvo &Alvo : Alvos)
            Alvo.Chave = Chaves;
    }
    return Alvos;
}

bool ChavesPorServidor(const QString &Chaves)
{
    const QString Texto = Chaves.trimmed();
    // A value starting with "SHA256:" is one fingerprint even if its base64 ends in "="; any other
    // text holding "=" is a map such as "a.com=SHA256:...".
    return !Texto.startsWith(QLatin1String("SHA256:")) && Texto.contains(QLatin1Char('='));
}

bool ImpressaoDigitalValida(QString Texto)
{
    // Trailing "=" padding is dropped first, so the 44-character padded form and the 43-character
    // form ssh-keygen prints both pass.
    while (Texto.endsWith(QLatin1Char('=')))
        Texto.chop(1);
    if (!Texto.startsWith(QLatin1String("SHA256:")))
        return false;
    const QByteArray Base64 = Texto.mid(7).toLatin1();
    const auto Lido = QByteArray::fromBase64Encoding(
        Base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // 32 bytes encode to 43 base64 characters without padding; re-encoding and comparing rejects
    // texts that decode but are not the canonical spelling, such as stray bits in the last
    // character.
    return Texto.size() == 7 + 43 && Lido && Lido.decoded.size() == 32 &&
           Lido.decoded.toBase64(QByteArray::OmitTrailingEquals) == Base64;
}

TServidorFalha Falha(const QString &Servidor, const EOrvaErro &Erro)
{
    QString Frase;
    switch (Erro.Causa()) {
    case TCausa::ServidorInacessivel:
        Frase = QStringLiteral("não foi possível conectar");
        break;
    case TCausa::LoginServidor:
        Frase = QStringLiteral("o usuário ou a senha foram recusados");
        break;
    case TCausa::ConexaoPerdida:
        Frase = QStringLiteral("a conexão caiu");
        break;
    default:
        break;
    }
    const QString Mensagem =
        Frase.isEmpty() ? Erro.Mensagem() : Frase + QStringLiteral(": ") + Erro.Mensagem();
    return TServidorFalha{Servidor, Mensagem, Erro.Causa()};
}

EOrvaErro FalhasErro(const QList<TServidorFalha> &Falhas)
{
    QStringList Linhas{QStringLiteral("Nenhum dos servidores de backup pôde ser usado:")};
    // An empty list yields TCausa::Desconhecida; otherwise the last failure's cause stands unless
    // a refused key below overrides it.
    TCausa Causa = Falhas.isEmpty() ? TCausa::Desconhecida : Falhas.last().Causa;
    for (const TServidorFalha &Falha : Falhas) {
        Linhas << QStringLiteral("• %1%2: %3")
                      .arg(Falha.Servidor,
                           Falha.Recusado() ? QStringLiteral(" (RECUSADO POR SEGURANÇA)")
                                            : QString(),
                           Falha.Mensagem);
        if (Falha.Recusado())
            Causa = TCausa::ChaveServidor;
    }
    return EOrvaErro(Linhas.join(QLatin1Char('\n')), Causa);
}

} // namespace TServidores
