#include "UConfiguracao.h"

#include "UEstado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
QString NomeSemCaixa(const QStringList &Nomes, const QString &Procurado)
{
    for (const QString &Nome : Nomes)
        if (Nome.compare(Procurado, Qt::CaseInsensitive) == 0)
            return Nome;
    return QString();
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
    if (!Existe())
        return Padrao;
    QSettings Ini(Arquivo(), QSettings::IniFormat);
    const QString Secao = NomeSemCaixa(Ini.childGroups(), QStringLiteral("OrvaSuporte"));
    if (Secao.isEmpty())
        return Padrao;
    Ini.beginGroup(Secao);
    const QString Nome = NomeSemCaixa(Ini.childKeys(), Chave);
    if (Nome.isEmpty())
        return Padrao;
    const QVariant Valor = Ini.value(Nome);
    // QSettings splits a value holding commas into a list; the file meant one text.
    if (Valor.userType() == QMetaType::QStringList)
        return Valor.toStringList().join(QLatin1Char(','));
    return Valor.toString();
}

} // namespace TConfiguracao
