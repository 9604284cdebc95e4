#include "UBDProgramas.h"

#include "UConfiguracao.h"
#include "UErro.h"
#include "UExecUtils.h"
#include "UNomeArquivo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVersionNumber>

#include <algorithm>

namespace {

const QStringList DumpNomes = {QStringLiteral("mysqldump"), QStringLiteral("mariadb-dump")};
const QStringList ClienteNomes = {QStringLiteral("mysql"), QStringLiteral("mariadb")};

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

QString ChaveNome()
{
    return QString::fromLatin1(TBDProgramas::Chave);
}

// Control and format characters, and the line and paragraph separators (which Qt counts as
// printable) that some readers take for a line end.
bool Invisivel(char32_t C)
{
    const QChar::Category Categoria = QChar::category(C);
    return !QChar::isPrint(C) || Categoria == QChar::Separator_Line ||
           Categoria == QChar::Separator_Paragraph;
}

// A value from the settings as a message may show it: short, nothing invisible.
QString Mostrado(const QString &Valor)
{
    QString Texto;
    for (const char32_t C : Valor.left(120).toUcs4())
        Texto += Invisivel(C) ? QStringLiteral("?") : QString::fromUcs4(&C, 1);
    return Valor.size() > 120 ? Texto + QStringLiteral("…") : Texto;
}

// Why Valor is not a plain folder path on both systems; empty when it is one. Each part must
// be a name TNomeArquivo accepts; only a drive ("C:") may start an absolute path.
QString CaminhoMotivo(const QString &Valor)
{
    if (Valor.size() > 1000)
        return QStringLiteral("o caminho é longo demais");
    for (const char32_t C : Valor.toUcs4())
        if (Invisivel(C))
            return QStringLiteral("o caminho contém um caractere de controle");
    const QString Barras = QDir::fromNativeSeparators(Valor);
    // A share or a device path ("\\servidor\...", "\\?\...") runs programs from elsewhere.
    if (Barras.startsWith(QLatin1String("//")))
        return QStringLiteral("o caminho é de uma pasta de rede ou de um dispositivo; informe "
                              "uma pasta deste computador");
    QStringList Partes = Barras.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QRegularExpression Unidade(QStringLiteral("^[A-Za-z]:$"));
    if (QDir::isAbsolutePath(Barras) && !Partes.isEmpty() &&
        Unidade.match(Partes.first()).hasMatch())
        Partes.removeFirst();
    for (const QString &Parte : Partes) {
        if (Parte == QLatin1String(".") || Parte == QLatin1String(".."))
            return QStringLiteral("o caminho contém \"%1\"; escreva-o por inteiro, sem \".\" "
                                  "nem \"..\"")
                .arg(Parte);
        const QString Motivo = TNomeArquivo::Motivo(Parte);
        if (!Motivo.isEmpty())
            return QStringLiteral("a pasta \"%1\" do caminho não é aceita: %2").arg(Parte, Motivo);
    }
    return QString();
}

QString Instrucao()
{
    return QStringLiteral("Instale o cliente do MySQL ou do MariaDB, ou informe a pasta que "
                          "contém o mysqldump.exe e o mysql.exe na chave %1 da seção "
                          "[OrvaSuporte] do arquivo %2.")
        .arg(ChaveNome(), Nativo(TConfiguracao::Arquivo()));
}

// The message for a program not found: its first sentence is the one users know.
EOrvaErro Ausente(const TBDProgramas &Programas, const QString &Exe, const QString &Nomes)
{
    const QString Primeira = QStringLiteral("Não foi possível localizar o %1. ").arg(Exe);
    if (!Programas.Configurada)
        return EOrvaErro(Primeira + Instrucao());
    return EOrvaErro(Primeira + QStringLiteral("A pasta %1, indicada na chave %2 do arquivo %3, "
                                               "não contém %4: informe a pasta bin de uma "
                                               "instalação do MySQL ou do MariaDB.")
                                    .arg(Nativo(Programas.Pasta), ChaveNome(),
                                         Nativo(TConfiguracao::Arquivo()), Nomes));
}

struct TInstalacao
{
    QVersionNumber Versao;
    QString Pasta;
};

// The version in an install folder's name ("MySQL Server 8.0", "MariaDB 10.11"); null when the
// name is not one of them (MySQL Workbench, MySQL Shell and MySQL Router hold no clients).
QVersionNumber Versao(const QRegularExpression &Modelo, const QString &Nome)
{
    const QRegularExpressionMatch Achado = Modelo.match(Nome);
    return Achado.hasMatch() ? QVersionNumber::fromString(Achado.captured(1)) : QVersionNumber();
}

void Incluir(QList<TInstalacao> &Lista, const QVersionNumber &Numero, const QString &Pasta)
{
    const QString Bin = Pasta + QStringLiteral("/bin");
    if (!Numero.isNull() && QFileInfo(Bin).isDir())
        Lista.append({Numero, Bin});
}

void SemRepetir(QStringList &Pastas, const QString &Pasta)
{
    const QFileInfo Nova(Pasta);
    if (std::none_of(Pastas.cbegin(), Pastas.cend(),
                     [&Nova](const QString &Outra) { return QFileInfo(Outra) == Nova; }))
        Pastas << Pasta;
}

QStringList Candidatas(const QString &Configurada, const QStringList &Raizes)
{
    QStringList Pastas;
    if (!Configurada.isEmpty())
        Pastas << Configurada;
    for (const QString &Pasta : TBDProgramas::PastasPadrao(Raizes))
        SemRepetir(Pastas, Pasta);
    return Pastas;
}

} // namespace

QStringList TBDProgramas::RaizesSistema()
{
#ifdef Q_OS_WIN
    return RaizesAmbiente(QProcessEnvironment::systemEnvironment());
#else
    return {};
#endif
}

QStringList TBDProgramas::RaizesAmbiente(const QProcessEnvironment &Ambiente)
{
    // ProgramW6432 names the 64-bit folder also to a 32-bit process, whose ProgramFiles is the
    // x86 one: 64-bit installs come first for the same version.
    QStringList Raizes;
    for (const QString &Variavel : {QStringLiteral("ProgramW6432"), QStringLiteral("ProgramFiles"),
                                    QStringLiteral("ProgramFiles(x86)")}) {
        const QString Valor = QDir::fromNativeSeparators(Ambiente.value(Variavel).trimmed());
        if (!Valor.isEmpty() && QDir::isAbsolutePath(Valor))
            Raizes << QDir::cleanPath(Valor);
    }
    Raizes.removeDuplicates();
    return Raizes;
}

QStringList TBDProgramas::PastasPadrao(const QStringList &Raizes)
{
    static const QRegularExpression MySQL(
        QStringLiteral("^MySQL Server (\\d{1,4}(?:\\.\\d{1,4}){0,3})$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression MariaDB(
        QStringLiteral("^MariaDB (\\d{1,4}(?:\\.\\d{1,4}){0,3})$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto Subpastas = [](const QString &Pasta) {
        return QDir(Pasta).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    QList<TInstalacao> Lista;
    for (const QString &Raiz : Raizes) {
        for (const QString &Nome : Subpastas(Raiz)) {
            const QString Pasta = Raiz + QLatin1Char('/') + Nome;
            if (Nome.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0) {
                for (const QString &Servidor : Subpastas(Pasta))
                    Incluir(Lista, Versao(MySQL, Servidor), Pasta + QLatin1Char('/') + Servidor);
            } else {
                Incluir(Lista, Versao(MariaDB, Nome), Pasta);
            }
        }
    }
    // One rule for both products: the higher version number first, whichever product it is
    // (MariaDB's 10 and 11 come before MySQL's 8); a tie keeps the roots' order. Where both are
    // installed and MySQL's tools are wanted, the setting names their folder.
    std::stable_sort(Lista.begin(), Lista.end(), [](const TInstalacao &A, const TInstalacao &B) {
        return A.Versao > B.Versao;
    });
    QStringList Pastas;
    for (const TInstalacao &Instalacao : Lista)
        SemRepetir(Pastas, Instalacao.Pasta);
    return Pastas;
}

QStringList TBDProgramas::PastasCandidatas(const QStringList &Raizes)
{
    return Candidatas(PastaConfigurada(), Raizes);
}

QString TBDProgramas::PastaConfigurada()
{
    const QString Valor = TConfiguracao::Ler(ChaveNome()).trimmed();
    if (Valor.isEmpty())
        return QString();
    const auto Recusar = [&Valor](const QString &Motivo) {
        return EOrvaErro(
            QStringLiteral("A configuração %1=%2 em %3 não é válida: %4. Informe a pasta que "
                           "contém o mysqldump.exe e o mysql.exe (por exemplo C:\\Program "
                           "Files\\MySQL\\MySQL Server 8.0\\bin), ou apague a linha para que "
                           "eles sejam procurados nas pastas de instalação e no PATH.")
                .arg(ChaveNome(), Mostrado(Valor), Nativo(TConfiguracao::Arquivo()), Motivo));
    };
    const QString Motivo = CaminhoMotivo(Valor);
    if (!Motivo.isEmpty())
        throw Recusar(Motivo);
    // A relative folder is read beside the settings file, as ChavesPacotes' files are.
    const QString Caminho =
        QDir::cleanPath(QFileInfo(TConfiguracao::Arquivo())
                            .absoluteDir()
                            .absoluteFilePath(QDir::fromNativeSeparators(Valor)));
    const QFileInfo Info(Caminho);
    if (!Info.exists())
        throw Recusar(QStringLiteral("a pasta %1 não existe").arg(Nativo(Caminho)));
    if (!Info.isDir())
        throw Recusar(QStringLiteral("%1 não é uma pasta").arg(Nativo(Caminho)));
    return Caminho;
}

TBDProgramas TBDProgramas::Localizar(const QStringList &Raizes)
{
    TBDProgramas Programas;
    const QString Configurada = PastaConfigurada();
    for (const QString &Pasta : Candidatas(Configurada, Raizes)) {
        Programas.Pasta = Pasta;
        Programas.Dump = TExecUtils::ProgramaLocalizar(DumpNomes, {Pasta}, false);
        Programas.Cliente = TExecUtils::ProgramaLocalizar(ClienteNomes, {Pasta}, false);
        // The folder the user named is the one used, even when it lacks a program: its
        // message then names it, rather than a program from elsewhere running unnoticed.
        Programas.Configurada = Pasta == Configurada;
        if (Programas.Configurada || (!Programas.Dump.isEmpty() && !Programas.Cliente.isEmpty()))
            return Programas;
    }
    Programas = TBDProgramas();
    Programas.Dump = TExecUtils::ProgramaLocalizar(DumpNomes);
    Programas.Cliente = TExecUtils::ProgramaLocalizar(ClienteNomes);
    return Programas;
}

QString TBDProgramas::DumpExigir() const
{
    if (Dump.isEmpty())
        throw Ausente(*this, QStringLiteral("mysqldump.exe"),
                      QStringLiteral("o mysqldump nem o mariadb-dump"));
    return Dump;
}

QString TBDProgramas::ClienteExigir() const
{
    if (Cliente.isEmpty())
        throw Ausente(*this, QStringLiteral("mysql.exe"), QStringLiteral("o mysql nem o mariadb"));
    return Cliente;
}

QString TBDProgramas::Descricao() const
{
    const QString DumpPasta = QFileInfo(DumpExigir()).absolutePath();
    const QString ClientePasta = QFileInfo(ClienteExigir()).absolutePath();
    QString Onde = Pasta;
    if (Onde.isEmpty())
        Onde = DumpPasta == ClientePasta
                   ? Nativo(DumpPasta)
                   : QStringLiteral("%1 e %2").arg(Nativo(Dump), Nativo(Cliente));
    else
        Onde = Nativo(Onde);
    return QStringLiteral("Programas do MySQL: %1").arg(Onde);
}
