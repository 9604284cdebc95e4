#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One company of one customer's account on the backup server, as its "backup/" folder shows.
struct TRelatorioLinha
{
    QString Conta;     // the account's folder under the root
    QString Empresa;   // the company part of the names; empty: no backup at all
    QString Ultimo;    // the newest archive by the date in its name
    QDateTime Chegada; // when the newest reached the server (its modification time)
    qint64 UltimoTamanho = 0;
    qint64 AnteriorTamanho = -1; // the archive before it; -1: none
    int Quantidade = 0;
    qint64 Total = 0;
    bool Atrasado = false; // the newest is older than the limit, or there is none
    bool Encolheu = false; // the newest is much smaller than the one before

    bool Marcado() const { return Atrasado || Encolheu; }
    // Percent change of the newest against the one before; 0 without one before.
    int Variacao() const;
};

// The maker's view of every customer's backups: names and sizes only, nothing is opened.
namespace TRelatorio {
// The newest archive is flagged when it is less than this percentage of the one before it.
constexpr int EncolhimentoLimite = 50;

// One row per company of every "<Raiz>/<conta>/backup/" folder (an account whose folder has
// no archive gets one row with no company); flagged rows first, then by account and company.
// Links (accounts, backup folders, archives) are not followed. Raises EOrvaErro when Raiz is
// not a readable folder.
QList<TRelatorioLinha> Ler(const QString &Raiz, int Dias, const QDateTime &Agora);
// A table for a terminal; names with control characters are shown with "?" in their place.
QString Texto(const QList<TRelatorioLinha> &Linhas, const QDateTime &Agora);
// One self-contained HTML page (no scripts, no outside files); every name escaped.
QString Html(const QList<TRelatorioLinha> &Linhas, const QString &Raiz, int Dias,
             const QDateTime &Agora);
} // namespace TRelatorio
