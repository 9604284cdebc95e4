#include "ULoginsSalvos.h"

#include "UConfiguracao.h"

namespace {
QString Ler(const char *Chave, const char *Padrao = "")
{
    return TConfiguracao::Ler(QString::fromLatin1(Chave), QString::fromLatin1(Padrao)).trimmed();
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
    for (const QString &Caminho :
         ::Ler("ArquivosExtras").split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!Caminho.trimmed().isEmpty())
            l.ArquivosExtras << Caminho.trimmed();
    return l;
}

TLoginsSalvos TLoginsSalvos::De(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                                const QStringList &Extras)
{
    return {BD.Empresa(),    BD.BD(),          BD.Host(),          BD.Porta(), BD.Usuario(),
            Servidor.Host(), Servidor.Porta(), Servidor.Usuario(), Extras};
}

QStringList TLoginsSalvos::Faltando() const
{
    QStringList Chaves;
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

void TLoginsSalvos::Gravar(const QString &Destino) const
{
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
    for (const auto &[Chave, Valor] : Valores)
        TConfiguracao::Gravar(QString::fromLatin1(Chave), Valor, Destino);
}

// One entry per login: two databases, or two servers, keep their own passwords.
QString TLoginsSalvos::BDSenhaChave() const
{
    return QStringLiteral("banco/%1@%2:%3/%4").arg(BDUsuario, BDHost, BDPorta, BancoDados);
}

QString TLoginsSalvos::ServidorSenhaChave() const
{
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
