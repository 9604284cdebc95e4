/*
 * Moves the saved logins between the settings file and the login objects. Ler reads each key,
 * giving hosts and ports the login pages' defaults and splitting the list of extra files; De
 * builds the same struct from live login objects. Faltando and Conferir check the required keys,
 * the ports and the server list. Gravar checks every value before it writes any key, and the two
 * key builders name where each password sits in the credential store. BD and Servidor turn the
 * struct back into login objects once a password is supplied.
 */
#include "ULoginsSalvos.h"

#include "UConfiguracao.h"
#include "UErro.h"

#include <QRegularExpression>

namespace {
// A key written but left blank counts as missing: its default, as on the login pages.
QString Ler(const char *Chave, const char *Padrao = "")
{
    // The value is trimmed, so one made only of spaces also falls back to Padrao: Ler("BDPorta",
    // "3306") gives "3306" for "  ".
    const QString Valor = TConfiguracao::Ler(QString::fromLatin1(Chave)).trimmed();
    return Valor.isEmpty() ? QString::fromLatin1(Padrao) : Valor;
}

// A name on one line of a message, its line breaks shown.
QString Visivel(QString Texto)
{
    // The pattern matches LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. It is
    // static, so it is built once.
    static const QRegularExpression Quebras(
        QStringLiteral("[\\x{0A}-\\x{0D}\\x{85}\\x{2028}\\x{2029}]"));
    return Texto.replace(Quebras, QStringLiteral("↵"));
}

// A path the list of extras cannot hold as it stands: read back, it would become other paths.
QString ExtraMotivo(const QString &Caminho)
{
    // This check comes first, so a name with both a line break and ";" is reported for its line
    // break.
    if (!TConfiguracao::ValorGravavel(Caminho))
        return QStringLiteral("tem uma quebra de linha no nome");
    // A ";" would split one path into two when Ler splits the list.
    if (Caminho.contains(QLatin1Char(';')))
        return QStringLiteral("tem \";\" no nome, o separador da lista");
    // Ler trims each path, so " a.txt" would come back as "a.txt", another file.
    if (Caminho != Caminho.trimmed())
        return QStringLiteral("começa ou termina em espaço");
    return QString();
}
} // namespace

TLoginsSalvos TLoginsSalvos::Ler()
{
    TLoginsSalvos l;
    l.Empresa = ::Ler("Empresa");
    l.BancoDados = ::Ler("BancoDados");
    l.BDHost = ::Ler("BDHost", "localhost");
    l.BDPorta = ::Ler("BDPorta", "3306");
    l.BDUsuario = ::Ler("BDUsuario");
    l.ServidorBackup = ::Ler("ServidorBackup", "backup.orvasistemas.com.br");
    l.ServidorBackupPorta = ::Ler("ServidorBackupPorta", "22");
    l.ServidorBackupUsuario = ::Ler("ServidorBackupUsuario");
    // SkipEmptyParts and the blank check drop empty entries: "a;;b; " gives the two paths "a" and
    // "b".
    for (const QString &Caminho :
         ::Ler("ArquivosExtras").split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!Caminho.trimmed().isEmpty())
            l.ArquivosExtras << Caminho.trimmed();
    return l;
}

TLoginsSalvos TLoginsSalvos::De(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                                const QStringList &Extras)
{
    // Brace initialisation follows the order the fields are declared in, so this list must change
    // whenever they do.
    return {BD.Empresa(),    BD.BD(),          BD.Host(),          BD.Porta(), BD.Usuario(),
            Servidor.Host(), Servidor.Porta(), Servidor.Usuario(), Extras};
}

QStringList TLoginsSalvos::Faltando() const
{
    QStringList Chaves;
    // Only keys with no default are listed, since Ler fills hosts and ports when they are blank.
    const std::pair<const char *, const QString *> Exigidas[] = {
        {"Empresa", &Empresa},
        {"BancoDados", &BancoDados},
        {"BDUsuario", &BDUsuario},
        {"ServidorBackupUsuario", &ServidorBackupUsuario},
    };
    for (const auto &[Chave, Valor] : Exigidas)
        if (Valor->trimmed().isEmpty())
            Chaves << QString::fromLatin1(Chave);
    return Chaves;
}

void TLoginsSalvos::Conferir() const
{
    TConfiguracao::InteiroConferir(QStringLiteral("BDPorta"), BDPorta, 1, 65535, 3306,
                                   QStringLiteral("a porta do servidor de banco de dados"));
    TConfiguracao::InteiroConferir(QStringLiteral("ServidorBackupPorta"), ServidorBackupPorta, 1,
                                   65535, 22, QStringLiteral("a porta do servidor de backup"));
    // An empty password is enough: only the server list built from host, port and user is checked,
    // and the result is discarded.
    TBackup::Servidores(Servidor(QString()));
}

void TLoginsSalvos::Gravar(const QString &Destino) const
{
    // Everything is checked before the first key is written: a refusal leaves the file as it was.
    for (const QString &Caminho : ArquivosExtras)
        if (const QString Motivo = ExtraMotivo(Caminho); !Motivo.isEmpty())
            throw EOrvaErro(QStringLiteral("O arquivo extra \"%1\" %2, o que as configurações "
                                           "do backup agendado não guardam. Renomeie-o (ou tire-o "
                                           "da lista) e agende de novo.")
                                .arg(Visivel(Caminho), Motivo));
    // Extras are joined with ";", the form Ler splits back.
    const std::pair<const char *, QString> Valores[] = {
        {"Empresa", Empresa},
        {"BancoDados", BancoDados},
        {"BDHost", BDHost},
        {"BDPorta", BDPorta},
        {"BDUsuario", BDUsuario},
        {"ServidorBackup", ServidorBackup},
        {"ServidorBackupPorta", ServidorBackupPorta},
        {"ServidorBackupUsuario", ServidorBackupUsuario},
        {"ArquivosExtras", ArquivosExtras.join(QLatin1Char(';'))},
    };
    // This full pass over every value comes before the write loop, so one bad value leaves the
    // file as it was.
    for (const auto &[Chave, Valor] : Valores)
        if (!TConfiguracao::ValorGravavel(Valor))
            throw EOrvaErro(QStringLiteral("O valor de %1 (\"%2\") tem uma quebra de linha, que as "
                                           "configurações não guardam; nada foi gravado.")
                                .arg(QString::fromLatin1(Chave), Visivel(Valor)));
    for (const auto &[Chave, Valor] : Valores)
        TConfiguracao::Gravar(QString::fromLatin1(Chave), Valor, Destino);
}

// One entry per login: two databases, or two servers, keep their own passwords.
QString TLoginsSalvos::BDSenhaChave() const
{
    // For example, user "ana", host "db", port "3306" and database "erp" give
    // "banco/ana@db:3306/erp".
    return QStringLiteral("banco/%1@%2:%3/%4").arg(BDUsuario, BDHost, BDPorta, BancoDados);
}

QString TLoginsSalvos::ServidorSenhaChave() const
{
    // The "servidor/" prefix keeps these entries apart from database passwords even when user,
    // host and port match.
    return QStringLiteral("servidor/%1@%2:%3")
        .arg(ServidorBackupUsuario, ServidorBackup, ServidorBackupPorta);
}

TBDUsuario TLoginsSalvos::BD(const QString &Senha) const
{
    return TBDUsuario(Empresa, BancoDados, BDHost, BDPorta, BDUsuario, Senha);
}

TBackupUsuario TLoginsSalvos::Servidor(const QString &Senha) const
{
    return TBackupUsuario(ServidorBackup, ServidorBackupPorta, ServidorBackupUsuario, Senha);
}
