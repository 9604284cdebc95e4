#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// One piece of SQL as the server reads it. Texts keep only their first bytes: a statement,
// a line or a value may be of any length and the reader's memory must not grow with it.
struct TTokenSql
{
    enum class TTipo
    {
        Palavra,  // word, keyword or number, as written
        Nome,     // `quoted name`, without the quotes
        Texto,    // 'string' or "string", escapes undone
        Variavel, // @user (quoted forms without quotes) or @@system
        Simbolo,  // one other character
        Fim,      // the delimiter: end of a statement
        Arquivo   // end of the file
    };
    static constexpr int TextoLimite = 1024;

    TTipo Tipo = TTipo::Arquivo;
    QByteArray Texto; // at most TextoLimite bytes
    bool Cortado = false;
    qint64 Linha = 0;
    qint64 Inicio = 0; // byte offsets of the token in the file: [Inicio, Fim)
    qint64 Fim = 0;
    bool LinhaInicio = false; // the first token on its line

    bool E(const char *Palavra) const; // a Palavra equal to Palavra, whatever the case
    bool Simbolo(char C) const
    {
        return Tipo == TTipo::Simbolo && Texto.size() == 1 && Texto[0] == C;
    }
};

// Reads a dump file once, in order, as the MySQL/MariaDB client in batch mode splits it
// into statements and as the server reads each one: strings, quoted names, every comment form,
// versioned comments read as code, DELIMITER. Wherever the client's reading and ours could
// differ, or the client would run a command of its own, it raises EOrvaErro naming the line.
// Memory is a fixed buffer plus the texts' first bytes; "Cancelar" is heard at each buffer.
class TLeitorSql final
{
public:
    // Lines longer than this are cut by the client into pieces read as new lines.
    static constexpr qint64 LinhaLimite = 1000LL * 1024 * 1024;

    explicit TLeitorSql(const QString &Arquivo);
    TLeitorSql(const TLeitorSql &) = delete;
    TLeitorSql &operator=(const TLeitorSql &) = delete;

    TTokenSql Proximo();
    // The "-- Host: ... Database: x" comment of the header, its last bytes; empty when none.
    const QByteArray &Cabecalho() const { return fCabecalho; }
    qint64 Linha() const { return fLinha; }

private:
    int Byte(int Distancia = 0); // -1 past the end
    void Avancar(int Quantos = 1);
    [[noreturn]] void Recusar(const QString &Motivo) const;
    bool LinhaComecar(); // at a line start: whole-line comments, DELIMITER, the sandbox line
    void LinhaPular();
    void ComentarioPular(bool Versionado);
    bool Delimitador();
    TTokenSql Citado(int Aspa);
    TTokenSql Palavra();
    TTokenSql Variavel();
    TTokenSql Novo(TTokenSql::TTipo Tipo) const;
    void Guardar(TTokenSql &Token, char C) const;
    // Takes the bytes from here for which Comum holds, kept in Token; how many.
    int Trecho(TTokenSql &Token, bool (*Comum)(int, int), int Aspa);

    QFile fArquivo;
    QByteArray fBuffer;
    int fPos = 0;
    int fFim = 0;
    qint64 fBase = 0; // file offset of fBuffer[0]
    qint64 fLinha = 1;
    qint64 fColuna = 0; // bytes since the line began
    QByteArray fDelimitador = ";";
    bool fVersionado = false; // inside /*!...*/ or /*M!...*/
    bool fPendente = false;   // the statement has begun (the client's buffer is not empty)
    bool fLimpo = true;       // only blanks and whole-line comments since the last statement
    bool fLinhaTemToken = false;
    bool fAlgumToken = false;
    QByteArray fCabecalho;
    bool fNoCabecalho = false;
};
