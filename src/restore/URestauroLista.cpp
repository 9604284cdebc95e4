#include "URestauro.h"

#include "UHistorico.h"
#include "URetencao.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// The backups on the server, their names, and which of them this computer proved.

std::optional<TBackupNuvem> TRestauro::NomeLer(const QString &Nome)
{
    const std::optional<TNomeBackup> Partes = TNomeBackup::Ler(Nome);
    if (!Partes)
        return std::nullopt;
    TBackupNuvem Backup;
    Backup.Nome = Nome;
    Backup.Empresa = Partes->Empresa;
    Backup.Momento = Partes->Momento;
    return Backup;
}

QList<TBackupNuvem> TRestauro::Listar(TBackup &Backup)
{
    int ExitCode = 0;
    qint64 ByteCount = 0;
    // "-n": numbers for owners, so every line has the same fields whatever the accounts.
    const QByteArray Saida =
        Backup.Cliente().Executar("LC_ALL=C ls -ln ./backup/", ExitCode, ByteCount);
    QList<TBackupNuvem> Lista;
    static const QRegularExpression Espacos(QStringLiteral("\\s+"));
    for (const QString &Linha : QString::fromUtf8(Saida).split(QLatin1Char('\n'))) {
        // "-rw-r----- 1 1001 1001 12345 Dec 13 05:00 backup_x_....7z": a plain file.
        const QStringList Campos = Linha.trimmed().split(Espacos, Qt::SkipEmptyParts);
        if (Campos.size() != 9 || !Campos.at(0).startsWith(QLatin1Char('-')))
            continue;
        std::optional<TBackupNuvem> Backup = NomeLer(Campos.at(8));
        if (!Backup)
            continue;
        Backup->Tamanho = Campos.at(4).toLongLong();
        Lista << *Backup;
    }
    std::sort(Lista.begin(), Lista.end(), [](const TBackupNuvem &A, const TBackupNuvem &B) {
        return A.Momento != B.Momento ? A.Momento > B.Momento : A.Nome < B.Nome;
    });
    return Lista;
}

namespace {

QSet<QString> ComprovadosLer()
{
    QSet<QString> Nomes;
    for (const TRegistroBackup &Registro : THistorico::Ler())
        if (Registro.Valido() && !Registro.Sha512.isEmpty())
            Nomes.insert(Registro.Arquivo);
    return Nomes;
}

} // namespace

bool TRestauro::Comprovado(const QString &Arquivo)
{
    return ComprovadosLer().contains(Arquivo);
}

std::optional<TBackupNuvem> TRestauro::ComprovadoMaisRecente(const QList<TBackupNuvem> &Lista,
                                                             const QString &Empresa)
{
    const QSet<QString> Nomes = ComprovadosLer();
    for (const TBackupNuvem &Item : Lista)
        if ((Empresa.isEmpty() || Item.Empresa == Empresa) && Nomes.contains(Item.Nome))
            return Item;
    return std::nullopt;
}

QString TRestauro::EmpresaNome(const QString &Empresa)
{
    const QString Dump = TBDUtils::DumpNomeMontar(Empresa, QDateTime::currentDateTime());
    // "backup_" + company + "_" + 19 characters of date + ".sql"
    return Dump.mid(7, Dump.size() - 7 - 1 - 19 - 4);
}

QString TRestauro::DestinoPadrao(const TBackupNuvem &Backup)
{
    // Letters lose their accents; anything else not allowed becomes "_".
    const QString Base = Backup.Empresa.normalized(QString::NormalizationForm_D);
    QString Empresa;
    for (const QChar C : Base) {
        if (C.isMark())
            continue;
        const bool Ascii = C.unicode() < 128 && (C.isLetterOrNumber() || C == QLatin1Char('_'));
        Empresa += Ascii ? C.toLower() : QLatin1Char('_');
    }
    const QString Data = Backup.Momento.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    const QString Prefixo = QStringLiteral("restaurado_");
    Empresa = Empresa.left(64 - Prefixo.size() - 1 - Data.size());
    return Empresa.isEmpty() ? Prefixo + Data : Prefixo + Empresa + QLatin1Char('_') + Data;
}

QString TRestauro::DestinoMotivo(const QString &Nome)
{
    static const QRegularExpression Forma(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (Nome.isEmpty())
        return QStringLiteral("Informe o nome do banco de dados a criar.");
    if (Nome.size() > 64)
        return QStringLiteral("O nome do banco de dados pode ter no máximo 64 caracteres.");
    if (!Forma.match(Nome).hasMatch())
        return QStringLiteral("Use no nome do banco de dados só letras sem acento, números e "
                              "\"_\".");
    return QString();
}
