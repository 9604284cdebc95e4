// The dump's reading loop: the reader's tokens through the checker. In a file of its own, so
// the content types need not know the checker, nor the checker's file grow with it.
#include "UConferenteSql.h"
#include "UDumpConteudo.h"
#include "ULeitorSql.h"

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
