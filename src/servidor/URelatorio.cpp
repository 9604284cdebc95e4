/*
 * Builds the maker's report of customer backups from names, sizes and modification times alone,
 * with no archive opened. Ler walks each account's "backup" folder, groups the archive names by
 * company through TNomeBackup::Ler, and turns each group into one row holding its newest archive,
 * count, total size and flags. Texto and Html render the same rows through Celulas, so the
 * terminal table and the page share the column order of Titulos, and every name shown passes
 * through Visivel first.
 */
#include "URelatorio.h"

#include "UErro.h"
#include "URetencao.h"
#include "UTexto.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>

// Integer division truncates toward zero: 40 after 100 gives (40 - 100) * 100 / 100 = -60, and 149
// after 100 gives +49. A previous size of 0 or -1 (none) gives 0, so there is never a division by
// zero.
int TRelatorioLinha::Variacao() const
{
    if (AnteriorTamanho <= 0)
        return 0;
    return int((UltimoTamanho - AnteriorTamanho) * 100 / AnteriorTamanho);
}

namespace {

// One archive of a company while its folder is read: its name, the moment its name holds, and the
// file's info taken from the listing.
struct TItem
{
    QString Nome;
    QDateTime Momento;
    QFileInfo Info; // its stat already made; a time is converted for the newest only
};

// The rows of one account's backup folder.
QList<TRelatorioLinha> ContaLer(const QString &Conta, const QString &Pasta, int Dias,
                                const QDateTime &Agora)
{
    // Archives grouped by the company part of their names; a name TNomeBackup::Ler rejects belongs
    // to no company and is left out.
    QHash<QString, QList<TItem>> Empresas;
    // Hidden names (copies still travelling) and links are left out; one stat per file.
    const QFileInfoList Arquivos =
        QDir(Pasta).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &Arquivo : Arquivos) {
        const std::optional<TNomeBackup> Nome = TNomeBackup::Ler(Arquivo.fileName());
        if (Nome)
            Empresas[Nome->Empresa] << TItem{Arquivo.fileName(), Nome->Momento, Arquivo};
    }
    QList<TRelatorioLinha> Linhas;
    // A folder holding no archive name at all gives one row with an empty Empresa, flagged
    // Atrasado, which Situacao shows as "sem backup".
    if (Empresas.isEmpty()) {
        TRelatorioLinha Linha;
        Linha.Conta = Conta;
        Linha.Atrasado = true;
        return {Linha};
    }
    // Dias days before Agora: with Dias 3 and Agora at noon on the 10th, the limit is noon on the
    // 7th.
    const QDateTime Limite = Agora.addDays(-Dias);
    for (auto It = Empresas.begin(); It != Empresas.end(); ++It) {
        QList<TItem> &Itens = It.value();
        // Newest by the moment in the name first; equal moments fall back to name order,
        // descending, so the result does not depend on the unsorted listing.
        std::sort(Itens.begin(), Itens.end(), [](const TItem &A, const TItem &B) {
            return A.Momento != B.Momento ? A.Momento > B.Momento : A.Nome > B.Nome;
        });
        TRelatorioLinha Linha;
        Linha.Conta = Conta;
        Linha.Empresa = It.key();
        // The first item is the newest by its name, while Chegada is that file's modification time
        // on the server.
        Linha.Ultimo = Itens.first().Nome;
        Linha.Chegada = Itens.first().Info.lastModified();
        Linha.UltimoTamanho = Itens.first().Info.size();
        // -1 when the company has a single archive, the header's "none".
        Linha.AnteriorTamanho = Itens.size() > 1 ? Itens.at(1).Info.size() : -1;
        Linha.Quantidade = int(Itens.size());
        for (const TItem &Item : Itens)
            Linha.Total += Item.Info.size();
        // The server's clock says when it arrived: a customer's clock cannot make it look new.
        Linha.Atrasado = Linha.Chegada < Limite;
        // Compared without division: with a limit of 50, 40 after 100 gives 4000 < 5000 and is
        // flagged, while 60 after 100 gives 6000 and is not. It needs a previous size above 0.
        Linha.Encolheu =
            Linha.AnteriorTamanho > 0 &&
            Linha.UltimoTamanho * 100 < Linha.AnteriorTamanho * TRelatorio::EncolhimentoLimite;
        Linhas << Linha;
    }
    return Linhas;
}

// Names come from customers' folders: no control character reaches a terminal or a page.
QString Visivel(QString Texto)
{
    // Each such character is replaced by one "?", so the text keeps its length and column widths
    // stay as counted.
    for (QChar &C : Texto)
        if (C.category() == QChar::Other_Control || C.category() == QChar::Other_Format ||
            C == QChar::LineSeparator || C == QChar::ParagraphSeparator)
            C = QLatin1Char('?');
    return Texto;
}

// Under an hour in minutes, clamped to 0 when the arrival lies ahead of Agora; under 48 hours in
// whole hours; then whole days, so 50 hours gives "2 dias".
QString Idade(const QDateTime &Chegada, const QDateTime &Agora)
{
    const qint64 Segundos = Chegada.secsTo(Agora);
    if (Segundos < 3600)
        return QStringLiteral("%1 min").arg(qMax<qint64>(0, Segundos / 60));
    if (Segundos < 48 * 3600)
        return QStringLiteral("%1 h").arg(Segundos / 3600);
    return QStringLiteral("%1 dias").arg(Segundos / 86400);
}

// The empty-company row says "sem backup"; otherwise the reasons are joined, and a drop from 100
// to 40 reads "encolheu 60%" because Variacao is negated.
QString Situacao(const TRelatorioLinha &Linha)
{
    if (Linha.Empresa.isEmpty())
        return QStringLiteral("sem backup");
    QStringList Motivos;
    if (Linha.Atrasado)
        Motivos << QStringLiteral("atrasado");
    if (Linha.Encolheu)
        Motivos << QStringLiteral("encolheu %1%").arg(-Linha.Variacao());
    return Motivos.isEmpty() ? QStringLiteral("ok") : Motivos.join(QStringLiteral(", "));
}

// The first, untitled column holds the "!!" flag; the order must match the cells Celulas returns.
const QStringList Titulos{QString(),
                          QStringLiteral("Conta"),
                          QStringLiteral("Empresa"),
                          QStringLiteral("Último backup"),
                          QStringLiteral("Idade"),
                          QStringLiteral("Backups"),
                          QStringLiteral("Total"),
                          QStringLiteral("Variação"),
                          QStringLiteral("Situação")};

// Nine cells in Titulos' order; a variation of 0 or more gets a "+", and a dash stands for any
// field a row without company or previous archive lacks.
QStringList Celulas(const TRelatorioLinha &Linha, const QDateTime &Agora)
{
    const bool Tem = !Linha.Empresa.isEmpty();
    const QString Variacao =
        Linha.AnteriorTamanho > 0
            ? (Linha.Variacao() >= 0 ? QStringLiteral("+%1%") : QStringLiteral("%1%"))
                  .arg(Linha.Variacao())
            : QStringLiteral("—");
    return {Linha.Marcado() ? QStringLiteral("!!") : QString(),
            Visivel(Linha.Conta),
            Tem ? Visivel(Linha.Empresa) : QStringLiteral("—"),
            Tem ? Visivel(Linha.Ultimo) : QStringLiteral("—"),
            Tem ? Idade(Linha.Chegada, Agora) : QStringLiteral("—"),
            QString::number(Linha.Quantidade),
            TTexto::Tamanho(Linha.Total),
            Tem ? Variacao : QStringLiteral("—"),
            Situacao(Linha)};
}

// The number of flagged rows, used in both footers.
int Marcados(const QList<TRelatorioLinha> &Linhas)
{
    return int(std::count_if(Linhas.begin(), Linhas.end(),
                             [](const TRelatorioLinha &L) { return L.Marcado(); }));
}

} // namespace

namespace TRelatorio {

// The root must also be executable (searchable), or its entries could not be listed; accounts are
// read in name order and links are skipped.
QList<TRelatorioLinha> Ler(const QString &Raiz, int Dias, const QDateTime &Agora)
{
    const QFileInfo Info(Raiz);
    if (!Info.isDir() || !Info.isReadable() || !Info.isExecutable())
        throw EOrvaErro(QStringLiteral("A pasta %1 não existe ou não pode ser lida.")
                            .arg(QDir::toNativeSeparators(Raiz)));
    QList<TRelatorioLinha> Linhas;
    const QFileInfoList Contas =
        QDir(Raiz).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &Conta : Contas) {
        // An account without a "backup" folder gives no row at all, unlike one whose folder has no
        // archive.
        const QFileInfo Pasta(Conta.absoluteFilePath() + QStringLiteral("/backup"));
        if (Pasta.isDir() && !Pasta.isSymLink())
            Linhas << ContaLer(Conta.fileName(), Pasta.absoluteFilePath(), Dias, Agora);
    }
    // Flagged rows first; among the same flag, by account then company.
    std::stable_sort(Linhas.begin(), Linhas.end(),
                     [](const TRelatorioLinha &A, const TRelatorioLinha &B) {
                         if (A.Marcado() != B.Marcado())
                             return A.Marcado();
                         return A.Conta != B.Conta ? A.Conta < B.Conta : A.Empresa < B.Empresa;
                     });
    return Linhas;
}

// The title row goes first, so TTexto::Colunas sizes each column over titles and cells alike.
QString Texto(const QList<TRelatorioLinha> &Linhas, const QDateTime &Agora)
{
    QList<QStringList> Tabela{Titulos};
    for (const TRelatorioLinha &Linha : Linhas)
        Tabela << Celulas(Linha, Agora);
    QString Saida = TTexto::Colunas(Tabela);
    Saida += QStringLiteral("%1 de %2 marcados (!!): sem backup, atrasados ou menores que %3% "
                            "do anterior.\n")
                 .arg(Marcados(Linhas))
                 .arg(Linhas.size())
                 .arg(EncolhimentoLimite);
    return Saida;
}

// Every title and cell is escaped, and the root goes through Visivel before escaping, as it is the
// one value not taken from the rows.
QString Html(const QList<TRelatorioLinha> &Linhas, const QString &Raiz, int Dias,
             const QDateTime &Agora)
{
    QString Pagina = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing but this page's own style may load or run, whatever a name holds.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n"
        "<title>Backups dos clientes</title>\n<style>\n"
        "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
        "table{border-collapse:collapse;font-size:14px}\n"
        "th,td{border:1px solid #ccc;padding:4px 8px;text-align:left;white-space:nowrap}\n"
        "th{background:#eee}\ntr.marcado td{background:#fdd;color:#900;font-weight:bold}\n"
        "td.numero{text-align:right}\n</style>\n</head>\n<body>\n");
    Pagina += QStringLiteral("<h1>Backups dos clientes</h1>\n<p>Pasta %1 — %2 — limite de %3 "
                             "dias — <strong>%4 de %5 marcados</strong> (sem backup, atrasados "
                             "ou menores que %6% do anterior)</p>\n")
                  .arg(Visivel(QDir::toNativeSeparators(Raiz)).toHtmlEscaped(),
                       Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
                  .arg(Dias)
                  .arg(Marcados(Linhas))
                  .arg(Linhas.size())
                  .arg(EncolhimentoLimite);
    Pagina += QStringLiteral("<table>\n<thead><tr>");
    for (const QString &Titulo : Titulos)
        Pagina += QStringLiteral("<th>%1</th>").arg(Titulo.toHtmlEscaped());
    Pagina += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const TRelatorioLinha &Linha : Linhas) {
        Pagina +=
            Linha.Marcado() ? QStringLiteral("<tr class=\"marcado\">") : QStringLiteral("<tr>");
        const QStringList Campos = Celulas(Linha, Agora);
        // Columns 4 to 7 (age, count, total and variation) are right-aligned.
        for (int i = 0; i < Campos.size(); ++i)
            Pagina += (i >= 4 && i <= 7 ? QStringLiteral("<td class=\"numero\">%1</td>")
                                        : QStringLiteral("<td>%1</td>"))
                          .arg(Campos.at(i).toHtmlEscaped());
        Pagina += QStringLiteral("</tr>\n");
    }
    Pagina += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return Pagina;
}

} // namespace TRelatorio
