#include "UDumpConteudo.h"

#include "UConferenteSql.h"
#include "UErro.h"
#include "ULeitorSql.h"

#include <QDir>
#include <QFile>

namespace {

// "-- Host: localhost    Database: x": what follows the last "Database: ".
QString BancoLer(const QByteArray &Cabecalho)
{
    const QByteArray Marca = "Database: ";
    const qsizetype Onde = Cabecalho.lastIndexOf(Marca);
    if (Onde <= 0 || (Cabecalho.at(Onde - 1) != ' ' && Cabecalho.at(Onde - 1) != '\t'))
        return QString();
    return QString::fromUtf8(Cabecalho.mid(Onde + Marca.size())).trimmed();
}

} // namespace

TDumpConteudo TDumpConteudo::Ler(const QString &Arquivo, const TDumpAlvo &Alvo)
{
    TLeitorSql Leitor(Arquivo);
    TDumpConteudo Conteudo;
    TConferenteSql Conferente(Alvo, Conteudo);
    bool Primeiro = true;
    for (;;) {
        const TTokenSql Token = Leitor.Proximo();
        // The header stands before the first statement; later comments never name the database.
        if (Primeiro) {
            Conteudo.Banco = BancoLer(Leitor.Cabecalho());
            Primeiro = false;
        }
        if (Token.Tipo == TTokenSql::TTipo::Arquivo)
            break;
        if (Token.Tipo == TTokenSql::TTipo::Fim)
            Conferente.Fim();
        else
            Conferente.Token(Token);
    }
    // A view's stand-in may be a table of the same name.
    for (const QString &Visao : std::as_const(Conteudo.Visoes))
        Conteudo.Tabelas.removeAll(Visao);
    return Conteudo;
}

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
