#include "UHistorico.h"

#include "UErro.h"
#include "UTexto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QStringList>

#include <climits>

namespace {

// Local time with its offset, so a line reads the same on any machine.
QString Momento(const QDateTime &Data)
{
    if (!Data.isValid())
        return QString();
    return Data.toOffsetFromUtc(Data.offsetFromUtc()).toString(Qt::ISODate);
}

QString DataTexto(const QDateTime &Data)
{
    return Data.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void PastaCriar()
{
    if (!QDir().mkpath(THistorico::Pasta()))
        throw EOrvaErro(QStringLiteral("Não foi possível criar a pasta %1")
                            .arg(QDir::toNativeSeparators(THistorico::Pasta())));
}

constexpr QFileDevice::Permissions Privado = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Made readable by the user alone; one found wider (from an older version, a copy) is narrowed.
void Privatizar(const QString &Nome)
{
    constexpr QFileDevice::Permissions Outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::permissions(Nome) & Outros)
        QFile::setPermissions(Nome, Privado);
}

bool AbrirAcrescentar(QFile &f)
{
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, Privado))
        return false;
    Privatizar(f.fileName());
    return true;
}

// Whether the file ends in the middle of a line (a run that died while writing it).
bool LinhaPelaMetade(const QString &Nome)
{
    QFile f(Nome);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0 || !f.seek(f.size() - 1))
        return false;
    char Ultimo = '\n';
    return f.getChar(&Ultimo) && Ultimo != '\n';
}

} // namespace

QByteArray TRegistroBackup::Json() const
{
    QJsonObject Objeto;
    Objeto.insert(QStringLiteral("inicio"), Momento(Inicio));
    Objeto.insert(QStringLiteral("fim"), Momento(Fim));
    Objeto.insert(QStringLiteral("banco"), Banco);
    Objeto.insert(QStringLiteral("arquivo"), Arquivo);
    // As a whole number: a double loses sizes above 2^53.
    Objeto.insert(QStringLiteral("tamanho"), QJsonValue(Tamanho));
    Objeto.insert(QStringLiteral("sha512"), Sha512);
    Objeto.insert(QStringLiteral("resultado"), Resultado);
    Objeto.insert(QStringLiteral("mensagem"), Mensagem);
    if (Tentativa > 0)
        Objeto.insert(QStringLiteral("tentativa"), Tentativa);
    if (!Servidor.isEmpty())
        Objeto.insert(QStringLiteral("servidor"), Servidor);
    if (Removidos >= 0) {
        Objeto.insert(QStringLiteral("removidos"), Removidos);
        Objeto.insert(QStringLiteral("liberado"), QJsonValue(Liberado));
    }
    return QJsonDocument(Objeto).toJson(QJsonDocument::Compact);
}

std::optional<TRegistroBackup> TRegistroBackup::Ler(const QByteArray &Linha)
{
    const QJsonDocument Documento = QJsonDocument::fromJson(Linha);
    if (!Documento.isObject())
        return std::nullopt;
    const QJsonObject o = Documento.object();
    TRegistroBackup r;
    r.Inicio = QDateTime::fromString(o.value(QStringLiteral("inicio")).toString(), Qt::ISODate);
    r.Fim = QDateTime::fromString(o.value(QStringLiteral("fim")).toString(), Qt::ISODate);
    r.Banco = o.value(QStringLiteral("banco")).toString();
    r.Arquivo = o.value(QStringLiteral("arquivo")).toString();
    const QJsonValue Tamanho = o.value(QStringLiteral("tamanho"));
    if (!Tamanho.isUndefined()) {
        // A size that is not a whole number from 0 to INT64_MAX (1e300, 1.5, -1, "12") makes the
        // line no record: converting it would be undefined or wrong.
        r.Tamanho = Tamanho.isDouble() ? Tamanho.toInteger(-1) : -1;
        if (r.Tamanho < 0)
            return std::nullopt;
    }
    r.Sha512 = o.value(QStringLiteral("sha512")).toString();
    r.Resultado = o.value(QStringLiteral("resultado")).toString();
    r.Mensagem = o.value(QStringLiteral("mensagem")).toString();
    r.Tentativa = qBound(0, o.value(QStringLiteral("tentativa")).toInt(0), 1000);
    r.Servidor = o.value(QStringLiteral("servidor")).toString();
    const QJsonValue Removidos = o.value(QStringLiteral("removidos"));
    if (Removidos.isDouble() && Removidos.toInteger(-1) >= 0) {
        r.Removidos = int(qMin<qint64>(Removidos.toInteger(), INT_MAX));
        r.Liberado = qMax<qint64>(0, o.value(QStringLiteral("liberado")).toInteger(0));
    }
    if (!r.Fim.isValid() || r.Resultado.isEmpty())
        return std::nullopt;
    return r;
}

namespace THistorico {

QString Pasta()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString Arquivo()
{
    return Pasta() + QStringLiteral("/historico.jsonl");
}

void Registrar(const TRegistroBackup &Registro)
{
    PastaCriar();
    QFile f(Arquivo());
    // One write of a whole line: runs of other databases may append at the same time. After a
    // line half-written by a run that died, the record starts on a line of its own, or the
    // reader would take both for one broken line.
    const QByteArray Linha =
        (LinhaPelaMetade(Arquivo()) ? QByteArray("\n") : QByteArray()) + Registro.Json() + '\n';
    if (!AbrirAcrescentar(f) || f.write(Linha) != Linha.size() || !f.flush())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar o histórico de backups em %1: %2")
                            .arg(QDir::toNativeSeparators(Arquivo()), f.errorString()));
}

QList<TRegistroBackup> Ler()
{
    QList<TRegistroBackup> Registros;
    QFile f(Arquivo());
    if (!f.open(QIODevice::ReadOnly))
        return Registros;
    while (!f.atEnd()) {
        const QByteArray Linha = f.readLine().trimmed();
        std::optional<TRegistroBackup> r = TRegistroBackup::Ler(Linha);
        // Versions before this one appended after a half-written line, on the same line. Our
        // lines begin with the first key in order ("arquivo"), which no prefix of a line holds
        // further on, so the last record of such a line is found there.
        const qsizetype Inicio = Linha.lastIndexOf("{\"arquivo\":");
        if (!r && Inicio > 0)
            r = TRegistroBackup::Ler(Linha.mid(Inicio));
        if (r)
            Registros << *r;
    }
    return Registros;
}

std::optional<TRegistroBackup> UltimoComprovado()
{
    std::optional<TRegistroBackup> Ultimo;
    for (const TRegistroBackup &r : Ler())
        if (r.Valido() && (!Ultimo || r.Fim >= Ultimo->Fim))
            Ultimo = r;
    return Ultimo;
}

QString Tabela(const QList<TRegistroBackup> &Registros)
{
    if (Registros.isEmpty())
        return QStringLiteral("Nenhum backup registrado em %1\n")
            .arg(QDir::toNativeSeparators(Arquivo()));
    const QStringList Titulos = {QStringLiteral("Início"),  QStringLiteral("Duração"),
                                 QStringLiteral("Banco"),   QStringLiteral("Resultado"),
                                 QStringLiteral("Tamanho"), QStringLiteral("Arquivo"),
                                 QStringLiteral("Mensagem")};
    QList<QStringList> Linhas{Titulos};
    for (const TRegistroBackup &r : Registros) {
        const qint64 Segundos = r.Inicio.isValid() ? r.Inicio.secsTo(r.Fim) : 0;
        QString Mensagem = r.Mensagem;
        Mensagem.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!r.Servidor.isEmpty())
            Mensagem = QStringLiteral("[servidor %1] %2").arg(r.Servidor, Mensagem).trimmed();
        if (r.Tentativa > 0)
            Mensagem = QStringLiteral("[tentativa %1] %2").arg(r.Tentativa).arg(Mensagem).trimmed();
        if (r.Removidos > 0)
            Mensagem = QStringLiteral("%1 antigos removidos do servidor (%2) %3")
                           .arg(r.Removidos)
                           .arg(TTexto::Tamanho(r.Liberado), Mensagem)
                           .trimmed();
        Linhas << QStringList{DataTexto(r.Inicio.isValid() ? r.Inicio : r.Fim),
                              QStringLiteral("%1 s").arg(Segundos),
                              r.Banco,
                              r.Resultado,
                              r.Tamanho > 0 ? TTexto::Tamanho(r.Tamanho) : QString(),
                              r.Arquivo,
                              Mensagem};
    }
    return TTexto::Colunas(Linhas);
}

QString UltimoTexto(const QDateTime &Agora, bool &Aviso)
{
    const std::optional<TRegistroBackup> Ultimo = UltimoComprovado();
    if (!Ultimo) {
        Aviso = true;
        return QStringLiteral("Último backup comprovado: nenhum registrado neste computador. "
                              "Faça um backup.");
    }
    Aviso = Ultimo->Fim.secsTo(Agora) > 2 * 24 * 3600;
    QString Texto = QStringLiteral("Último backup comprovado: %1 — %2")
                        .arg(DataTexto(Ultimo->Fim), Ultimo->Banco);
    if (Aviso)
        Texto += QStringLiteral(" (há mais de dois dias: faça um backup)");
    return Texto;
}

QString LogArquivo()
{
    return Pasta() + QStringLiteral("/backup.log");
}

void LogRodar()
{
    const QString Log = LogArquivo();
    const auto Antigo = [&](int n) { return Log + QLatin1Char('.') + QString::number(n); };
    if (QFileInfo(Log).size() >= LogLimite) {
        QFile::remove(Antigo(LogAntigos));
        for (int n = LogAntigos - 1; n >= 1; --n)
            QFile::rename(Antigo(n), Antigo(n + 1));
        QFile::rename(Log, Antigo(1));
    }
    // Tools' words land in the log: the moved copies stay private too, also those an older
    // version left readable by all.
    for (int n = 1; n <= LogAntigos; ++n)
        Privatizar(Antigo(n));
}

void LogEscrever(const QString &Linha)
{
    if (!QDir().mkpath(Pasta()))
        return;
    QFile f(LogArquivo());
    if (!AbrirAcrescentar(f))
        return;
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + Linha +
             QLatin1Char('\n'))
                .toUtf8());
}

} // namespace THistorico
