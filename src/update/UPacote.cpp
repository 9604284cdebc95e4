/*
 * Reads and judges update packages: finds the installed version in the database, decodes and
 * splits the manifest into lines, keeps the tasks whose version is newer than the installed one,
 * and rejects task lines that could reach outside the unpacked folder. Extrair makes the private
 * folder and unpacks into it with Senha. TarefasListar chooses the tasks; TarefaVerificar and
 * TarefaCaminho guard each task's path; TarefaTipo decides how a task is run. VersaoDecompor and
 * Comparar are shared by the version query's callers and the manifest filter.
 */
#include "UPacote.h"

#include "U7Zip.h"
#include "UBDUtils.h"
#include "UConfiguracao.h"
#include "UErro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>
#include <optional>

namespace {

// Packages are built with this one; an installation may override it with "SenhaPacote".
const char SenhaPadrao[] = "Orv4-Pacote!24";
static_assert(sizeof(SenhaPadrao) - 1 == 14, "the package password has 14 characters");

using TComponentes = std::array<int, 4>;

// Every piece must be an integer, also past the fourth (those are not compared).
std::optional<TComponentes> VersaoDecompor(const QString &Versao)
{
    // A piece is parsed only when it is all digits with an optional sign; otherwise Ok stays
    // false. So "5.x" and "" give nullopt, and "99999999999" also fails because toInt overflows.
    static const QRegularExpression Numero(QStringLiteral("^[+-]?[0-9]+$"));
    // Missing pieces count as zero: "5.2" becomes {5, 2, 0, 0}.
    TComponentes Componentes{0, 0, 0, 0};
    const QStringList Partes = Versao.split(QLatin1Char('.'));
    for (int I = 0; I < Partes.size(); ++I) {
        bool Ok = false;
        const int Valor = Numero.match(Partes.at(I)).hasMatch() ? Partes.at(I).toInt(&Ok) : 0;
        if (!Ok)
            return std::nullopt;
        if (I < 4)
            Componentes[I] = Valor;
    }
    return Componentes;
}

// The sign is from A's point of view: 1 means B is newer. For A = 5.2 and B = 5.3, B[1] = 3 > A[1]
// = 2, so the result is 1. Equal versions give 0.
int Comparar(const TComponentes &A, const TComponentes &B)
{
    for (int I = 0; I < 4; ++I) {
        if (B[I] < A[I])
            return -1;
        if (B[I] > A[I])
            return 1;
    }
    return 0;
}

} // namespace

namespace TPacote {

QString Senha()
{
    return TConfiguracao::Ler(QStringLiteral("SenhaPacote"), QString::fromLatin1(SenhaPadrao));
}

QString VersaoObter(const TBDUsuario &Usuario)
{
    const QString Falha = QStringLiteral("Não foi possível obter a versão do usuário");
    TBDUtils BD(Usuario);
    QString Saida;
    try {
        // A cancel is caught first and rethrown unchanged, so a stop is never reported as a failed
        // query.
        Saida = BD.ExecutarConsulta(QStringLiteral("select versao from licenca;"));
    } catch (const EOrvaCancelado &) {
        throw;
    } catch (const EOrvaErro &Erro) {
        // The client's own reason helps more than our sentence alone.
        throw EOrvaErro(Falha + QLatin1Char('\n') + Erro.Mensagem());
    }
    // A header and exactly one row; a warning, an empty table or more rows are not a version.
    const QStringList Linhas = LinhasSeparar(Saida);
    // For example, "versao\n7.1.0" splits into two lines, and the row "7.1.0" is returned.
    if (Linhas.size() != 2)
        throw EOrvaErro(Falha);
    return Linhas.at(1);
}

int VersaoComparar(const QString &A, const QString &B)
{
    const auto VA = VersaoDecompor(A);
    if (!VA)
        throw EOrvaErro(QStringLiteral("Versão inválida: '%1'").arg(A));
    const auto VB = VersaoDecompor(B);
    if (!VB)
        throw EOrvaErro(QStringLiteral("Versão inválida: '%1'").arg(B));
    return Comparar(*VA, *VB);
}

QString TextoDecodificar(const QByteArray &Bytes)
{
    struct TMarca
    {
        QByteArray Bytes;
        QStringConverter::Encoding Codificacao;
    };
    const TMarca Marcas[] = {
        {QByteArray("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
        {QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE},
        {QByteArray("\xFE\xFF", 2), QStringConverter::Utf16BE},
    };
    for (const TMarca &Marca : Marcas) {
        if (Bytes.startsWith(Marca.Bytes)) {
            // Stateless decoding with the byte order mark removed; a file without a mark is read
            // in the local 8-bit encoding.
            QStringDecoder Decodificador(Marca.Codificacao, QStringConverter::Flag::Stateless);
            return Decodificador(Bytes.mid(Marca.Bytes.size()));
        }
    }
    return QString::fromLocal8Bit(Bytes);
}

QStringList LinhasSeparar(const QString &Texto)
{
    QStringList Linhas;
    const int Tamanho = int(Texto.size());
    // CR, LF and CRLF each end a line. "a\r\nb\n" gives ["a", "b"]: a final line break adds no
    // empty line, but "a\n\nb" keeps the empty middle line. Empty text gives an empty list.
    int Inicio = 0;
    for (int I = 0; I < Tamanho; ++I) {
        const QChar C = Texto.at(I);
        if (C != QLatin1Char('\r') && C != QLatin1Char('\n'))
            continue;
        Linhas << Texto.mid(Inicio, I - Inicio);
        if (C == QLatin1Char('\r') && I + 1 < Tamanho && Texto.at(I + 1) == QLatin1Char('\n'))
            ++I;
        Inicio = I + 1;
    }
    if (Inicio < Tamanho)
        Linhas << Texto.mid(Inicio);
    return Linhas;
}

QStringList ManifestoLer(const QString &Destino)
{
    QFile Arquivo(Destino + QLatin1String(ManifestoNome));
    // Destino must end with a separator, because the name is appended directly. A folder with the
    // manifest's name counts as not found.
    if (!QFileInfo(Arquivo.fileName()).isFile())
        throw EOrvaErro(QStringLiteral("O arquivo de manifesto não foi encontrado"));
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo de manifesto: %1")
                            .arg(Arquivo.errorString()));
    return LinhasSeparar(TextoDecodificar(Arquivo.readAll()));
}

void TarefasListar(const QStringList &Linhas, const QString &VersaoInstalada, QStringList &Tarefas)
{
    if (Linhas.isEmpty())
        throw EOrvaErro(QStringLiteral("O arquivo de manifesto está vazio"));
    const QString Cabecalho = QLatin1String(ManifestoCabecalho);
    // Without the header, every line is a task, blank ones included, whatever the version.
    if (Linhas.constFirst() != Cabecalho) {
        // Tarefas is appended to and never cleared, so when a later line raises, it still holds
        // the tasks accepted before that line.
        Tarefas << Linhas;
        return;
    }
    std::optional<TComponentes> Instalada;
    for (int I = 0; I < Linhas.size(); ++I) {
        const QString &Linha = Linhas.at(I);
        // A blank line carries neither version nor task.
        if (Linha == Cabecalho || Linha.isEmpty())
            continue;
        // A versioned line is "<version> <task>". A line with no blank gives an empty task, and
        // "*" applies to every version.
        const int Espaco = int(Linha.indexOf(QLatin1Char(' ')));
        const QString Versao = Espaco < 0 ? Linha : Linha.left(Espaco);
        const QString Tarefa = Espaco < 0 ? QString() : Linha.mid(Espaco + 1);
        if (Versao == QLatin1String("*")) {
            Tarefas << Tarefa;
            continue;
        }
        // The installed version is parsed only when the first versioned line needs it, so an
        // invalid installed version fails only if a line compares against it.
        if (!Instalada) {
            Instalada = VersaoDecompor(VersaoInstalada);
            if (!Instalada)
                throw EOrvaErro(QStringLiteral("A versão instalada do sistema é inválida: '%1'")
                                    .arg(VersaoInstalada));
        }
        const auto DaLinha = VersaoDecompor(Versao);
        if (!DaLinha)
            throw EOrvaErro(QStringLiteral("Versão inválida na linha %1 do manifesto: '%2'")
                                .arg(I + 1)
                                .arg(Versao));
        // The task is kept only when the line's version is newer: installed 5.2 keeps a "5.3" line
        // and drops a "5.2" line.
        if (Comparar(*Instalada, *DaLinha) > 0)
            Tarefas << Tarefa;
    }
}

void TarefasConferir(const QStringList &Linhas)
{
    const bool ComVersoes =
        !Linhas.isEmpty() && Linhas.constFirst() == QLatin1String(ManifestoCabecalho);
    for (int I = ComVersoes ? 1 : 0; I < Linhas.size(); ++I) {
        const QString &Linha = Linhas.at(I);
        const int Espaco = int(Linha.indexOf(QLatin1Char(' ')));
        // With versions, the task is the text after the first blank. Empty tasks and tasks of type
        // Outro are not checked.
        const QString Tarefa = !ComVersoes ? Linha : Espaco < 0 ? QString() : Linha.mid(Espaco + 1);
        if (Tarefa.isEmpty() || TarefaTipo(Tarefa) == TTarefaTipo::Outro)
            continue;
        try {
            TarefaVerificar(Tarefa);
        } catch (const EOrvaErro &Erro) {
            // The error is prefixed with the 1-based line number of the manifest.
            throw EOrvaErro(
                QStringLiteral("linha %1 do manifesto: %2").arg(I + 1).arg(Erro.Mensagem()));
        }
    }
}

void Extrair(const QString &Arquivo, const QString &Destino)
{
    // Made here, private from the start: the tasks may hold the customer's settings.
    if (!QDir().mkdir(Destino) ||
        !QFile::setPermissions(Destino, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner))
        throw EOrvaErro(QStringLiteral("Não foi possível criar a pasta %1")
                            .arg(QDir::toNativeSeparators(Destino)));
    T7Zip Zip;
    Zip.Extrair(Arquivo, Destino, Senha());
}

TTarefaTipo TarefaTipo(const QString &Linha)
{
    // The name starts after the last "\", "/" or ":". The extension is compared without regard to
    // case: "setup.EXE" is Executavel, and "v2.0\\run" is Outro because "run" has no dot.
    static const QRegularExpression Separador(QStringLiteral("[\\\\/:]"));
    const QString Nome = Linha.mid(Linha.lastIndexOf(Separador) + 1);
    const int Ponto = int(Nome.lastIndexOf(QLatin1Char('.')));
    if (Ponto < 0)
        return TTarefaTipo::Outro;
    const QString Extensao = Nome.mid(Ponto);
    if (Extensao.compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0)
        return TTarefaTipo::Executavel;
    if (Extensao.compare(QLatin1String(".sql"), Qt::CaseInsensitive) == 0)
        return TTarefaTipo::Script;
    if (Extensao.compare(QLatin1String(".config"), Qt::CaseInsensitive) == 0)
        return TTarefaTipo::Configuracao;
    return TTarefaTipo::Outro;
}

void TarefaVerificar(const QString &Linha)
{
    static const QRegularExpression Separador(QStringLiteral("[\\\\/]"));
    // Windows drops trailing dots and blanks from a name, so ". ." or "..." may mean "..".
    static const QRegularExpression SoPontos(QStringLiteral("^[. ]+$"));
    // A leading separator or any colon is refused, which covers drive letters such as "C:x.sql".
    bool Fora = Linha.startsWith(QLatin1Char('\\')) || Linha.startsWith(QLatin1Char('/')) ||
                Linha.contains(QLatin1Char(':'));
    for (const QString &Parte : Linha.split(Separador))
        Fora = Fora || (Parte != QLatin1String(".") && SoPontos.match(Parte).hasMatch());
    if (Fora)
        throw EOrvaErro(
            QStringLiteral("A tarefa \"%1\" aponta para fora da pasta do pacote e foi recusada")
                .arg(Linha));
}

QString TarefaCaminho(const QString &Destino, const QString &Linha)
{
    // The same check as opening, repeated so that no caller gets a path from an unchecked line.
    TarefaVerificar(Linha);
    QString Relativo = Linha;
#ifndef Q_OS_WIN
    // Packages are made on Windows: their lines separate folders with "\".
    Relativo.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    const QString Caminho = Destino + Relativo;
    // A link inside the folder could still lead out of it.
    const QFileInfo Info(Caminho);
    // Only a path that exists is resolved. Its real location must lie under the folder's real path
    // plus "/", so the folder itself does not count as inside.
    if (Info.exists() && !Info.canonicalFilePath().startsWith(
                             QFileInfo(Destino).canonicalFilePath() + QLatin1Char('/')))
        throw EOrvaErro(
            QStringLiteral("A tarefa \"%1\" aponta para fora da pasta do pacote e foi recusada")
                .arg(Linha));
    return Caminho;
}

} // namespace TPacote
