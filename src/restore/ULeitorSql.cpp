/*
 * Splits a dump into tokens through a one-megabyte buffer that Byte refills on demand, keeping
 * fBase, fPos and fFim so every token carries file-absolute offsets. Proximo is the entry point:
 * at each line start it first lets LinhaComecar drop whole-line comments, the sandbox line and
 * DELIMITER commands, then skips blanks and comments and returns one token, Fim at the delimiter
 * or Arquivo at the end. Avancar moves past bytes one at a time and keeps the line and column
 * counts, while Trecho does the same for runs of plain bytes. fPendente, fLimpo and fVersionado
 * carry the client's state between calls, and every disagreement goes out through Recusar.
 */
#include "ULeitorSql.h"

#include "UErro.h"
#include "UEstado.h"

#include <QDir>

namespace {

// One read fills at most this much, and Byte cannot look further ahead than this: a lookahead at
// or past this size reads as the end of the file.
constexpr int BufferTamanho = 1024 * 1024;
// How far a line's start is looked at for a client command after blanks.
constexpr int BrancosLimite = 4096;

// Newline is left out on purpose, because callers treat it separately as the end of a line.
bool Branco(int C)
{
    return C == ' ' || C == '\t' || C == '\r';
}

// Bytes 0x80 and above count as letters, so UTF-8 names read as one word; digits count too, so a
// number is a Palavra.
bool Letra(int C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
           C == '$' || C >= 0x80;
}

bool Digito(int C)
{
    return C >= '0' && C <= '9';
}

} // namespace

// A cut text never matches, so a word longer than TextoLimite cannot pass for a keyword by its
// first bytes.
bool TTokenSql::E(const char *Palavra) const
{
    return Tipo == TTipo::Palavra && !Cortado && Texto.compare(Palavra, Qt::CaseInsensitive) == 0;
}

// The file stays open for the reader's whole life, and the buffer is sized once here and never
// grows.
TLeitorSql::TLeitorSql(const QString &Arquivo) : fArquivo(Arquivo)
{
    if (!fArquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1")
                            .arg(QDir::toNativeSeparators(Arquivo)));
    fBuffer.resize(BufferTamanho);
}

// The fast path returns a byte already in the buffer. Otherwise the unread tail moves to the front
// and fBase absorbs the consumed bytes. Example: fPos 1048570, fFim 1048576, Distancia 8: six
// bytes move, fBase grows by 1048570, fFim becomes 6, and a read then appends up to 1048570 more
// bytes.
int TLeitorSql::Byte(int Distancia)
{
    if (fPos + Distancia < fFim)
        return uchar(fBuffer.at(fPos + Distancia));
    if (fFim > fPos)
        memmove(fBuffer.data(), fBuffer.constData() + fPos, size_t(fFim - fPos));
    fBase += fPos;
    fFim -= fPos;
    fPos = 0;
    while (Distancia >= fFim) {
        TEstado::CancelamentoVerificar();
        const qint64 Lidos = fArquivo.read(fBuffer.data() + fFim, fBuffer.size() - fFim);
        if (Lidos < 0)
            throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1")
                                .arg(QDir::toNativeSeparators(fArquivo.fileName())));
        // A read of zero bytes means the end of the file, which gives -1 instead of an error; a
        // short read just loops until Distancia is covered.
        if (Lidos == 0)
            return -1;
        fFim += int(Lidos);
    }
    return uchar(fBuffer.at(Distancia));
}

// Byte() here refills the buffer when fPos reaches fFim, so callers may advance past what is
// loaded. The column limit is checked on every byte that is not a newline.
void TLeitorSql::Avancar(int Quantos)
{
    for (int I = 0; I < Quantos; ++I) {
        if (Byte() == '\n') {
            ++fLinha;
            fColuna = 0;
            // The new line has no token yet; Novo turns this into LinhaInicio.
            fLinhaTemToken = false;
        } else if (++fColuna > LinhaLimite) {
            Recusar(QStringLiteral("linha longa demais para o cliente do banco de dados"));
        }
        ++fPos;
    }
}

void TLeitorSql::Recusar(const QString &Motivo) const
{
    throw EOrvaErro(QStringLiteral("linha %1: %2").arg(fLinha).arg(Motivo), TCausa::BackupInvalido);
}

// Inicio is the file offset fBase + fPos. Fim is left for the caller to set once the whole token
// has been read.
TTokenSql TLeitorSql::Novo(TTokenSql::TTipo Tipo) const
{
    TTokenSql Token;
    Token.Tipo = Tipo;
    Token.Linha = fLinha;
    Token.Inicio = fBase + fPos;
    Token.LinhaInicio = !fLinhaTemToken;
    return Token;
}

// Bytes past TextoLimite are dropped while the token is still read to its end, and Cortado records
// the loss.
void TLeitorSql::Guardar(TTokenSql &Token, char C) const
{
    if (Token.Texto.size() < TTokenSql::TextoLimite)
        Token.Texto += C;
    else
        Token.Cortado = true;
}

// Scans only what is already buffered, so a run that crosses the buffer end returns early and the
// caller's loop calls again, which refills. It returns 0 at the end of the file or at the first
// byte Comum rejects. Aspa is passed on so that Citado's test can stop at its own quote.
int TLeitorSql::Trecho(TTokenSql &Token, bool (*Comum)(int, int), int Aspa)
{
    // A run of plain bytes at once: values are most of a dump.
    if (fPos >= fFim && Byte() < 0)
        return 0;
    const char *Inicio = fBuffer.constData() + fPos;
    const int Disponivel = fFim - fPos;
    int Quantos = 0;
    while (Quantos < Disponivel && Comum(uchar(Inicio[Quantos]), Aspa))
        ++Quantos;
    // Example: with 1000 bytes already kept, a run of 50 keeps 24 and sets Cortado. All 50 still
    // count toward the column and the position.
    const int Cabe = qMin(Quantos, TTokenSql::TextoLimite - int(Token.Texto.size()));
    if (Cabe > 0)
        Token.Texto.append(Inicio, Cabe);
    if (Cabe < Quantos)
        Token.Cortado = true;
    fColuna += Quantos;
    if (fColuna > LinhaLimite)
        Recusar(QStringLiteral("linha longa demais para o cliente do banco de dados"));
    fPos += Quantos;
    return Quantos;
}

// Stops just past the newline, or at the end of the file when the last line has none.
void TLeitorSql::LinhaPular()
{
    while (Byte() >= 0 && Byte() != '\n')
        Avancar();
    if (Byte() == '\n')
        Avancar();
}

// Proximo calls this only at column 0. A true result means the line was consumed and Proximo looks
// again; false means the line holds SQL to tokenize from here.
bool TLeitorSql::LinhaComecar()
{
    static const QByteArray Caixa = "/*M!999999\\- enable the sandbox mode */";
    // Applies only at the very first byte of the file.
    if (fBase + fPos == 0) {
        // The client skips a byte order mark; the newer dump tool's first line turns the
        // client's sandbox on, which the server never runs (version 99.99.99).
        if (Byte() == 0xEF && Byte(1) == 0xBB && Byte(2) == 0xBF) {
            // The mark is passed without Avancar, so its three bytes leave the column at 0 and the
            // sandbox test below starts right after it.
            fPos += 3;
        }
        int I = 0;
        while (I < Caixa.size() && Byte(I) == uchar(Caixa.at(I)))
            ++I;
        // The sandbox line is dropped only when nothing but blanks follows it on its line.
        // Otherwise reading falls through and the text is read normally.
        if (I == Caixa.size()) {
            while (Branco(Byte(I)))
                ++I;
            if (Byte(I) < 0 || Byte(I) == '\n') {
                LinhaPular();
                return true;
            }
        }
    }
    const int C = Byte();
    // The client drops a whole line that begins so, whatever comment it stands in (the end of a
    // versioned comment on it too).
    if (C == '#' || (C == '-' && Byte(1) == '-')) {
        // Only a "-- Host:" line before any token counts as the header, and a later one replaces
        // an earlier one. Of a long line, only a tail of 512 to 2048 bytes survives, so memory
        // stays bounded while the end, where BancoLer looks, is kept.
        if (!fAlgumToken && C == '-' && Byte(2) == ' ' && Byte(3) == 'H' && Byte(4) == 'o' &&
            Byte(5) == 's' && Byte(6) == 't' && Byte(7) == ':') {
            fCabecalho.clear();
            while (Byte() >= 0 && Byte() != '\n') {
                fCabecalho += char(Byte());
                if (fCabecalho.size() > 2048)
                    fCabecalho = fCabecalho.right(512);
                Avancar();
            }
        }
        LinhaPular();
        return true;
    }
    if (C == 0)
        Recusar(QStringLiteral("caractere nulo no começo da linha"));
    // Inside a statement, a line that starts with "delimiter" is plain SQL, so the client-command
    // check below runs only between statements.
    if (fPendente)
        return false;
    // A client command is read only at a line that starts a statement.
    int I = 0;
    // The limit keeps the lookahead inside the buffer; reaching it refuses the line rather than
    // reading further.
    while (Branco(Byte(I)) && I < BrancosLimite)
        ++I;
    if (I >= BrancosLimite)
        Recusar(QStringLiteral("linha que começa com brancos demais"));
    static const QByteArray Comando = "delimiter";
    for (int J = 0; J < Comando.size(); ++J)
        if (Byte(I + J) < 0 || QChar::toLower(char32_t(Byte(I + J))) != char32_t(Comando.at(J)))
            return false;
    // The word must end there, so "delimiters" or "delimiter;" is read as ordinary SQL.
    const int Depois = Byte(I + int(Comando.size()));
    if (!(Depois < 0 || Depois == '\n' || Depois == '\\' || Branco(Depois)))
        return false;
    // Up to 64 bytes of the line, with trailing blanks dropped, must equal one of the two exact
    // forms, right after a clean statement end. Leading blanks, other casing or extra text are
    // refused. Example: "DELIMITER ;;" sets fDelimitador to ";;", the bytes from index 10.
    QByteArray Linha;
    for (int J = 0; Byte(J) >= 0 && Byte(J) != '\n' && J < 64; ++J)
        Linha += char(Byte(J));
    while (!Linha.isEmpty() && Branco(uchar(Linha.back())))
        Linha.chop(1);
    if (!fLimpo || (Linha != "DELIMITER ;;" && Linha != "DELIMITER ;"))
        Recusar(QStringLiteral("comando DELIMITER fora da forma do programa de backup"));
    fDelimitador = Linha.mid(10);
    LinhaPular();
    return true;
}

void TLeitorSql::ComentarioPular(bool Versionado)
{
    if (Versionado) {
        if (fVersionado)
            Recusar(QStringLiteral("comentário versionado dentro de outro"));
        const bool MariaDB = Byte(2) == 'M';
        Avancar(MariaDB ? 4 : 3);
        int Digitos = 0;
        while (Digito(Byte())) {
            Avancar();
            ++Digitos;
        }
        if (!(Digitos == 5 || Digitos == 6 || (Digitos == 0 && !MariaDB)))
            Recusar(QStringLiteral("comentário versionado com uma versão que o servidor pode "
                                   "ler de outro modo"));
        // An opened versioned comment starts a statement, as a token does, and so blocks a
        // DELIMITER line.
        fVersionado = true;
        fPendente = true;
        fLimpo = false;
        return;
    }
    if (fVersionado)
        Recusar(QStringLiteral("comentário dentro de um comentário versionado"));
    if (Byte(2) == '+')
        Recusar(QStringLiteral("comentário de dica do otimizador"));
    Avancar(2);
    for (;;) {
        const int C = Byte();
        if (C < 0)
            Recusar(QStringLiteral("comentário sem fim"));
        if (C == '*' && Byte(1) == '/') {
            Avancar(2);
            return;
        }
        Avancar();
        if (C == '\n' && (Byte() == '#' || (Byte() == '-' && Byte(1) == '-')))
            LinhaPular(); // the client drops it whole, end of comment included
        else if (C == '\n' && Byte() == 0)
            Recusar(QStringLiteral("caractere nulo no começo da linha"));
    }
}

// Compares the next bytes without moving. With ";;" as delimiter, a lone ';' does not match and
// becomes a symbol.
bool TLeitorSql::Delimitador()
{
    for (int I = 0; I < fDelimitador.size(); ++I)
        if (Byte(I) != uchar(fDelimitador.at(I)))
            return false;
    return true;
}

TTokenSql TLeitorSql::Citado(int Aspa)
{
    TTokenSql Token = Novo(Aspa == '`' ? TTokenSql::TTipo::Nome : TTokenSql::TTipo::Texto);
    // Kept so that an unterminated quote is reported at the line where it opened.
    const qint64 Linha = fLinha;
    Avancar();
    const auto Comum = [](int C, int Aspa) {
        return C != Aspa && C != '\\' && C != '\n' && C != 0 && C != '*';
    };
    // A server that skips a versioned comment (a version above its own) ends it at the first
    // "*/", quotes or not: one inside a string would end it where this reading does not.
    const auto Fecha = [this](int Distancia) {
        if (fVersionado && Byte(Distancia) == '*' && Byte(Distancia + 1) == '/')
            Recusar(QStringLiteral("texto com */ dentro de um comentário versionado"));
    };
    for (;;) {
        if (Trecho(Token, Comum, Aspa) > 0)
            continue;
        Fecha(0);
        const int C = Byte();
        if (C < 0) {
            fLinha = Linha;
            Recusar(Aspa == '`' ? QStringLiteral("nome entre crases sem fim")
                                : QStringLiteral("texto entre aspas sem fim"));
        }
        if (C == 0)
            Recusar(QStringLiteral("caractere nulo dentro de um texto"));
        // In a backquoted name a backslash is an ordinary byte. Elsewhere the pair is undone and
        // both of its bytes are consumed.
        if (C == '\\' && Aspa != '`') {
            const int D = Byte(1);
            // The client and the server read a backslash at a line's end differently.
            if (D < 0 || D == '\n' || D == '\r')
                Recusar(QStringLiteral("barra invertida no fim de uma linha dentro de um texto"));
            Fecha(1);
            // A backslash before a byte found in De gives the byte at the same index of Para;
            // before any other byte it gives that byte, so \' keeps a quote.
            static const QByteArray De = "n0tZbr";
            static const QByteArray Para = QByteArray("\n\0\t\x1a\b\r", 6);
            const int Indice = De.indexOf(char(D));
            Guardar(Token, Indice >= 0 ? Para.at(Indice) : char(D));
            Avancar(2);
            continue;
        }
        Avancar();
        // A doubled quote stands for one quote byte and reading goes on; a single quote ends the
        // token and is not kept.
        if (C == Aspa) {
            if (Byte() != Aspa)
                break;
            Avancar();
        }
        Guardar(Token, char(C));
    }
    Token.Fim = fBase + fPos;
    return Token;
}

// A run that starts with a digit and is all digits may take one '.' and the run after it, as a
// decimal. Example: "12.5" is one token, "12.t" is refused below, and "abc.d" stops at the dot,
// leaving '.' as a Simbolo.
TTokenSql TLeitorSql::Palavra()
{
    TTokenSql Token = Novo(TTokenSql::TTipo::Palavra);
    const bool Numero = Digito(Byte());
    const auto Comum = [](int C, int) { return Letra(C); };
    while (Trecho(Token, Comum, 0) > 0) {
    }
    // A cut run does not count as all digits, so no fraction is joined to it.
    bool SoDigitos = !Token.Cortado;
    for (const char C : std::as_const(Token.Texto))
        SoDigitos = SoDigitos && Digito(uchar(C));
    if (Numero && SoDigitos && Byte() == '.' && Digito(Byte(1))) {
        Guardar(Token, '.');
        Avancar();
        while (Trecho(Token, Comum, 0) > 0) {
        }
    }
    // "12.t" or "1.2.3": a number or a name, the server's choice.
    if (Numero && Byte() == '.')
        Recusar(QStringLiteral("número seguido de ponto"));
    Token.Fim = fBase + fPos;
    return Token;
}

// Quoted forms reuse Citado for the name and then correct the type, the '@' prefix and the start
// offset. Otherwise '@' or "@@" is followed by letters and dots, so "@@session.sql_mode" is a
// single token.
TTokenSql TLeitorSql::Variavel()
{
    const int D = Byte(1);
    if (D == '\'' || D == '"' || D == '`') {
        const qint64 Inicio = fBase + fPos;
        Avancar();
        TTokenSql Token = Citado(D);
        Token.Tipo = TTokenSql::TTipo::Variavel;
        Token.Texto.prepend('@');
        Token.Inicio = Inicio;
        return Token;
    }
    TTokenSql Token = Novo(TTokenSql::TTipo::Variavel);
    Guardar(Token, '@');
    Avancar();
    if (Byte() == '@') {
        Guardar(Token, '@');
        Avancar();
    }
    while (Letra(Byte()) || Byte() == '.') {
        Guardar(Token, char(Byte()));
        Avancar();
    }
    Token.Fim = fBase + fPos;
    return Token;
}

TTokenSql TLeitorSql::Proximo()
{
    // Arquivo here is only a holder; every branch below returns its own token.
    TTokenSql Token = Novo(TTokenSql::TTipo::Arquivo);
    for (;;) {
        // Whole-line handling runs first at every line start, including the line reached after a
        // skipped one.
        if (fColuna == 0 && LinhaComecar())
            continue;
        const int C = Byte();
        if (C < 0) {
            if (fVersionado)
                Recusar(QStringLiteral("comentário versionado sem fim"));
            // At the end of the file, with nothing pending it gives Arquivo. An undelimited
            // statement first yields Fim once, and the next call, with fPendente now false, yields
            // Arquivo.
            if (!fPendente)
                return Novo(TTokenSql::TTipo::Arquivo);
            fPendente = false; // the client runs what is left without a delimiter
            return Novo(TTokenSql::TTipo::Fim);
        }
        if (C == '\n' || Branco(C)) {
            Avancar();
            continue;
        }
        // Control bytes outside quotes are refused; bytes 0x80 and above go on to Letra.
        if (C < 0x20 || C == 0x7f)
            Recusar(QStringLiteral("caractere de controle fora de um texto"));
        // The delimiter is tested before comments and symbols, so ";;" ends a statement instead of
        // giving two ';' symbols.
        if (Delimitador()) {
            if (fVersionado)
                Recusar(QStringLiteral("fim de comando dentro de um comentário versionado"));
            Token = Novo(TTokenSql::TTipo::Fim);
            Avancar(int(fDelimitador.size()));
            Token.Fim = fBase + fPos;
            fPendente = false;
            // Setting fLimpo here is what permits a DELIMITER line next.
            fLimpo = true;
            return Token;
        }
        // "--" starts a comment only when a blank, a newline or the end of the file follows it;
        // "--1" gives two '-' symbols.
        if (C == '#' ||
            (C == '-' && Byte(1) == '-' && (Byte(2) < 0 || Byte(2) == '\n' || Branco(Byte(2))))) {
            // Inside a versioned comment too, as the client does, its end included.
            fLimpo = false;
            LinhaPular();
            continue;
        }
        if (C == '/' && Byte(1) == '*') {
            fLimpo = false;
            ComentarioPular(Byte(2) == '!' || (Byte(2) == 'M' && Byte(3) == '!'));
            continue;
        }
        // Outside quotes, this closes the versioned comment that ComentarioPular opened and whose
        // body was read as tokens.
        if (C == '*' && Byte(1) == '/') {
            if (!fVersionado)
                Recusar(QStringLiteral("fim de comentário sem começo"));
            Avancar(2);
            fVersionado = false;
            continue;
        }
        if (C == '\\')
            Recusar(QStringLiteral("comando do cliente (\\) fora de um texto"));
        if (C == '\'' || C == '"' || C == '`')
            Token = Citado(C);
        else if (C == '@')
            Token = Variavel();
        else if (Letra(C))
            Token = Palavra();
        else {
            Token = Novo(TTokenSql::TTipo::Simbolo);
            Token.Texto = QByteArray(1, char(C));
            Avancar();
            Token.Fim = fBase + fPos;
        }
        // Each token marks the statement as begun and unclean, which blocks a DELIMITER line until
        // the next delimiter.
        fLinhaTemToken = true;
        fPendente = true;
        fLimpo = false;
        fAlgumToken = true;
        return Token;
    }
}
