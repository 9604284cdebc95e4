#pragma once

#include "UDumpConteudo.h"
#include "ULeitorSql.h"

#include <QHash>
#include <QList>

// Judges the statements of a dump one token at a time, as TLeitorSql reads them: each must
// be one of the forms a dump of one database holds, and no token may reach beyond the target
// (other databases, accounts, server settings, files, text run as SQL), routine, trigger and
// event bodies included. Fills TDumpConteudo with what the statements declare. Keeps only a
// statement's first tokens, so memory does not grow with it.
class TConferenteSql final
{
public:
    TConferenteSql(const TDumpAlvo &Alvo, TDumpConteudo &Conteudo);

    void Token(const TTokenSql &Token);
    void Fim(); // the statement ended

private:
    [[noreturn]] void Recusar(qint64 Linha, const QString &Motivo) const;
    void Geral(const TTokenSql &Token);
    void Cadeia(const TTokenSql &Token);
    void CadeiaConferir();
    void Valor(const TTokenSql &Token);
    void Classificar();
    void Set();
    void Atribuicao(int De, int Ate);
    QByteArray Resolver(const TTokenSql &Token) const;
    void Criar();
    void AlterarBanco();
    bool W(int I, const char *Palavra) const;
    QString Texto(int I) const;

    const TDumpAlvo &fAlvo;
    TDumpConteudo &fConteudo;
    QList<TTokenSql> fCabeca; // the statement's first tokens
    bool fCheia = false;      // more tokens than fCabeca holds
    TTokenSql fAnterior, fAntes;
    TTokenSql fCadeia[3]; // a name and its qualifiers, "a.b.c"
    int fPartes = 0;
    bool fPonto = false;
    qint64 fUse = 0;        // line of a USE waiting for INDEX or KEY; 0 when none
    bool fInsercao = false; // INSERT or REPLACE
    bool fValores = false;  // after its VALUES: data only
    int fProfundidade = 0;
    QHash<QByteArray, QByteArray> fUsuario; // @variables set by the dump: their values
};
