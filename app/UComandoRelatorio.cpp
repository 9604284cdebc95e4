/*
 * Implements "relatorio". It parses --pasta, --dias and --html, each at most once, and checks the
 * folder and the day limit. It then reads the report rows, prints a text table on stdout and, when
 * asked, writes an HTML page. It exits Falha when any row is flagged or anything fails.
 */
#include "UComandoRelatorio.h"

#include "UComandosSaida.h"
#include "UErro.h"
#include "URelatorio.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

const char RelatorioUso[] = "Uso: orvasuporte relatorio --pasta RAIZ [--dias N] [--html ARQUIVO]\n";

// Days used when --dias is not given.
constexpr int DiasPadrao = 2;

int UsoErrado(const QString &Motivo = QString())
{
    QTextStream Erro(stderr);
    if (!Motivo.isEmpty())
        Erro << Motivo << Qt::endl;
    Erro << QString::fromUtf8(RelatorioUso);
    return TComandos::Uso;
}

void HtmlGravar(const QString &Arquivo, const QString &Pagina)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing page as it was.
    QSaveFile f(Arquivo);
    const QByteArray Bytes = Pagina.toUtf8();
    // A failed open, a short write or a failed commit all throw with the file's error text.
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !f.commit())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar o relatório em %1: %2")
                            .arg(QDir::toNativeSeparators(Arquivo), f.errorString()));
}

} // namespace

int RelatorioComando(const QStringList &Argumentos)
{
    QString Raiz, Html, Dias;
    for (int I = 0; I < Argumentos.size(); ++I) {
        const QString &Argumento = Argumentos.at(I);
        // Valor tells whether an option has an argument after it. A second use of an option, or
        // one with no value, gives usage.
        const bool Valor = I + 1 < Argumentos.size();
        if (Argumento == QLatin1String("--pasta") && Valor && Raiz.isEmpty())
            Raiz = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--dias") && Valor && Dias.isEmpty())
            Dias = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--html") && Valor && Html.isEmpty())
            Html = Argumentos.at(++I);
        else
            return UsoErrado();
    }
    if (Raiz.isEmpty())
        return UsoErrado();
    int Limite = DiasPadrao;
    if (!Dias.isEmpty()) {
        bool Ok = false;
        Limite = Dias.toInt(&Ok);
        // "--dias 0", "--dias 4000" and "--dias abc" are all refused; 1 to 3650 is accepted.
        if (!Ok || Limite < 1 || Limite > 3650)
            return UsoErrado(
                QStringLiteral("--dias %1: informe um número de dias de 1 a 3650.").arg(Dias));
    }
    if (!QFileInfo(Raiz).isDir())
        return UsoErrado(
            QStringLiteral("A pasta %1 não existe.").arg(QDir::toNativeSeparators(Raiz)));

    try {
        // A single Agora is used for reading and for both outputs, so they agree on the same
        // moment.
        const QDateTime Agora = QDateTime::currentDateTime();
        const QList<TRelatorioLinha> Linhas = TRelatorio::Ler(Raiz, Limite, Agora);
        QTextStream(stdout) << TRelatorio::Texto(Linhas, Agora);
        if (!Html.isEmpty())
            HtmlGravar(Html, TRelatorio::Html(Linhas, Raiz, Limite, Agora));
        // Flagged rows exit Falha even though the report was printed in full.
        const bool Marcado = std::any_of(Linhas.begin(), Linhas.end(),
                                         [](const TRelatorioLinha &L) { return L.Marcado(); });
        return Marcado ? TComandos::Falha : TComandos::Sucesso;
    } catch (const EOrvaErro &Falha) {
        QTextStream(stderr) << QStringLiteral("O relatório falhou: %1").arg(Falha.Mensagem())
                            << Qt::endl;
        return TComandos::Falha;
    }
}
