#include "UConfiguracao.h"

#include "UErro.h"
#include "UEstado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringView>

#include <algorithm>

namespace {

const QString Secao = QStringLiteral("OrvaSuporte");

// One line of the file as the reader sees it: views into the file's text, which outlives it.
struct TLinha
{
    enum TTipo
    {
        Outra,
        Secao,
        Chave
    } Tipo = Outra;
    QStringView Nome;  // section or key name
    QStringView Valor; // a key's value, as written
};

TLinha LinhaLer(QStringView Texto)
{
    const QStringView Linha = Texto.trimmed();
    TLinha Resultado;
    if (Linha.isEmpty() || Linha.startsWith(u';') || Linha.startsWith(u'#'))
        return Resultado;
    if (Linha.startsWith(u'[') && Linha.endsWith(u']')) {
        Resultado.Tipo = TLinha::Secao;
        Resultado.Nome = Linha.mid(1, Linha.size() - 2).trimmed();
        return Resultado;
    }
    const qsizetype Igual = Linha.indexOf(u'=');
    if (Igual <= 0)
        return Resultado;
    Resultado.Tipo = TLinha::Chave;
    Resultado.Nome = Linha.left(Igual).trimmed();
    QStringView Valor = Linha.mid(Igual + 1).trimmed();
    if (Valor.size() >= 2 && Valor.startsWith(u'"') && Valor.endsWith(u'"'))
        Valor = Valor.mid(1, Valor.size() - 2);
    Resultado.Valor = Valor;
    return Resultado;
}

[[noreturn]] void IlegivelRecusar(const QString &Nome, const QString &Motivo)
{
    throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo de configurações %1 (%2). "
                                   "Confira se ele é um arquivo e se este usuário tem permissão "
                                   "para lê-lo.")
                        .arg(QDir::toNativeSeparators(Nome), Motivo));
}

// The file's text without its byte order mark; empty when the file is missing.
QString Conteudo(const QString &Nome)
{
    const QFileInfo Info(Nome);
    if (!Info.exists() && !Info.isSymLink())
        return QString();
    if (Info.isDir())
        IlegivelRecusar(Nome, QStringLiteral("é uma pasta"));
    QFile Arquivo(Nome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        IlegivelRecusar(Nome, Arquivo.errorString());
    QString Texto = QString::fromUtf8(Arquivo.readAll());
    if (Texto.startsWith(QChar(0xFEFF)))
        Texto.remove(0, 1);
    return Texto;
}

// Calls Fazer(line, ended by CR LF) for each line of Texto until it returns false. One pass
// and no copy per line: the line ends are found where they stand (a QString::replace of every
// CR LF over the whole text grew with the square of the file past a million lines).
template <typename TFazer> void Percorrer(QStringView Texto, TFazer Fazer)
{
    while (!Texto.isEmpty()) {
        const qsizetype Fim = Texto.indexOf(u'\n');
        QStringView Linha = Fim < 0 ? Texto : Texto.left(Fim);
        const bool Cr = Fim >= 0 && Linha.endsWith(u'\r');
        if (Cr)
            Linha.chop(1);
        if (!Fazer(Linha, Cr))
            return;
        Texto = Fim < 0 ? QStringView() : Texto.mid(Fim + 1);
    }
}

// Characters some reader takes for the end of a line: LF and CR (ours, QSettings, Notepad),
// and the vertical tab, form feed, NEL and the Unicode line and paragraph separators.
bool QuebraLinha(QChar C)
{
    switch (C.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool QuebraContem(const QString &Texto)
{
    return std::any_of(Texto.cbegin(), Texto.cend(), QuebraLinha);
}

bool Igual(QStringView A, QStringView B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// A value that would lose characters when read back is written between quotes.
QString ValorEscrito(const QString &Valor)
{
    if (Valor != Valor.trimmed() || Valor.startsWith(QLatin1Char('"')))
        return QLatin1Char('"') + Valor + QLatin1Char('"');
    return Valor;
}

// Texto with Chave = Valor in the section: replaced where the key stands, else added after the
// section's last key (a missing section is added at the end). Every other line is kept; the
// line ends become the file's own (CR LF when it has any).
QString Alterado(const QString &Texto, const QString &Chave, const QString &Valor)
{
    bool Crlf = false, NaSecao = false;
    qsizetype Indice = 0, Trocar = -1, FimSecao = -1;
    QString TrocadaNome;
    QStringView Ultima;
    Percorrer(Texto, [&](QStringView Linha, bool Cr) {
        Crlf = Crlf || Cr;
        const TLinha Lida = Trocar < 0 ? LinhaLer(Linha) : TLinha();
        if (Lida.Tipo == TLinha::Secao) {
            NaSecao = Igual(Lida.Nome, Secao);
            if (NaSecao)
                FimSecao = Indice + 1;
        } else if (NaSecao && Lida.Tipo == TLinha::Chave && Igual(Lida.Nome, Chave)) {
            Trocar = Indice;
            TrocadaNome = Lida.Nome.toString();
        } else if (NaSecao && Lida.Tipo == TLinha::Chave) {
            FimSecao = Indice + 1;
        }
        Ultima = Linha;
        ++Indice;
        return true;
    });
    const QString Quebra = Crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString Nova = Chave + QLatin1Char('=') + ValorEscrito(Valor) + Quebra;
    QString Saida;
    Saida.reserve(Texto.size() + Indice + Nova.size() + Secao.size() + 8);
    Indice = 0;
    Percorrer(Texto, [&](QStringView Linha, bool) {
        if (Indice == Trocar)
            Saida += TrocadaNome + QLatin1Char('=') + ValorEscrito(Valor);
        else
            Saida += Linha;
        Saida += Quebra;
        ++Indice;
        if (Trocar < 0 && Indice == FimSecao)
            Saida += Nova;
        return true;
    });
    if (Trocar < 0 && FimSecao < 0) {
        if (Indice > 0 && !Ultima.trimmed().isEmpty())
            Saida += Quebra;
        Saida += QLatin1Char('[') + Secao + QLatin1Char(']') + Quebra + Nova;
    }
    return Saida;
}

} // namespace

namespace TConfiguracao {

QString Arquivo()
{
    const QString Definido = TEstado::ConfiguracaoArquivo();
    if (!Definido.isEmpty())
        return Definido;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("OrvaSuporte.ini"));
}

void ArquivoDefinir(const QString &Caminho)
{
    TEstado::ConfiguracaoArquivoDefinir(Caminho);
}

bool Existe()
{
    return QFileInfo(Arquivo()).isFile();
}

void Conferir()
{
    Conteudo(Arquivo());
}

QString Ler(const QString &Chave, const QString &Padrao)
{
    const QString Texto = Conteudo(Arquivo());
    bool NaSecao = false;
    QString Valor = Padrao;
    Percorrer(Texto, [&](QStringView Bruta, bool) {
        const TLinha Linha = LinhaLer(Bruta);
        if (Linha.Tipo == TLinha::Secao)
            NaSecao = Igual(Linha.Nome, Secao);
        else if (NaSecao && Linha.Tipo == TLinha::Chave && Igual(Linha.Nome, Chave)) {
            Valor = Linha.Valor.toString();
            return false;
        }
        return true;
    });
    return Valor;
}

int Inteiro(const QString &Chave, int Minimo, int Maximo, int Padrao, const QString &Unidade)
{
    return InteiroConferir(Chave, Ler(Chave), Minimo, Maximo, Padrao, Unidade);
}

std::optional<bool> SimNao(const QString &Chave)
{
    const QString Valor = Ler(Chave).trimmed();
    if (Valor.isEmpty())
        return std::nullopt;
    if (Valor.compare(QLatin1String("Sim"), Qt::CaseInsensitive) == 0)
        return true;
    if (Valor.compare(QLatin1String("Nao"), Qt::CaseInsensitive) == 0 ||
        Valor.compare(QStringLiteral("Não"), Qt::CaseInsensitive) == 0)
        return false;
    throw EOrvaErro(QStringLiteral("A configuração %1=%2 em %3 não é válida: use Sim ou Nao, ou "
                                   "apague a linha.")
                        .arg(Chave, Valor.left(80), QDir::toNativeSeparators(Arquivo())));
}

int InteiroConferir(const QString &Chave, const QString &Valor, int Minimo, int Maximo, int Padrao,
                    const QString &Unidade)
{
    const QString Texto = Valor.trimmed();
    if (Texto.isEmpty())
        return Padrao;
    // Digits only: no sign, exponent, blanks inside or digits of other scripts; nine of them
    // at most, so the number cannot overflow before the range is checked.
    const bool Digitos =
        Texto.size() <= 9 && std::all_of(Texto.cbegin(), Texto.cend(), [](QChar C) {
            return C >= QLatin1Char('0') && C <= QLatin1Char('9');
        });
    const int Numero = Digitos ? Texto.toInt() : Minimo - 1;
    if (Digitos && Numero >= Minimo && Numero <= Maximo)
        return Numero;
    const QString Mostrado = Texto.size() > 40 ? Texto.left(40) + QStringLiteral("…") : Texto;
    throw EOrvaErro(QStringLiteral("A configuração %1=%2 em %3 não é válida: informe um número "
                                   "inteiro de %4 a %5 (%6), ou apague a linha para usar o "
                                   "padrão (%7).")
                        .arg(Chave, Mostrado, QDir::toNativeSeparators(Arquivo()))
                        .arg(Minimo)
                        .arg(Maximo)
                        .arg(Unidade)
                        .arg(Padrao));
}

bool ValorGravavel(const QString &Valor)
{
    return !QuebraContem(Valor);
}

void Gravar(const QString &Chave, const QString &Valor, const QString &Destino)
{
    const QString Nome = Destino.isEmpty() ? Arquivo() : Destino;
    // Keys are ours; a malformed one is a fault of the program, caught before any write.
    if (Chave.isEmpty() || Chave != Chave.trimmed() || QuebraContem(Chave) ||
        Chave.contains(QLatin1Char('=')) || QStringLiteral("[;#\"").contains(Chave.front()))
        throw EOrvaErro(
            QStringLiteral("A chave de configuração \"%1\" não pode ser gravada.").arg(Chave));
    if (!ValorGravavel(Valor))
        throw EOrvaErro(QStringLiteral("A configuração %1 não foi gravada em %2: o valor contém "
                                       "uma quebra de linha, que o arquivo de configurações não "
                                       "guarda.")
                            .arg(Chave, QDir::toNativeSeparators(Nome)));
    const QString Texto = Alterado(Conteudo(Nome), Chave, Valor);

    QDir().mkpath(QFileInfo(Nome).absolutePath());
    QSaveFile Saida(Nome);
    // Where only the file itself may be changed (its folder is closed), it is written in place.
    Saida.setDirectWriteFallback(true);
    const QByteArray Bytes = Texto.toUtf8();
    if (!Saida.open(QIODevice::WriteOnly) || Saida.write(Bytes) != Bytes.size() || !Saida.commit())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar as configurações em %1: %2")
                            .arg(QDir::toNativeSeparators(Nome), Saida.errorString()));
}

bool Gravavel()
{
    const QFileInfo Info(Arquivo());
    if (Info.exists())
        return Info.isFile() && Info.isWritable();
    const QFileInfo Pasta(Info.absolutePath());
    return Pasta.isDir() && Pasta.isWritable();
}

QString UsuarioArquivo()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/OrvaSuporte.ini");
}

} // namespace TConfiguracao
