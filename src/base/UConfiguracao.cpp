#include "UConfiguracao.h"

#include "UErro.h"
#include "UEstado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

const QString Secao = QStringLiteral("OrvaSuporte");

// One line of the file as the reader sees it.
struct TLinha
{
    enum TTipo
    {
        Outra,
        Secao,
        Chave
    } Tipo = Outra;
    QString Nome;  // section or key name
    QString Valor; // a key's value, as written
};

TLinha LinhaLer(const QString &Texto)
{
    const QString Linha = Texto.trimmed();
    TLinha Resultado;
    if (Linha.isEmpty() || Linha.startsWith(QLatin1Char(';')) || Linha.startsWith(QLatin1Char('#')))
        return Resultado;
    if (Linha.startsWith(QLatin1Char('[')) && Linha.endsWith(QLatin1Char(']'))) {
        Resultado.Tipo = TLinha::Secao;
        Resultado.Nome = Linha.mid(1, Linha.size() - 2).trimmed();
        return Resultado;
    }
    const qsizetype Igual = Linha.indexOf(QLatin1Char('='));
    if (Igual <= 0)
        return Resultado;
    Resultado.Tipo = TLinha::Chave;
    Resultado.Nome = Linha.left(Igual).trimmed();
    QString Valor = Linha.mid(Igual + 1).trimmed();
    if (Valor.size() >= 2 && Valor.startsWith(QLatin1Char('"')) && Valor.endsWith(QLatin1Char('"')))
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

// The file's lines; none when it is missing. One pass over the text: line ends are found
// where they stand, never by rewriting the whole text per "\r\n".
QStringList Linhas(const QString &Nome, bool *Crlf = nullptr)
{
    const QFileInfo Info(Nome);
    if (!Info.exists() && !Info.isSymLink())
        return {};
    if (Info.isDir())
        IlegivelRecusar(Nome, QStringLiteral("é uma pasta"));
    QFile Arquivo(Nome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        IlegivelRecusar(Nome, Arquivo.errorString());
    const QString Texto = QString::fromUtf8(Arquivo.readAll());
    QStringView Resto(Texto);
    if (Resto.startsWith(QChar(0xFEFF)))
        Resto = Resto.mid(1);
    QStringList Resultado;
    bool ComCr = false;
    while (!Resto.isEmpty()) {
        const qsizetype Fim = Resto.indexOf(QLatin1Char('\n'));
        QStringView Linha = Fim < 0 ? Resto : Resto.left(Fim);
        if (Fim >= 0 && Linha.endsWith(QLatin1Char('\r'))) {
            Linha.chop(1);
            ComCr = true;
        }
        Resultado << Linha.toString();
        Resto = Fim < 0 ? QStringView() : Resto.mid(Fim + 1);
    }
    if (Crlf)
        *Crlf = ComCr;
    return Resultado;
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

bool Igual(const QString &A, const QString &B)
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
    Linhas(Arquivo());
}

QString Ler(const QString &Chave, const QString &Padrao)
{
    bool NaSecao = false;
    for (const QString &Texto : Linhas(Arquivo())) {
        const TLinha Linha = LinhaLer(Texto);
        if (Linha.Tipo == TLinha::Secao)
            NaSecao = Igual(Linha.Nome, Secao);
        else if (NaSecao && Linha.Tipo == TLinha::Chave && Igual(Linha.Nome, Chave))
            return Linha.Valor;
    }
    return Padrao;
}

int Inteiro(const QString &Chave, int Minimo, int Maximo, int Padrao, const QString &Unidade)
{
    return InteiroConferir(Chave, Ler(Chave), Minimo, Maximo, Padrao, Unidade);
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
    bool Crlf = false;
    QStringList Texto = Linhas(Nome, &Crlf);
    const QString Nova = Chave + QLatin1Char('=') + ValorEscrito(Valor);
    bool NaSecao = false;
    qsizetype FimSecao = -1;
    bool Feito = false;
    for (qsizetype i = 0; i < Texto.size() && !Feito; ++i) {
        const TLinha Linha = LinhaLer(Texto.at(i));
        if (Linha.Tipo == TLinha::Secao) {
            NaSecao = Igual(Linha.Nome, Secao);
            if (NaSecao)
                FimSecao = i + 1;
        } else if (NaSecao && Linha.Tipo == TLinha::Chave && Igual(Linha.Nome, Chave)) {
            Texto[i] = Linha.Nome + QLatin1Char('=') + ValorEscrito(Valor);
            Feito = true;
        } else if (NaSecao && Linha.Tipo == TLinha::Chave) {
            FimSecao = i + 1;
        }
    }
    if (!Feito) {
        if (FimSecao < 0) {
            if (!Texto.isEmpty() && !Texto.last().trimmed().isEmpty())
                Texto << QString();
            Texto << QLatin1Char('[') + Secao + QLatin1Char(']');
            FimSecao = Texto.size();
        }
        Texto.insert(FimSecao, Nova);
    }

    QDir().mkpath(QFileInfo(Nome).absolutePath());
    QSaveFile Saida(Nome);
    // Where only the file itself may be changed (its folder is closed), it is written in place.
    Saida.setDirectWriteFallback(true);
    const QString Quebra = Crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QByteArray Bytes = (Texto.join(Quebra) + Quebra).toUtf8();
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
