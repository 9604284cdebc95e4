/*
 * Decides which of a company's archives on the server go after a proved send, and removes them
 * over SSH. Aplicar lists ./backup/ with Listar, lets Planejar choose what to keep by the daily,
 * weekly and monthly counts of the settings, and runs Apagar only when the plan holds no refusal
 * and the run is not a simulation. Planejar keeps everything when the listing disagrees with the
 * archive just sent; ".chave" companions and stale partial copies go together with what is
 * removed. Resumo turns the plan into the line shown to the person.
 */
#include "URetencao.h"

#include "UBackup.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "ULibSSH2.h"
#include "UNomeArquivo.h"
#include "UTexto.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

// The company is any run without blanks, even empty or holding underscores; the regex match and
// TNomeArquivo::Valido must both accept the name.
std::optional<TNomeBackup> TNomeBackup::Ler(const QString &Nome)
{
    static const QRegularExpression Forma(QStringLiteral(
        "^backup_([^\\s]*)_([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2})\\.7z$"));
    const QRegularExpressionMatch Partes = Forma.match(Nome);
    if (!Partes.hasMatch() || !TNomeArquivo::Valido(Nome))
        return std::nullopt;
    // By its digits: the report reads a hundred thousand names, and a parse by format string
    // costs many times more.
    const QStringView Data = Partes.capturedView(2);
    // Offsets into "YYYY-MM-DD_HH-MM-SS": year at 0, month at 5, day at 8, hour at 11, minute at
    // 14, second at 17.
    const auto Numero = [&](int Inicio, int Tamanho) { return Data.mid(Inicio, Tamanho).toInt(); };
    const QDate Dia(Numero(0, 4), Numero(5, 2), Numero(8, 2));
    const QTime Hora(Numero(11, 2), Numero(14, 2), Numero(17, 2));
    // Digits that match the pattern but no real date or time, such as day 30 of February or hour
    // 25, make the name no backup name.
    if (!Dia.isValid() || !Hora.isValid())
        return std::nullopt;
    return TNomeBackup{Partes.captured(1), QDateTime(Dia, Hora)};
}

// Each count is read between 0 and 1000, with the field's initial value as the default.
TRetencaoPolitica TRetencaoPolitica::Ler()
{
    const QString Unidade = QStringLiteral("backups");
    TRetencaoPolitica Politica;
    Politica.Diarios =
        TConfiguracao::Inteiro(QStringLiteral("ManterDiarios"), 0, 1000, Politica.Diarios, Unidade);
    Politica.Semanais = TConfiguracao::Inteiro(QStringLiteral("ManterSemanais"), 0, 1000,
                                               Politica.Semanais, Unidade);
    Politica.Mensais =
        TConfiguracao::Inteiro(QStringLiteral("ManterMensais"), 0, 1000, Politica.Mensais, Unidade);
    return Politica;
}

namespace {

// One archive of the sent archive's company: its name and the moment its name holds.
struct TCandidato
{
    QString Nome;
    QDateTime Momento;
};

// Newest first; Marcar keeps the newest of each of the first Quantos periods Periodo tells.
void Marcar(const QList<TCandidato> &Lista, int Quantos,
            const std::function<qint64(const QDate &)> &Periodo, QSet<QString> &Mantidos)
{
    // Vistos holds period keys; since the list is newest first, the first archive of each period
    // is its newest, and the loop ends once Quantos periods are seen, so a count of 0 keeps
    // nothing.
    QSet<qint64> Vistos;
    for (const TCandidato &Item : Lista) {
        if (Vistos.size() >= Quantos)
            return;
        const qint64 Chave = Periodo(Item.Momento.date());
        if (Vistos.contains(Chave))
            continue;
        Vistos.insert(Chave);
        Mantidos.insert(Item.Nome);
    }
}

// The key is the ISO week's own year times 100 plus the week, so the first days of January that
// fall in the last week of the year before share that week's key.
qint64 SemanaIso(const QDate &Data)
{
    int Ano = 0;
    const int Semana = Data.weekNumber(&Ano);
    return qint64(Ano) * 100 + Semana;
}

// Why nothing may go, from how Enviado stands among the company's archives; empty when fine.
QString RecusaMotivo(const QList<TCandidato> &Lista, const QString &Enviado,
                     const QDateTime &Momento, const QDateTime &Agora)
{
    // The checks go in order: the sent archive must be listed, must be the newest of its company,
    // and its date may lie at most one day past Agora.
    const auto Achado = std::find_if(Lista.begin(), Lista.end(),
                                     [&](const TCandidato &Item) { return Item.Nome == Enviado; });
    if (Achado == Lista.end())
        return QStringLiteral("o backup recém-comprovado %1 não aparece na pasta backup do "
                              "servidor")
            .arg(Enviado);
    if (Lista.first().Nome != Enviado)
        return QStringLiteral("o backup mais recente no servidor (%1) não é o recém-comprovado "
                              "(%2): o relógio deste computador ou a lista do servidor parece "
                              "errado")
            .arg(Lista.first().Nome, Enviado);
    if (Momento > Agora.addDays(1))
        return QStringLiteral("o backup %1 tem data futura: o relógio deste computador parece "
                              "errado")
            .arg(Enviado);
    return QString();
}

// The archive a partial copy was of: ".x.7z.orv-parcial" and ".x.7z.chave.orv-parcial" are of
// x.7z; nothing for any other name.
std::optional<TNomeBackup> ParcialDe(const QString &Nome)
{
    // The leading dot and the partial suffix are stripped, then a companion suffix, so a partial
    // ".chave" maps to the same archive as the archive's partial.
    const QLatin1String Sufixo(TBackup::ParcialSufixo);
    if (!Nome.startsWith(QLatin1Char('.')) || !Nome.endsWith(Sufixo))
        return std::nullopt;
    QString Arquivo = Nome.mid(1, Nome.size() - 1 - Sufixo.size());
    for (const QString &Companheiro : TRetencao::Companheiros())
        if (Arquivo.endsWith(Companheiro))
            Arquivo.chop(Companheiro.size());
    return TNomeBackup::Ler(Arquivo);
}

} // namespace

namespace TRetencao {

const QStringList &Companheiros()
{
    static const QStringList Sufixos{QStringLiteral(".chave")};
    return Sufixos;
}

TRetencaoPlano Planejar(const QList<TArquivoServidor> &Lista, const QString &Enviado,
                        const TRetencaoPolitica &Politica, const QDateTime &Agora)
{
    TRetencaoPlano Plano;
    const std::optional<TNomeBackup> Proprio = TNomeBackup::Ler(Enviado);
    if (!Proprio) {
        Plano.Recusa = QStringLiteral("%1 não é um nome de backup").arg(Enviado);
        return Plano;
    }
    QList<TCandidato> Empresa;
    // Every listed name, of any company and companions included, so companion sizes can be looked
    // up by name.
    QHash<QString, qint64> Tamanhos;
    for (const TArquivoServidor &Arquivo : Lista) {
        Tamanhos.insert(Arquivo.Nome, Arquivo.Tamanho);
        const std::optional<TNomeBackup> Nome = TNomeBackup::Ler(Arquivo.Nome);
        if (Nome && Nome->Empresa == Proprio->Empresa)
            Empresa << TCandidato{Arquivo.Nome, Nome->Momento};
    }
    std::sort(Empresa.begin(), Empresa.end(), [](const TCandidato &A, const TCandidato &B) {
        return A.Momento != B.Momento ? A.Momento > B.Momento : A.Nome > B.Nome;
    });
    // Worked out even when everything is kept, since the partial copies below are removed only
    // when it is empty.
    const QString Recusa = RecusaMotivo(Empresa, Enviado, Proprio->Momento, Agora);
    // Keeping everything needs no judgement of the listing.
    if (!Politica.TudoManter())
        Plano.Recusa = Recusa;
    // The sent archive is kept even when every count is 0.
    QSet<QString> Mantidos{Enviado};
    if (!Plano.Recusa.isEmpty() || Politica.TudoManter()) {
        for (const TCandidato &Item : Empresa)
            Mantidos.insert(Item.Nome);
    } else {
        // The three passes are independent: an archive any pass marks is kept, so with 7 daily and
        // 4 weekly the newest of the last 7 distinct days and of the last 4 distinct weeks stay,
        // overlapping where they coincide.
        Marcar(
            Empresa, Politica.Diarios, [](const QDate &D) { return D.toJulianDay(); }, Mantidos);
        Marcar(Empresa, Politica.Semanais, SemanaIso, Mantidos);
        Marcar(
            Empresa, Politica.Mensais,
            [](const QDate &D) { return qint64(D.year()) * 100 + D.month(); }, Mantidos);
    }
    // Companions are appended after every archive, so Apagar lists all archives before their
    // ".chave" files.
    QStringList Companheiras;
    for (const TCandidato &Item : Empresa) {
        if (Mantidos.contains(Item.Nome)) {
            Plano.Manter << Item.Nome;
            continue;
        }
        Plano.Apagar << Item.Nome;
        ++Plano.Removidos;
        Plano.Liberado += Tamanhos.value(Item.Nome);
        // A companion is removed and counted only when the listing shows it.
        for (const QString &Sufixo : Companheiros())
            if (Tamanhos.contains(Item.Nome + Sufixo)) {
                Companheiras << Item.Nome + Sufixo;
                Plano.Liberado += Tamanhos.value(Item.Nome + Sufixo);
            }
    }
    Plano.Apagar << Companheiras;
    // A send cut and never resumed leaves its part; a run of the last day may still go on from
    // one, so only older ones go, and only when the listing looks right.
    if (Recusa.isEmpty())
        for (const TArquivoServidor &Arquivo : Lista) {
            // Only a partial of the same company whose name's moment is more than a day older than
            // the sent archive's goes.
            const std::optional<TNomeBackup> De = ParcialDe(Arquivo.Nome);
            if (De && De->Empresa == Proprio->Empresa &&
                De->Momento < Proprio->Momento.addDays(-1)) {
                Plano.Apagar << Arquivo.Nome;
                Plano.Liberado += Arquivo.Tamanho;
            }
        }
    return Plano;
}

// Each entry is its size and bare name, ended by a NUL; the empty piece after the last NUL has no
// space and is skipped.
QList<TArquivoServidor> Listar(TLibSSH2 &Cliente)
{
    int ExitCode = 0;
    qint64 ByteCount = 0;
    // NUL after each name: a name may hold a line break, never a NUL.
    const QByteArray Saida = Cliente.Executar(
        "LC_ALL=C find ./backup/ -mindepth 1 -maxdepth 1 -type f -printf '%s %f\\0'", ExitCode,
        ByteCount);
    if (ExitCode != 0)
        throw EOrvaErro(QStringLiteral("Não foi possível listar a pasta backup do servidor "
                                       "(código %1).")
                            .arg(ExitCode));
    QList<TArquivoServidor> Lista;
    for (const QByteArray &Linha : Saida.split('\0')) {
        const int Espaco = Linha.indexOf(' ');
        // No space, or a space first with no size before it, is no entry.
        if (Espaco <= 0)
            continue;
        bool Ok = false;
        const qint64 Tamanho = Linha.left(Espaco).toLongLong(&Ok);
        const QByteArray Bruto = Linha.mid(Espaco + 1);
        // A name is kept only when decoding and encoding give back the same bytes, so the later
        // removal names the very file listed.
        const QString Nome = QString::fromUtf8(Bruto);
        // A name that is not UTF-8 would come back as another name.
        if (Ok && Tamanho >= 0 && !Nome.isEmpty() && Nome.toUtf8() == Bruto)
            Lista << TArquivoServidor{Nome, Tamanho};
    }
    return Lista;
}

// Names go in batches of 100 per "rm" command, each quoted by ShellAspas under "./backup/", with
// "--" so no name is read as an option. The first failing batch raises, and the batches before it
// are already removed; an empty plan runs no command.
void Apagar(TLibSSH2 &Cliente, const TRetencaoPlano &Plano)
{
    constexpr int Lote = 100;
    for (int Inicio = 0; Inicio < Plano.Apagar.size(); Inicio += Lote) {
        QString Comando = QStringLiteral("rm -f --");
        for (const QString &Nome : Plano.Apagar.mid(Inicio, Lote))
            Comando += QLatin1Char(' ') + TLibSSH2::ShellAspas(QStringLiteral("./backup/") + Nome);
        int ExitCode = 0;
        qint64 ByteCount = 0;
        Cliente.Executar(Comando.toUtf8(), ExitCode, ByteCount);
        if (ExitCode != 0)
            throw EOrvaErro(QStringLiteral("Não foi possível apagar os backups antigos do "
                                           "servidor (código %1).")
                                .arg(ExitCode));
    }
}

// A simulation still lists and plans, so its Resumo tells what would go.
TRetencaoPlano Aplicar(TLibSSH2 &Cliente, const QString &Enviado, bool Simular)
{
    const TRetencaoPolitica Politica = TRetencaoPolitica::Ler();
    const TRetencaoPlano Plano =
        Planejar(Listar(Cliente), Enviado, Politica, QDateTime::currentDateTime());
    if (!Simular && Plano.Recusa.isEmpty())
        Apagar(Cliente, Plano);
    return Plano;
}

// A refusal is said first; otherwise the count of removed archives, in singular or plural, with
// the space freed including companions and partial copies.
QString Resumo(const TRetencaoPlano &Plano)
{
    if (!Plano.Recusa.isEmpty())
        return QStringLiteral("Aviso: nenhum backup antigo foi apagado do servidor, porque %1.")
            .arg(Plano.Recusa);
    if (Plano.Removidos == 0)
        return QStringLiteral("Nenhum backup antigo a remover do servidor (%1 mantidos).")
            .arg(Plano.Manter.size());
    const QString Removidos =
        Plano.Removidos == 1 ? QStringLiteral("1 backup antigo removido")
                             : QStringLiteral("%1 backups antigos removidos").arg(Plano.Removidos);
    return QStringLiteral("%1 do servidor, %2 liberados (%3 mantidos).")
        .arg(Removidos, TTexto::Tamanho(Plano.Liberado))
        .arg(Plano.Manter.size());
}

} // namespace TRetencao
