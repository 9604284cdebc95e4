/*
 * Vets a dump's SQL. Token takes each token in order, and Fim ends the statement, checks what is
 * pending and resets for the next one; user variables learned from SET stay in fUsuario across
 * statements. As tokens stream in, Geral refuses forbidden words, client commands, account verbs
 * and foreign engines, Cadeia collects dotted names for CadeiaConferir to judge, and up to
 * CabecaLimite leading tokens form the head. Once an INSERT or REPLACE reaches VALUES at depth
 * zero, later tokens are checked only as values. At Fim, Classificar admits only the head forms
 * listed there and fills TDumpConteudo; every refusal throws EOrvaErro.
 */
#include "UConferenteSql.h"

#include "UErro.h"

#include <QSet>

#include <cstring>

namespace {

using TTipo = TTokenSql::TTipo;

// Head tokens kept per statement. Past this, fCheia is set, which makes a SET refused and ALTER
// TABLE ... KEYS unaccepted, and W reads anything past the kept tokens as false.
constexpr int CabecaLimite = 128;

// Server schemas: a two-part name qualified with one of them is refused by CadeiaConferir unless
// it is also the destination.
const QSet<QString> Sistema = {QStringLiteral("mysql"), QStringLiteral("information_schema"),
                               QStringLiteral("performance_schema"), QStringLiteral("sys")};

// Work beyond the database, on files, or text run as SQL: refused wherever the word stands.
const QSet<QByteArray> Proibidas = {
    "GRANT",      "REVOKE", "PREPARE", "EXECUTE",   "DEALLOCATE",   "OUTFILE",    "DUMPFILE",
    "LOAD_FILE",  "LOAD",   "INSTALL", "UNINSTALL", "SHUTDOWN",     "KILL",       "FLUSH",
    "RESET",      "PURGE",  "GLOBAL",  "PERSIST",   "PERSIST_ONLY", "IDENTIFIED", "DIRECTORY",
    "CONNECTION", "MASTER", "SLAVE",   "REPLICA",   "BINLOG",       "SONAME",     "DELIMITER"};
// Refused after CREATE, ALTER, DROP, RENAME or REPLACE (and ROLE, PASSWORD after SET).
const QSet<QByteArray> Contas = {"USER",   "ROLE",       "DATABASE", "SCHEMA",  "SERVER",
                                 "PLUGIN", "TABLESPACE", "LOGFILE",  "PASSWORD"};
const QSet<QByteArray> Verbos = {"CREATE", "ALTER", "DROP", "RENAME", "REPLACE"};
// The client's own commands, where a statement starts; the dangerous ones at any line start.
const QSet<QByteArray> Cliente = {
    "USE",   "SOURCE", "SYSTEM", "CONNECT", "CHARSET", "DELIMITER", "PAGER",     "NOPAGER",
    "TEE",   "NOTEE",  "PROMPT", "REHASH",  "STATUS",  "WARNINGS",  "NOWARNING", "HELP",
    "CLEAR", "EDIT",   "GO",     "EGO",     "PRINT",   "QUIT",      "EXIT",      "SANDBOX"};
const QSet<QByteArray> ClienteLinha = {"USE",     "SOURCE",    "SYSTEM", "CONNECT",
                                       "CHARSET", "DELIMITER", "PAGER",  "TEE"};
// Engines that keep their data in the database's own files.
const QSet<QByteArray> Motores = {"INNODB",     "MYISAM", "ARIA",      "MEMORY",   "HEAP",
                                  "ARCHIVE",    "CSV",    "BLACKHOLE", "SEQUENCE", "ROCKSDB",
                                  "MRG_MYISAM", "MERGE",  "TOKUDB"};
// Session settings a dump writes.
const QSet<QByteArray> Sessao = {"character_set_client",
                                 "character_set_results",
                                 "collation_connection",
                                 "time_zone",
                                 "unique_checks",
                                 "foreign_key_checks",
                                 "sql_mode",
                                 "sql_notes",
                                 "note_verbosity",
                                 "autocommit"};
// Character sets in which no character holds the bytes of a quote or a backslash, so the server
// splits strings where this reading does.
// DEFAULT is not among them: it takes the server's setting, whatever that is.
const QSet<QByteArray> Conjuntos = {"utf8",  "utf8mb3", "utf8mb4", "latin1",
                                    "ascii", "binary",  "@@"};

// Refusal messages quote at most the first 64 bytes of a token.
QString Mostrar(const TTokenSql &Token)
{
    return QString::fromUtf8(Token.Texto.left(64));
}

// Both words and Nome tokens count as object names, in name chains and in CREATE.
bool NomeDeObjeto(const TTokenSql &Token)
{
    return Token.Tipo == TTipo::Palavra || Token.Tipo == TTipo::Nome;
}

} // namespace

TConferenteSql::TConferenteSql(const TDumpAlvo &Alvo, TDumpConteudo &Conteudo)
    : fAlvo(Alvo), fConteudo(Conteudo)
{
}

// Throws, so no caller goes on past a refusal; the message starts with the line, e.g. "linha 12:
// comando USE".
void TConferenteSql::Recusar(qint64 Linha, const QString &Motivo) const
{
    throw EOrvaErro(QStringLiteral("linha %1: %2").arg(Linha).arg(Motivo), TCausa::BackupInvalido);
}

// An index past the kept head reads as false, so checks on a short or cut statement fail instead
// of reading out of range.
bool TConferenteSql::W(int I, const char *Palavra) const
{
    return I < fCabeca.size() && fCabeca.at(I).E(Palavra);
}

// Empty past the head, which Classificar's refusal message then trims away.
QString TConferenteSql::Texto(int I) const
{
    return I < fCabeca.size() ? QString::fromUtf8(fCabeca.at(I).Texto) : QString();
}

void TConferenteSql::Token(const TTokenSql &Token)
{
    if (fValores) {
        // Rows are most of a dump: only what can matter there is looked at.
        Valor(Token);
        Cadeia(Token);
        return;
    }
    Geral(Token);
    Cadeia(Token);
    // The token is appended only after Geral ran, so inside Geral an empty head means the current
    // token is the statement's first word.
    if (fCabeca.size() < CabecaLimite)
        fCabeca << Token;
    else
        fCheia = true;
    // The last two head tokens feed Geral's "ENGINE = x" and verb-before-word checks; tokens in
    // rows never update them.
    fAntes = fAnterior;
    fAnterior = Token;
}

void TConferenteSql::Geral(const TTokenSql &Token)
{
    // fUse holds the line of a USE just seen. Only USE INDEX or USE KEY, which are index hints,
    // may follow it; anything else makes it the client's USE, refused at its own line.
    if (fUse) {
        if (!Token.E("INDEX") && !Token.E("KEY"))
            Recusar(fUse, QStringLiteral("comando USE"));
        fUse = 0;
    }
    // Parenthesis depth, so a VALUES inside parentheses does not switch to row mode.
    if (Token.Tipo == TTipo::Simbolo) {
        fProfundidade += Token.Simbolo('(') ? 1 : Token.Simbolo(')') ? -1 : 0;
        return;
    }
    if (Token.Tipo == TTipo::Variavel) {
        const QByteArray Nome = Token.Texto.toLower();
        // The prefix also catches @@persist_only; GLOBAL and PERSIST written as words are refused
        // below through Proibidas.
        if (Nome.startsWith("@@global.") || Nome.startsWith("@@persist"))
            Recusar(Token.Linha,
                    QStringLiteral("configuração global do servidor (%1)").arg(Mostrar(Token)));
        return;
    }
    // No list below holds a word over 32 bytes, so longer words are passed over.
    if (Token.Tipo != TTipo::Palavra || Token.Texto.size() > 32)
        return;
    const QByteArray P = Token.Texto.toUpper();
    if (fCabeca.isEmpty() && Cliente.contains(P))
        Recusar(Token.Linha,
                QStringLiteral("comando do cliente do banco de dados (%1)").arg(Mostrar(Token)));
    if (Token.LinhaInicio && ClienteLinha.contains(P))
        Recusar(Token.Linha, QStringLiteral("comando do cliente do banco de dados (%1) no começo "
                                            "da linha")
                                 .arg(Mostrar(Token)));
    if (P == "USE")
        fUse = Token.Linha;
    if (Proibidas.contains(P))
        Recusar(Token.Linha, QStringLiteral("comando que alcança o servidor, contas ou arquivos "
                                            "(%1)")
                                 .arg(Mostrar(Token)));
    // E.g. CREATE USER and DROP DATABASE are refused, as are SET ROLE, SET PASSWORD and DEFAULT
    // ROLE; ALTER DATABASE passes only as the statement's first two words, and AlterarBanco then
    // checks it.
    if (Contas.contains(P) && fAnterior.Tipo == TTipo::Palavra) {
        const QByteArray Verbo = fAnterior.Texto.toUpper();
        const bool AlterarBanco =
            fCabeca.size() == 1 && Verbo == "ALTER" && (P == "DATABASE" || P == "SCHEMA");
        const bool Definir =
            (Verbo == "SET" || Verbo == "DEFAULT") && (P == "ROLE" || P == "PASSWORD");
        if ((Verbos.contains(Verbo) || Definir) && !AlterarBanco)
            Recusar(Token.Linha,
                    QStringLiteral("comando sobre contas, bancos ou o servidor (%1 %2)")
                        .arg(Mostrar(fAnterior), Mostrar(Token)));
    }
    // Matches both "ENGINE x" and "ENGINE = x"; e.g. ENGINE=InnoDB passes after uppercasing, while
    // ENGINE=FEDERATED is refused.
    const bool Motor = fAnterior.E("ENGINE") || (fAnterior.Simbolo('=') && fAntes.E("ENGINE"));
    if (Motor && !Motores.contains(P))
        Recusar(Token.Linha, QStringLiteral("tabela com o mecanismo %1, que guarda os dados fora "
                                            "do banco")
                                 .arg(Mostrar(Token)));
    // Row mode begins only for an INSERT or REPLACE whose VALUES stands at depth zero, e.g. after
    // the closed column list in "INSERT INTO t (a, b) VALUES"; INSERT ... SELECT never enters it,
    // and Classificar refuses it.
    if (fCabeca.size() == 0 && (P == "INSERT" || P == "REPLACE"))
        fInsercao = true;
    if (fInsercao && fProfundidade == 0 && (P == "VALUES" || P == "VALUE"))
        fValores = true;
}

void TConferenteSql::Valor(const TTokenSql &Token)
{
    // The dump tool writes rows as literals only: no call, name or variable runs here.
    bool Dado = Token.Tipo == TTipo::Texto;
    // Only ( ) , - + . pass as symbols, which is enough for tuples and for signed or decimal
    // numbers.
    if (Token.Tipo == TTipo::Simbolo)
        Dado = std::strchr("(),-+.", Token.Texto.at(0)) != nullptr;
    // Numbers arrive as words that start with a digit; a leading _ opens an introducer such as
    // _binary, and X, B and N prefix hex, bit and national strings. Variables, Nome tokens and
    // function names such as NOW are refused.
    if (Token.Tipo == TTipo::Palavra) {
        const char Primeiro = Token.Texto.at(0);
        Dado = (Primeiro >= '0' && Primeiro <= '9') || Primeiro == '_' || Token.E("NULL") ||
               Token.E("DEFAULT") || Token.E("TRUE") || Token.E("FALSE") || Token.E("X") ||
               Token.E("B") || Token.E("N");
    }
    if (!Dado)
        Recusar(
            Token.Linha,
            QStringLiteral("linha de dados com algo que não é um valor (%1)").arg(Mostrar(Token)));
}

// For "db . t (", the word db starts a chain (fPartes 1), the dot sets fPonto, t becomes part 2,
// and the ( ends the chain, so CadeiaConferir judges db.t. A * may stand as a part, as in db.*.
void TConferenteSql::Cadeia(const TTokenSql &Token)
{
    const bool Parte = NomeDeObjeto(Token) || Token.Simbolo('*');
    if (fPonto) {
        fPonto = false;
        if (Parte) {
            // A fourth part is refused; three is the most a name has (database, table, column).
            if (fPartes == 3)
                Recusar(Token.Linha, QStringLiteral("nome com partes demais"));
            fCadeia[fPartes++] = Token;
            return;
        }
        // A dot followed by something that is not a name closes the chain with the parts gathered
        // so far.
        CadeiaConferir();
    } else if (Token.Simbolo('.') && fPartes > 0) {
        fPonto = true;
        return;
    } else {
        CadeiaConferir();
    }
    if (NomeDeObjeto(Token)) {
        fCadeia[0] = Token;
        fPartes = 1;
    }
}

void TConferenteSql::CadeiaConferir()
{
    const int Partes = fPartes;
    fPartes = 0;
    if (Partes < 2)
        return;
    const TTokenSql &Cabeca = fCadeia[0];
    const QString Banco = QString::fromUtf8(Cabeca.Texto).toLower();
    const QString Destino = fAlvo.Destino.toLower();
    // With three parts, the first must be the destination. Two parts may be db.table or
    // table.column, so the first part is refused only when it names a server schema, one of
    // fAlvo.Outros or the dump's own database, and is not the destination; a cut first part is
    // refused either way. E.g. with destination loja: mysql.user is refused, pedidos.id and
    // loja.pedidos.id pass, and x.pedidos.id is refused.
    bool Fora = Cabeca.Cortado;
    if (Partes == 3)
        Fora = Fora || Banco != Destino;
    else if (Banco != Destino)
        Fora = Fora || Sistema.contains(Banco) || fAlvo.Outros.contains(Banco) ||
               Banco == fConteudo.Banco.toLower();
    if (Fora)
        Recusar(
            Cabeca.Linha,
            QStringLiteral("nome qualificado com outro banco de dados (%1)").arg(Mostrar(Cabeca)));
}

// Order matters: a USE that ends the statement is refused, the last chain is judged before
// Classificar, and then all per-statement state resets. fUsuario is kept, so a variable saved by
// one SET resolves in later ones.
void TConferenteSql::Fim()
{
    if (fUse)
        Recusar(fUse, QStringLiteral("comando USE"));
    CadeiaConferir();
    fPonto = false;
    if (!fCabeca.isEmpty())
        Classificar();
    fCabeca.clear();
    fCheia = false;
    fAnterior = fAntes = TTokenSql();
    fInsercao = fValores = false;
    fProfundidade = 0;
}

void TConferenteSql::Classificar()
{
    const qint64 Linha = fCabeca.first().Linha;
    const int N = int(fCabeca.size());
    bool Aceito = false;
    if (W(0, "SET")) {
        Set();
        Aceito = true;
    } else if (W(0, "DROP")) {
        // DROP [TEMPORARY] of one of these object kinds; DROP DATABASE and DROP USER never get
        // here, because Geral refused them.
        const int I = W(1, "TEMPORARY") ? 2 : 1;
        for (const char *Tipo :
             {"TABLE", "VIEW", "FUNCTION", "PROCEDURE", "TRIGGER", "EVENT", "SEQUENCE"})
            Aceito = Aceito || W(I, Tipo);
    } else if (W(0, "CREATE")) {
        Criar();
        Aceito = true;
    } else if (W(0, "ALTER") && (W(1, "DATABASE") || W(1, "SCHEMA"))) {
        AlterarBanco();
        Aceito = true;
    } else if (W(0, "ALTER") && W(1, "TABLE")) {
        const int I = N == 7 && fCabeca.at(3).Simbolo('.') ? 4 : 3;
        Aceito = N == I + 2 && !fCheia && (W(I, "DISABLE") || W(I, "ENABLE")) && W(I + 1, "KEYS");
    } else if (W(0, "LOCK") || W(0, "UNLOCK")) {
        Aceito = W(1, "TABLES") || W(1, "TABLE");
    } else if (W(0, "INSERT") || W(0, "REPLACE")) {
        // An INSERT or REPLACE is accepted only once its rows began; Valor already checked each
        // row token.
        Aceito = fValores;
    } else if (W(0, "DO")) {
        Aceito = W(1, "SETVAL") && fCabeca.value(2).Simbolo('(');
    } else if (W(0, "COMMIT")) {
        Aceito = N == 1;
    }
    // Anything else is refused with its first two words, trimmed when the statement had only one
    // word.
    if (!Aceito)
        Recusar(Linha, QStringLiteral("comando que um backup de um banco não tem (%1 %2)")
                           .arg(Texto(0).left(32), Texto(1).left(32))
                           .trimmed());
}

void TConferenteSql::Set()
{
    // An assignment cut off at the head's limit could not be checked, so a SET that long is
    // refused whole.
    if (fCheia)
        Recusar(fCabeca.first().Linha, QStringLiteral("comando SET longo demais"));
    int De = 1;
    // Splits the head at commas outside parentheses: "SET @a = 1, NAMES utf8mb4" gives ranges [1,
    // 4) and [5, 7), each checked by Atribuicao; an empty range, as in "SET , ,", is refused
    // there.
    while (De < fCabeca.size()) {
        int Ate = De;
        int Nivel = 0;
        for (; Ate < fCabeca.size(); ++Ate) {
            const TTokenSql &T = fCabeca.at(Ate);
            Nivel += T.Simbolo('(') ? 1 : T.Simbolo(')') ? -1 : 0;
            if (Nivel == 0 && T.Simbolo(','))
                break;
        }
        Atribuicao(De, Ate);
        De = Ate + 1;
    }
}

QByteArray TConferenteSql::Resolver(const TTokenSql &Token) const
{
    if (Token.Tipo == TTipo::Variavel && Token.Texto.startsWith("@@"))
        return "@@"; // the session's own value, safe as every change to it was checked
    // A user variable resolves to the value recorded when the dump set it. E.g. "SET @OLD =
    // @@SQL_MODE" stores "@@", so a later "SET SQL_MODE = @OLD" passes; an unknown variable is
    // refused.
    if (Token.Tipo == TTipo::Variavel) {
        const QByteArray Nome = Token.Texto.toLower();
        if (!fUsuario.contains(Nome))
            Recusar(Token.Linha,
                    QStringLiteral("variável %1 sem valor conhecido").arg(Mostrar(Token)));
        return fUsuario.value(Nome);
    }
    // Any other value must be one whole text or word token, and numbers are words.
    if (Token.Cortado || (Token.Tipo != TTipo::Texto && Token.Tipo != TTipo::Palavra))
        Recusar(Token.Linha, QStringLiteral("valor que um backup não atribui"));
    return Token.Texto;
}

void TConferenteSql::Atribuicao(int De, int Ate)
{
    const qint64 Linha = fCabeca.at(qMin(De, int(fCabeca.size()) - 1)).Linha;
    auto Recusa = [&] {
        Recusar(Linha, QStringLiteral("comando SET que um backup não tem (%1)")
                           .arg(De < Ate ? Mostrar(fCabeca.at(De)) : QString()));
    };
    if (De >= Ate)
        Recusa();
    // NAMES cs [COLLATE c] or CHARACTER SET cs. E.g. SET NAMES utf8mb4 COLLATE utf8mb4_bin has I =
    // 2 and Ate = 5. The set, once resolved, must be in Conjuntos, which also lists the "@@" a
    // session value resolves to.
    if (W(De, "NAMES") || (W(De, "CHARACTER") && W(De + 1, "SET"))) {
        const int I = W(De, "NAMES") ? De + 1 : De + 2;
        const bool Colacao = Ate == I + 3 && W(I + 1, "COLLATE");
        if (!(Ate == I + 1 || Colacao) || !Conjuntos.contains(Resolver(fCabeca.at(I)).toLower()))
            Recusa();
        return;
    }
    int I = De;
    QByteArray Alvo = fCabeca.at(I).Texto.toLower();
    // Alvo is the setting's name: "SESSION sql_mode" and "@@session.sql_mode" both give sql_mode.
    // GLOBAL never reaches here, as Geral refuses it.
    if (W(I, "SESSION") || W(I, "LOCAL"))
        Alvo = fCabeca.value(++I).Texto.toLower();
    else if (fCabeca.at(I).Tipo == TTipo::Variavel && Alvo.startsWith("@@"))
        Alvo = Alvo.mid(Alvo.startsWith("@@session.") ? 10 : Alvo.startsWith("@@local.") ? 8 : 2);
    else if (fCabeca.at(I).Tipo != TTipo::Variavel && fCabeca.at(I).Tipo != TTipo::Palavra)
        Recusa();
    ++I;
    // A ':' symbol just before the '=' is passed over.
    if (I < Ate && fCabeca.at(I).Simbolo(':'))
        ++I;
    if (I >= Ate || !fCabeca.at(I).Simbolo('='))
        Recusa();
    ++I;
    // After the '=' come an optional minus and then exactly one value token, so "SET @a = -1"
    // passes and "SET @a = 1 + 2" is refused.
    if (I < Ate && fCabeca.at(I).Simbolo('-'))
        ++I;
    if (I + 1 != Ate)
        Recusa();
    const QByteArray Valor = Resolver(fCabeca.at(I));
    if (fCabeca.at(De).Tipo == TTipo::Variavel && !Alvo.startsWith("@@")) {
        // A dump saves a few settings; a bound keeps a hostile one from growing this.
        if (!fUsuario.contains(Alvo) && fUsuario.size() >= 1000)
            Recusar(Linha, QStringLiteral("variáveis demais"));
        // Kept under the lowercased name, which is the key Resolver looks up, and cut to
        // TextoLimite.
        fUsuario.insert(Alvo, Valor.left(TTokenSql::TextoLimite));
        return;
    }
    // Only the session settings a dump writes may change; the two settings that change how the
    // rest of the dump is read are checked further.
    if (!Sessao.contains(Alvo))
        Recusar(Linha, QStringLiteral("configuração %1, que um backup não muda")
                           .arg(QString::fromUtf8(Alvo.left(64))));
    if (Alvo == "character_set_client" && !Conjuntos.contains(Valor.toLower()))
        Recusar(Linha, QStringLiteral("conjunto de caracteres %1 para o que o backup envia")
                           .arg(QString::fromUtf8(Valor.left(64))));
    if (Alvo == "sql_mode" && Valor.toUpper() == "DEFAULT")
        Recusar(Linha, QStringLiteral("modo padrão do servidor, que pode mudar a leitura de textos "
                                      "e nomes"));
    if (Alvo == "sql_mode") {
        // These, and the modes that bundle ANSI_QUOTES, read "..." as names or "\\" as text.
        static const QSet<QByteArray> Leitura = {
            "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ANSI", "DB2", "MAXDB", "MSSQL", "ORACLE",
            "POSTGRESQL"};
        // Each comma-separated mode is trimmed and uppercased before the lookup.
        for (const QByteArray &Modo : Valor.toUpper().split(','))
            if (Leitura.contains(Modo.trimmed()))
                Recusar(Linha, QStringLiteral("modo %1, que muda a leitura de textos e nomes")
                                   .arg(QString::fromUtf8(Modo.trimmed())));
    }
}

void TConferenteSql::Criar()
{
    int I = 1;
    if (W(I, "OR") && W(I + 1, "REPLACE"))
        I += 2;
    // Skips the modifiers that may come before the object kind, in any order: ALGORITHM = x,
    // DEFINER = account, SQL SECURITY x, AGGREGATE and TEMPORARY.
    for (bool Modificador = true; Modificador && I < fCabeca.size();) {
        Modificador = false;
        if (W(I, "ALGORITHM") && fCabeca.value(I + 1).Simbolo('=')) {
            I += 3;
            Modificador = true;
        } else if (W(I, "DEFINER") && fCabeca.value(I + 1).Simbolo('=')) {
            const TTokenSql Conta = fCabeca.value(I + 2);
            const TTokenSql Host = fCabeca.value(I + 3);
            I += 3;
            // A host written as @host after the account is recorded in Donos as account@host, with
            // the host's leading @ dropped; a definer given as CURRENT_USER() is skipped together
            // with its parentheses.
            if (Host.Tipo == TTipo::Variavel && !Host.Texto.startsWith("@@")) {
                fConteudo.Donos.insert(QString::fromUtf8(Conta.Texto) + QLatin1Char('@') +
                                       QString::fromUtf8(Host.Texto.mid(1)));
                ++I;
            } else if (fCabeca.value(I).Simbolo('(') && fCabeca.value(I + 1).Simbolo(')')) {
                I += 2; // CURRENT_USER()
            }
            Modificador = true;
        } else if (W(I, "SQL") && W(I + 1, "SECURITY")) {
            I += 3;
            Modificador = true;
        } else if (W(I, "AGGREGATE") || W(I, "TEMPORARY")) {
            ++I;
            Modificador = true;
        }
    }
    // Then come the kind, an optional IF NOT EXISTS and a "db ." prefix, which leaves J on the
    // object's name.
    const QByteArray Tipo = fCabeca.value(I).Texto.toUpper();
    int J = I + 1;
    if (W(J, "IF") && W(J + 1, "NOT") && W(J + 2, "EXISTS"))
        J += 3;
    if (J + 2 < fCabeca.size() && fCabeca.at(J + 1).Simbolo('.'))
        J += 2;
    const TTokenSql Nome = fCabeca.value(J);
    const QString Texto = QString::fromUtf8(Nome.Texto);
    QStringList *Lista = nullptr;
    if (Tipo == "TABLE" || Tipo == "SEQUENCE")
        Lista = &fConteudo.Tabelas;
    else if (Tipo == "VIEW")
        Lista = &fConteudo.Visoes;
    else if (Tipo == "TRIGGER")
        Lista = &fConteudo.Gatilhos;
    else if (Tipo == "EVENT")
        Lista = &fConteudo.Eventos;
    else if (Tipo == "FUNCTION" || Tipo == "PROCEDURE")
        Lista = &fConteudo.Rotinas;
    // An unknown kind, or a name that is missing, cut or not a name, refuses the statement.
    if (!Lista || !NomeDeObjeto(Nome) || Nome.Cortado)
        Recusar(fCabeca.first().Linha,
                QStringLiteral("comando CREATE que um backup de um banco não tem (%1)")
                    .arg(QString::fromUtf8(Tipo.left(32))));
    // Routines are listed with their kind, e.g. "PROCEDURE p". A name already listed is not added
    // twice, and a sequence is accepted but not listed.
    const QString Item =
        Lista == &fConteudo.Rotinas ? QString::fromUtf8(Tipo) + QLatin1Char(' ') + Texto : Texto;
    if (Tipo != "SEQUENCE" && !Lista->contains(Item))
        *Lista << Item;
}

void TConferenteSql::AlterarBanco()
{
    // "ALTER DATABASE `original` CHARACTER SET x COLLATE y": the dump tool's way to create a
    // routine in the database's character set. Only that, about this dump's own database.
    int I = 2;
    // The database name is optional: if the third word already starts a clause, there is no name.
    const TTokenSql &Nome = fCabeca.value(I);
    const bool SemNome = W(I, "DEFAULT") || W(I, "CHARACTER") || W(I, "CHARSET") || W(I, "COLLATE");
    if (!SemNome) {
        const QString Banco = QString::fromUtf8(Nome.Texto).toLower();
        if (!NomeDeObjeto(Nome) || Nome.Cortado ||
            (Banco != fAlvo.Destino.toLower() && Banco != fConteudo.Banco.toLower()))
            Recusar(
                fCabeca.first().Linha,
                QStringLiteral("ALTER DATABASE de outro banco de dados (%1)").arg(Mostrar(Nome)));
        // The name must be the destination or the dump's own database; its Inicio to Fim span goes
        // into Apagar.
        fConteudo.Apagar << qMakePair(Nome.Inicio, Nome.Fim);
        ++I;
    }
    while (I < fCabeca.size()) {
        if (W(I, "DEFAULT"))
            ++I;
        if (W(I, "CHARACTER") && W(I + 1, "SET"))
            I += 2;
        else if (W(I, "CHARSET") || W(I, "COLLATE"))
            ++I;
        else
            Recusar(fCabeca.first().Linha,
                    QStringLiteral("ALTER DATABASE que muda mais que o conjunto de caracteres"));
        if (fCabeca.value(I).Simbolo('='))
            ++I;
        if (I >= fCabeca.size() ||
            (!NomeDeObjeto(fCabeca.at(I)) && fCabeca.at(I).Tipo != TTipo::Texto))
            Recusar(fCabeca.first().Linha, QStringLiteral("ALTER DATABASE incompleto"));
        ++I;
    }
}
