/*
 * Lists the backup archives on the backup server, picks which server of a list to fetch one from,
 * and tells which archives this computer's history proved. Listar reads "ls -ln" of "./backup/"
 * and keeps only the names NomeLer accepts. ListarServidores and ServidorEntrar try each server of
 * the record's list in order, collecting failures, and raise only when none serves. ServidorEntrar
 * reads fOrigem, which OrigemDefinir sets. The file also builds and checks names for the target
 * database.
 */
#include "URestauro.h"

#include "UEstado.h"
#include "UHistorico.h"
#include "URetencao.h"
#include "UServidores.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// The backups on the server, their names, and which of them this computer proved.

std::optional<TBackupNuvem> TRestauro::NomeLer(const QString &Nome)
{
    // TNomeBackup::Ler decides which names count; Tamanho and Servidor are left for the caller to
    // fill.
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
        // Nine fields and a leading "-" keep only regular files; the "total" line, folders, links
        // and any name with a space in it are left out.
        if (Campos.size() != 9 || !Campos.at(0).startsWith(QLatin1Char('-')))
            continue;
        std::optional<TBackupNuvem> Backup = NomeLer(Campos.at(8));
        if (!Backup)
            continue;
        // toLongLong gives 0 for a field that is not a number.
        Backup->Tamanho = Campos.at(4).toLongLong();
        Lista << *Backup;
    }
    std::sort(Lista.begin(), Lista.end(), [](const TBackupNuvem &A, const TBackupNuvem &B) {
        // Newest first; equal moments fall back to name order, so the order is the same on every
        // run.
        return A.Momento != B.Momento ? A.Momento > B.Momento : A.Nome < B.Nome;
    });
    return Lista;
}

QList<TBackupNuvem> TRestauro::ListarServidores(TBackup &Backup, const TBackupUsuario &Servidor,
                                                QStringList &Avisos)
{
    const QList<TServidorAlvo> Alvos = TBackup::Servidores(Servidor);
    // With a single server, its login or listing error reaches the caller unchanged.
    if (Alvos.size() == 1) {
        Backup.Login(Servidor);
        return Listar(Backup);
    }
    QList<TBackupNuvem> Lista;
    QSet<QString> Nomes;
    QList<TServidorFalha> Falhas;
    for (const TServidorAlvo &Alvo : Alvos) {
        try {
            Backup.Login(Servidor, Alvo);
            for (TBackupNuvem Item : Listar(Backup)) {
                // Servers are walked in list order, so a name found on two servers stays with the
                // first one.
                if (Nomes.contains(Item.Nome))
                    continue;
                Nomes.insert(Item.Nome);
                Item.Servidor = Alvo.Nome;
                Lista << Item;
            }
        } catch (const EOrvaErro &Erro) {
            // A stop raises here instead of being counted as a server failure.
            TEstado::CancelamentoVerificar();
            Falhas << TServidores::Falha(Alvo.Nome, Erro);
        }
    }
    // Raises only when every server failed; otherwise each failure becomes a warning.
    if (Falhas.size() == Alvos.size())
        throw TServidores::FalhasErro(Falhas);
    for (const TServidorFalha &Falha : std::as_const(Falhas))
        Avisos << (Falha.Recusado()
                       ? QStringLiteral("ATENÇÃO: o servidor %1 foi RECUSADO POR SEGURANÇA e os "
                                        "backups dele não estão na lista: %2")
                       : QStringLiteral("O servidor %1 não pôde ser consultado e os backups "
                                        "dele não estão na lista: %2"))
                      .arg(Falha.Servidor, Falha.Mensagem);
    // Each server's part came sorted on its own, so the merged list is sorted again.
    std::sort(Lista.begin(), Lista.end(), [](const TBackupNuvem &A, const TBackupNuvem &B) {
        return A.Momento != B.Momento ? A.Momento > B.Momento : A.Nome < B.Nome;
    });
    return Lista;
}

void TRestauro::ServidorEntrar(TBackup &Backup, const TBackupUsuario &Servidor,
                               const QString &Arquivo)
{
    QList<TServidorAlvo> Alvos = TBackup::Servidores(Servidor);
    if (Alvos.size() == 1)
        return Backup.Login(Servidor);
    // The server the list showed it on; the others, in order, when that one is no longer listed.
    const auto Origem = std::find_if(Alvos.cbegin(), Alvos.cend(), [this](const TServidorAlvo &a) {
        // A case-insensitive match narrows the attempt to that one server; when none matches,
        // every server is tried in order.
        return a.Nome.compare(fOrigem, Qt::CaseInsensitive) == 0;
    });
    if (Origem != Alvos.cend())
        Alvos = {*Origem};
    QList<TServidorFalha> Falhas;
    for (const TServidorAlvo &Alvo : std::as_const(Alvos)) {
        try {
            Backup.Login(Servidor, Alvo);
            // A login alone does not show the archive is there; a server without it is recorded as
            // BackupInvalido, and the next server is tried.
            if (Backup.Existe(QStringLiteral("./backup/") + Arquivo))
                return;
            Falhas << TServidorFalha{
                Alvo.Nome, QStringLiteral("o backup %1 não está nesse servidor.").arg(Arquivo),
                TCausa::BackupInvalido};
        } catch (const EOrvaErro &Erro) {
            TEstado::CancelamentoVerificar();
            Falhas << TServidores::Falha(Alvo.Nome, Erro);
        }
    }
    // Reached only when no server both logged in and held the archive.
    throw TServidores::FalhasErro(Falhas);
}

namespace {

QSet<QString> ComprovadosLer()
{
    QSet<QString> Nomes;
    // Records that are not valid, or that have no Sha512, do not count as proved.
    for (const TRegistroBackup &Registro : THistorico::Ler())
        if (Registro.Valido() && !Registro.Sha512.isEmpty())
            Nomes.insert(Registro.Arquivo);
    return Nomes;
}

} // namespace

bool TRestauro::Comprovado(const QString &Arquivo)
{
    // The history is read again on every call.
    return ComprovadosLer().contains(Arquivo);
}

std::optional<TBackupNuvem> TRestauro::ComprovadoMaisRecente(const QList<TBackupNuvem> &Lista,
                                                             const QString &Empresa)
{
    const QSet<QString> Nomes = ComprovadosLer();
    // Lista is expected newest first, so the first match is the newest proved backup.
    for (const TBackupNuvem &Item : Lista)
        if ((Empresa.isEmpty() || Item.Empresa == Empresa) && Nomes.contains(Item.Nome))
            return Item;
    return std::nullopt;
}

QString TRestauro::EmpresaNome(const QString &Empresa)
{
    // For the company "abc", the dump name has 7+3+1+19+4 = 34 characters, and mid(7, 3) gives
    // back "abc".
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
        // NFD splits an accented letter into its base letter and a mark; skipping the mark turns
        // "é" into "e".
        if (C.isMark())
            continue;
        // For example, "Açaí & Cia" becomes "acai___cia": the letters are lowercased, and the
        // spaces and "&" become "_".
        const bool Ascii = C.unicode() < 128 && (C.isLetterOrNumber() || C == QLatin1Char('_'));
        Empresa += Ascii ? C.toLower() : QLatin1Char('_');
    }
    const QString Data = Backup.Momento.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    const QString Prefixo = QStringLiteral("restaurado_");
    // The date has 19 characters and the prefix 11, so the company part keeps at most 64−11−1−19 =
    // 33, and the name is at most 64.
    Empresa = Empresa.left(64 - Prefixo.size() - 1 - Data.size());
    // With no company part, the name is left without a doubled "_".
    return Empresa.isEmpty() ? Prefixo + Data : Prefixo + Empresa + QLatin1Char('_') + Data;
}

QString TRestauro::DestinoMotivo(const QString &Nome)
{
    static const QRegularExpression Forma(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (Nome.isEmpty())
        return QStringLiteral("Informe o nome do banco de dados a criar.");
    // The length is checked before the pattern, so a name that is too long gets the length
    // message.
    if (Nome.size() > 64)
        return QStringLiteral("O nome do banco de dados pode ter no máximo 64 caracteres.");
    if (!Forma.match(Nome).hasMatch())
        return QStringLiteral("Use no nome do banco de dados só letras sem acento, números e "
                              "\"_\".");
    return QString();
}
