#include "UDumpConteudo.h"

#include "UErro.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// `name` with doubled backticks, or a bare word as the dump writes trigger names.
const QString Nome = QStringLiteral("(`(?:[^`]|``)+`|[^\\s`(]+)");

QString NomeLimpo(const QString &Texto)
{
    if (Texto.size() >= 2 && Texto.startsWith(QLatin1Char('`')) && Texto.endsWith(QLatin1Char('`')))
        return Texto.mid(1, Texto.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
    return Texto;
}

} // namespace

TDumpConteudo TDumpConteudo::Ler(const QString &Arquivo)
{
    static const QRegularExpression Cabecalho(
        QStringLiteral("^-- Host: .*\\s+Database: (.+?)\\s*$"));
    static const QRegularExpression Tabela(QStringLiteral("^CREATE TABLE ") + Nome);
    static const QRegularExpression Visao(QStringLiteral("^/\\*!50001 VIEW ") + Nome +
                                          QStringLiteral(" AS"));
    static const QRegularExpression Rotina(
        QStringLiteral("^CREATE (?:DEFINER=\\S+ )?(?:AGGREGATE )?(FUNCTION|PROCEDURE) ") + Nome);
    static const QRegularExpression Gatilho(QStringLiteral("/\\*!50003 TRIGGER ") + Nome);
    static const QRegularExpression Evento(QStringLiteral("/\\*!50106 EVENT ") + Nome);
    static const QRegularExpression Dono(
        QStringLiteral("DEFINER=(`(?:[^`]|``)*`)@(`(?:[^`]|``)*`)"));

    QFile Dump(Arquivo);
    if (!Dump.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1")
                            .arg(QDir::toNativeSeparators(Arquivo)));
    TDumpConteudo Conteudo;
    while (!Dump.atEnd()) {
        const QByteArray Bruta = Dump.readLine();
        // Data rows are most of a dump and declare nothing: only statements are looked at.
        if (Bruta.startsWith("USE ") || Bruta.startsWith("CREATE DATABASE") ||
            Bruta.startsWith("DROP DATABASE") || Bruta.startsWith("/*!40000 DROP DATABASE") ||
            Bruta.startsWith("/*!32312 IF NOT EXISTS*/")) {
            Conteudo.ForaDoBanco << QString::fromUtf8(Bruta).trimmed().left(80);
            continue;
        }
        if (!Bruta.startsWith("CREATE ") && !Bruta.startsWith("/*!5") &&
            !Bruta.startsWith("-- Host:"))
            continue;
        const QString Linha = QString::fromUtf8(Bruta);
        QRegularExpressionMatch Achado;
        if (Conteudo.Banco.isEmpty() && (Achado = Cabecalho.match(Linha)).hasMatch())
            Conteudo.Banco = Achado.captured(1);
        else if ((Achado = Tabela.match(Linha)).hasMatch())
            Conteudo.Tabelas << NomeLimpo(Achado.captured(1));
        else if ((Achado = Visao.match(Linha)).hasMatch())
            Conteudo.Visoes << NomeLimpo(Achado.captured(1));
        else if ((Achado = Rotina.match(Linha)).hasMatch())
            Conteudo.Rotinas << Achado.captured(1) + QLatin1Char(' ') +
                                    NomeLimpo(Achado.captured(2));
        else if ((Achado = Gatilho.match(Linha)).hasMatch())
            Conteudo.Gatilhos << NomeLimpo(Achado.captured(1));
        else if ((Achado = Evento.match(Linha)).hasMatch())
            Conteudo.Eventos << NomeLimpo(Achado.captured(1));
        QRegularExpressionMatchIterator Donos = Dono.globalMatch(Linha);
        while (Donos.hasNext()) {
            const QRegularExpressionMatch D = Donos.next();
            Conteudo.Donos.insert(NomeLimpo(D.captured(1)) + QLatin1Char('@') +
                                  NomeLimpo(D.captured(2)));
        }
    }
    if (Dump.error() != QFileDevice::NoError)
        throw EOrvaErro(QStringLiteral("Não foi possível ler o arquivo %1")
                            .arg(QDir::toNativeSeparators(Arquivo)));
    return Conteudo;
}
