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

QStringList Linhas(const QString &Nome, bool *Crlf = nullptr)
{
    QFile Arquivo(Nome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        return {};
    QString Texto = QString::fromUtf8(Arquivo.readAll());
    if (Texto.startsWith(QChar(0xFEFF)))
        Texto.remove(0, 1);
    if (Crlf)
        *Crlf = Texto.contains(QLatin1String("\r\n"));
    Texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList Resultado = Texto.split(QLatin1Char('\n'));
    if (!Resultado.isEmpty() && Resultado.last().isEmpty())
        Resultado.removeLast();
    return Resultado;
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

void Gravar(const QString &Chave, const QString &Valor, const QString &Destino)
{
    const QString Nome = Destino.isEmpty() ? Arquivo() : Destino;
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
