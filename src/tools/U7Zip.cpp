#include "U7Zip.h"

#include "UErro.h"
#include "UExecUtils.h"
#include "UFalhas.h"
#include "UNomeArquivo.h"
#include "UTexto.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <functional>
#include <limits>

#ifndef Q_OS_WIN
#include <dirent.h>
#endif

namespace {

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// Archive types 7-Zip writes, by the name's extension.
QString TipoCriacao(const QString &ArquivoNome)
{
    const QString Extensao = QFileInfo(ArquivoNome).suffix().toLower();
    if (Extensao == QLatin1String("7z") || Extensao == QLatin1String("zip") ||
        Extensao == QLatin1String("tar") || Extensao == QLatin1String("wim"))
        return Extensao;
    return QString();
}

bool FormatoLeitura(const QString &ArquivoNome)
{
    static const QStringList Extensoes = {
        QStringLiteral("7z"),  QStringLiteral("zip"), QStringLiteral("rar"),
        QStringLiteral("tar"), QStringLiteral("gz"),  QStringLiteral("tgz"),
        QStringLiteral("bz2"), QStringLiteral("tbz"), QStringLiteral("tbz2"),
        QStringLiteral("xz"),  QStringLiteral("txz"), QStringLiteral("lzma"),
        QStringLiteral("zst"), QStringLiteral("cab"), QStringLiteral("iso"),
        QStringLiteral("wim"), QStringLiteral("arj"), QStringLiteral("cpio"),
        QStringLiteral("rpm"), QStringLiteral("deb"), QStringLiteral("lzh")};
    return Extensoes.contains(QFileInfo(ArquivoNome).suffix().toLower());
}

// Percentages reach Avisar as they change, and again a few times a second while they stand
// still, so an observer that stops the work is heard promptly.
class TLeitorProgresso
{
public:
    void Ligar(TExecOpcoes &Opcoes, std::function<void(qint64)> Avisar)
    {
        fAvisar = std::move(Avisar);
        Opcoes.Saida = [this](const QByteArray &Bloco) {
            const int Valor = fPercentual.Ler(Bloco);
            if (Valor >= 0 && Valor != fUltimo) {
                fUltimo = Valor;
                fAvisar(fUltimo);
            }
        };
        Opcoes.Andamento = [this] { fAvisar(fUltimo); };
    }

private:
    T7ZipPercentual fPercentual;
    qint64 fUltimo = 0;
    std::function<void(qint64)> fAvisar;
};

// 7-Zip's failure as an error: its own reason after ours, and the cause where its text tells.
EOrvaErro Falha(const QString &Inicio, const TExecResultado &Resultado, const QString &Programa)
{
    QString Motivo = T7Zip::Motivo(Resultado.Saida);
    if (Motivo.isEmpty())
        Motivo = Resultado.FimMensagem(Programa);
    TCausa Causa = TCausa::Desconhecida;
    if (Resultado.Saida.contains(QLatin1String("Wrong password")))
        Causa = TCausa::SenhaPacote;
    else if (TFalhas::SemEspaco(Resultado.Saida))
        Causa = TCausa::DiscoCheio;
    // The work folder, with whatever 7-Zip half-wrote, goes when the error leaves.
    if (Causa == TCausa::DiscoCheio)
        return EOrvaErro(Inicio +
                             QStringLiteral(" O disco ficou cheio: o que foi gravado pela "
                                            "metade foi apagado.\n") +
                             Motivo,
                         Causa);
    else if (Resultado.Saida.contains(QLatin1String("No such file")) ||
             Resultado.Saida.contains(QLatin1String("cannot find"), Qt::CaseInsensitive))
        Causa = TCausa::ArquivoAusente;
    return EOrvaErro(Inicio + QLatin1Char('\n') + Motivo, Causa);
}

// Older 7-Zips lack what we rely on (the password read from standard input on extraction,
// links kept inside the folder); their banner names the version: "7-Zip (z) 26.02 (x64) : ...".
void VersaoVerificar(const QString &Programa)
{
    const TExecResultado Resultado = TExecUtils::ExecuteAndWait(Programa, {}, QString(), false);
    static const QRegularExpression Banner(QStringLiteral("7-Zip[^\\n]*?\\b([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch Versao = Banner.match(Resultado.Saida);
    if (!Versao.hasMatch())
        throw EOrvaErro(
            QStringLiteral("O programa %1 não se identificou como 7-Zip; instale o 7-Zip 21 ou "
                           "mais recente.")
                .arg(Nativo(Programa)));
    if (Versao.captured(1).toInt() < T7Zip::VersaoMinima)
        throw EOrvaErro(QStringLiteral("O 7-Zip encontrado em %1 é a versão %2.%3, antiga "
                                       "demais; instale o 7-Zip %4 ou mais recente.")
                            .arg(Nativo(Programa), Versao.captured(1), Versao.captured(2))
                            .arg(T7Zip::VersaoMinima));
}

// Sums the "Size = " lines of 7-Zip's technical listing ("-slt") as it arrives, counting only
// after the "----------" line that ends the archive's own properties. A name cannot lower the
// sum: at worst a strange name adds a line.
class TSomaListagem final
{
public:
    void Ler(const QByteArray &Bloco)
    {
        fLinha += Bloco;
        qsizetype Inicio = 0;
        for (qsizetype Fim; (Fim = fLinha.indexOf('\n', Inicio)) >= 0; Inicio = Fim + 1)
            LinhaLer(QByteArrayView(fLinha).sliced(Inicio, Fim - Inicio));
        fLinha.remove(0, Inicio);
        // A line longer than any property (a long name): only its start matters.
        if (fLinha.size() > 4096)
            fLinha = fLinha.left(64);
    }
    qint64 Total() const { return fTotal; }

private:
    void LinhaLer(QByteArrayView Linha)
    {
        if (Linha.endsWith('\r'))
            Linha.chop(1);
        if (Linha == "----------")
            fItens = true;
        else if (fItens && Linha.startsWith("Size = ")) {
            bool Ok = false;
            const qint64 Tamanho = Linha.sliced(7).toLongLong(&Ok);
            if (Ok && Tamanho > 0)
                fTotal = Tamanho > std::numeric_limits<qint64>::max() - fTotal
                             ? std::numeric_limits<qint64>::max()
                             : fTotal + Tamanho;
        }
    }

    QByteArray fLinha;
    qint64 fTotal = 0;
    bool fItens = false;
};

// The first item of Pasta whose name Qt cannot hold (not valid text), its bytes shown as
// "\xNN"; empty when there is none. Qt's walk skips such a name, which would stay unmoved.
QString NomeIlegivel(const QString &Pasta)
{
#ifdef Q_OS_WIN
    Q_UNUSED(Pasta);
    return QString();
#else
    DIR *Diretorio = ::opendir(QFile::encodeName(Pasta).constData());
    if (!Diretorio)
        return QString();
    QString Ilegivel;
    while (const dirent *Item = ::readdir(Diretorio)) {
        const QByteArray Nome(Item->d_name);
        if (QFile::encodeName(QFile::decodeName(Nome)) == Nome)
            continue;
        for (const char C : Nome)
            Ilegivel += uchar(C) < 0x80 ? QString(QLatin1Char(C))
                                        : QStringLiteral("\\x%1").arg(uchar(C), 2, 16);
        break;
    }
    ::closedir(Diretorio);
    return Ilegivel;
#endif
}

// Moves the unpacked items into Destino; a name already taken there gets a numbered one.
void ItensMover(const QString &Origem, const QString &Trabalho, const QString &Destino)
{
    const QDir::Filters Todos =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList Itens = QDir(Trabalho).entryList(Todos, QDir::Name);
    if (const QString Ilegivel = NomeIlegivel(Trabalho); !Ilegivel.isEmpty())
        throw EOrvaErro(QStringLiteral("O arquivo %1 contém o item %2, cujo nome não é um texto "
                                       "UTF-8 válido: nada foi extraído.")
                            .arg(Nativo(Origem), Ilegivel));
    TNomeArquivo::TNomesLivres Nomes;
    for (const QString &Nome : QDir(Destino).entryList(Todos))
        Nomes.Ocupar(Nome);
    for (const QString &Nome : Itens) {
        const QString Final = Destino + QLatin1Char('/') + Nomes.Reservar(Nome);
        // Never replaces: Qt refuses a target that exists.
        if (!QDir().rename(Trabalho + QLatin1Char('/') + Nome, Final))
            throw EOrvaErro(QStringLiteral("Não foi possível gravar %1").arg(Nativo(Final)));
    }
}

} // namespace

QString T7Zip::Motivo(const QString &Saida)
{
    constexpr int Maximo = 12;
    QString Texto = Saida;
    Texto.replace(QRegularExpression(QStringLiteral("[\\x08\\r]+")), QStringLiteral("\n"));
    static const QRegularExpression Ruido(QStringLiteral(
        "^(\\d+%.*|\\d+M Scan.*|Scanning.*|Enter password.*|Verify password.*|-+)$"));
    QStringList Linhas;
    QSet<QString> Vistas;
    for (QStringView Parte : QStringView(Texto).split(QLatin1Char('\n'))) {
        const QString Linha = Parte.trimmed().toString();
        if (Linha.isEmpty() || Vistas.contains(Linha) || Ruido.match(Linha).hasMatch())
            continue;
        if (Linhas.size() == Maximo) {
            Linhas << QStringLiteral("...");
            break;
        }
        Vistas.insert(Linha);
        Linhas << Linha;
    }
    return Linhas.join(QLatin1Char('\n'));
}

void T7Zip::Escalar(qint64 &Value, qint64 &MaxValue)
{
    while (static_cast<quint64>(MaxValue) > 255) {
        MaxValue = static_cast<qint64>(static_cast<quint64>(MaxValue) >> 8);
        Value = static_cast<qint64>(static_cast<quint64>(Value) >> 8);
    }
}

QString T7Zip::ProgramaLocalizar()
{
    // The copy shipped beside the program first: a customer's own older 7-Zip on PATH must not
    // win over it.
    const QString Caminho = TExecUtils::ProgramaLocalizar(
        {QStringLiteral("7zz"), QStringLiteral("7z"), QStringLiteral("7za")},
        {QCoreApplication::applicationDirPath()});
    if (Caminho.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível localizar o 7-Zip (7zz, 7z ou 7za)"));
    VersaoVerificar(Caminho);
    return Caminho;
}

void T7Zip::RegisterProgress(T7ZipProgress *Progress)
{
    fProgressList.append(Progress);
}

void T7Zip::NivelDefinir(int Nivel)
{
    if (Nivel != NivelPadrao && (Nivel < 0 || Nivel > 9))
        throw EOrvaErro(
            QStringLiteral("Nível de compactação %1 inválido: use de 0 a 9.").arg(Nivel));
    fNivel = Nivel;
}

void T7Zip::ProgressoAvisar(qint64 Value, qint64 MaxValue)
{
    Escalar(Value, MaxValue);
    for (T7ZipProgress *Observador : fProgressList)
        Observador->Progress(Value, MaxValue);
}

void T7Zip::Compactar(const QString &Arquivo, const QString &ArquivoNome, const QString &Senha)
{
    Compactar(QStringList{Arquivo}, ArquivoNome, Senha);
}

void T7Zip::Compactar(const QStringList &Arquivos, const QString &ArquivoNome, const QString &Senha)
{
    const QString Tipo = TipoCriacao(ArquivoNome);
    if (Tipo.isEmpty())
        throw EOrvaErro(QStringLiteral("Formato não suportado"));
    const QString Programa = ProgramaLocalizar();
    const QFileInfo Destino(ArquivoNome);

    // 7-Zip writes into a private folder beside the target: a cancelled or failed run leaves
    // nothing behind, and an existing archive is replaced, never added to.
    QTemporaryDir Trabalho(TExecUtils::PastaTrabalho(Destino.absolutePath()) +
                           QStringLiteral("/.orv7z-XXXXXX"));
    if (!Trabalho.isValid() || !QDir(Trabalho.path()).mkdir(QStringLiteral("vazio")))
        throw EOrvaErro(QStringLiteral("Não foi possível criar o arquivo %1")
                            .arg(Nativo(Destino.absoluteFilePath())));
    Trabalho.setAutoRemove(false);
    const auto Remover = qScopeGuard([&Trabalho] { TExecUtils::PastaApagar(Trabalho.path()); });
    const QString Parcial = Trabalho.filePath(Destino.fileName());

    QStringList Argumentos = {QStringLiteral("a"),     QStringLiteral("-t") + Tipo,
                              QStringLiteral("-bso0"), QStringLiteral("-bsp1"),
                              QStringLiteral("-spd"),  QStringLiteral("-y")};
    if (fNivel != NivelPadrao)
        Argumentos << QStringLiteral("-mx=%1").arg(fNivel);
    TExecOpcoes Opcoes;
    if (!Senha.isEmpty()) {
        // "-p" alone: 7-Zip reads the password from its standard input.
        Argumentos << QStringLiteral("-p");
        Opcoes.Entrada = Senha.toLocal8Bit() + '\n';
        if (fNomesOcultos && Tipo == QLatin1String("7z"))
            Argumentos << QStringLiteral("-mhe=on");
    }
    Argumentos << QStringLiteral("--") << Parcial;
    // Absolute, cleaned paths: a trailing separator is dropped so a folder keeps its name.
    for (const QString &Arquivo : Arquivos)
        Argumentos << QDir::cleanPath(QFileInfo(Arquivo).absoluteFilePath());

    TLeitorProgresso Leitor;
    Leitor.Ligar(Opcoes, [this](qint64 Valor) { ProgressoAvisar(Valor, 100); });
    Opcoes.Privado = true;

    bool Parado = fEscrita == nullptr;
    const auto Parar = [&](bool Sucesso) {
        if (!Parado)
            fEscrita->Parou(Sucesso);
        Parado = true;
    };
    const auto Parada = qScopeGuard([&] { Parar(false); });
    if (fEscrita)
        fEscrita->Comecou(Parcial);
    // With no paths 7-Zip takes the working folder's contents: an empty folder gives an
    // empty archive.
    const TExecResultado Resultado = TExecUtils::ExecuteAndWait(
        Programa, Argumentos, Trabalho.filePath(QStringLiteral("vazio")), false, Opcoes);
    Parar(Resultado.Sucesso() && QFileInfo::exists(Parcial));
    if (!Resultado.Sucesso() || !QFileInfo::exists(Parcial))
        throw Falha(QStringLiteral("Não foi possível criar o arquivo compactado %1.")
                        .arg(Nativo(Destino.absoluteFilePath())),
                    Resultado, Programa);

    QFile::setPermissions(Parcial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (Destino.exists() && !QFile::remove(Destino.absoluteFilePath()))
        throw EOrvaErro(QStringLiteral("Não foi possível substituir o arquivo %1")
                            .arg(Nativo(Destino.absoluteFilePath())));
    if (!QFile::rename(Parcial, Destino.absoluteFilePath()))
        throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo %1")
                            .arg(Nativo(Destino.absoluteFilePath())));
    ProgressoAvisar(100, 100);
}

void T7Zip::EspacoConferir(const QString &Programa, const QString &Origem, const QString &Senha,
                           const QString &Pasta)
{
    TSomaListagem Soma;
    TExecOpcoes Opcoes;
    Opcoes.Entrada = Senha.toLocal8Bit() + '\n';
    Opcoes.Saida = [&Soma](const QByteArray &Bloco) { Soma.Ler(Bloco); };
    const TExecResultado Resultado =
        TExecUtils::ExecuteAndWait(Programa,
                                   {QStringLiteral("l"), QStringLiteral("-slt"),
                                    QStringLiteral("-spd"), QStringLiteral("--"), Origem},
                                   Pasta, false, Opcoes);
    if (!Resultado.Sucesso())
        throw Falha(
            Resultado.Saida.contains(QLatin1String("Wrong password"))
                ? QStringLiteral("Senha incorreta ou arquivo danificado: %1.").arg(Nativo(Origem))
                : QStringLiteral("Não foi possível ler o conteúdo do arquivo %1.")
                      .arg(Nativo(Origem)),
            Resultado, Programa);
    // Room for the items and a little for the folders' own blocks.
    const qint64 Livre = QStorageInfo(Pasta).bytesAvailable();
    const qint64 Margem = 1024 * 1024 + Soma.Total() / 100;
    if (Livre >= 0 && Soma.Total() > Livre - Margem)
        throw EOrvaErro(QStringLiteral("O arquivo %1 ocupa %2 depois de extraído, mas o disco "
                                       "da pasta %3 tem só %4 livres. Nada foi extraído.")
                            .arg(Nativo(Origem), TTexto::Tamanho(Soma.Total()), Nativo(Pasta),
                                 TTexto::Tamanho(qMax<qint64>(0, Livre))),
                        TCausa::DiscoCheio);
}

void T7Zip::Extrair(const QString &ArquivoNome, const QString &DiretorioDestino,
                    const QString &Senha)
{
    // The first volume of a split set names the set by its base name.
    QString Nome = ArquivoNome;
    if (Nome.endsWith(QLatin1String(".001"), Qt::CaseInsensitive))
        Nome.chop(4);
    if (!FormatoLeitura(Nome))
        throw EOrvaErro(QStringLiteral("Formato não suportado"));
    const QString Programa = ProgramaLocalizar();

    const QString Origem = QFileInfo(ArquivoNome).absoluteFilePath();
    if (!QFileInfo(Origem).isFile())
        throw EOrvaErro(QStringLiteral("O arquivo %1 não existe").arg(Nativo(Origem)),
                        TCausa::ArquivoAusente);
    const QString Destino = QDir::cleanPath(QFileInfo(DiretorioDestino).absoluteFilePath());
    if (!QFileInfo(Destino).isDir()) {
        if (!QDir().mkpath(Destino))
            throw EOrvaErro(
                QStringLiteral("Não foi possível criar a pasta %1").arg(Nativo(Destino)));
        QFile::setPermissions(Destino, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
    }

    // Unpacked into a private folder beside the items' final place: a failed or stopped run
    // leaves nothing half-made, and nothing there is overwritten when the items move in.
    QTemporaryDir Trabalho(TExecUtils::PastaTrabalho(Destino) +
                           QStringLiteral("/.orv-extrair-XXXXXX"));
    if (!Trabalho.isValid())
        throw EOrvaErro(QStringLiteral("Não foi possível extrair o arquivo %1: a pasta %2 não "
                                       "aceita arquivos novos.")
                            .arg(Nativo(Origem), Nativo(Destino)));
    // Removed by bytes: what an archive unpacks may hold names Qt's own removal cannot see.
    Trabalho.setAutoRemove(false);
    const auto Remover = qScopeGuard([&Trabalho] { TExecUtils::PastaApagar(Trabalho.path()); });
    EspacoConferir(Programa, Origem, Senha, Trabalho.path());

    // No "-p": on extraction that would mean an empty password. 7-Zip asks for the password
    // when it meets encrypted data and reads it from standard input, which then ends: a wrong
    // or empty password fails instead of waiting at a prompt.
    // 7-Zip itself drops absolute paths, ".." parts and links that point outside the folder;
    // two items of the same path in one archive are both kept ("-aou").
    TExecOpcoes Opcoes;
    Opcoes.Entrada = Senha.toLocal8Bit() + '\n';
    TLeitorProgresso Leitor;
    Leitor.Ligar(Opcoes, [this](qint64 Valor) { ProgressoAvisar(Valor, 100); });
    Opcoes.Privado = true;

    // No "-o": 7-Zip puts the archive's name in place of a "*" there. It unpacks into its
    // working folder instead, and "-spd" reads the archive's path as it is.
    const TExecResultado Resultado = TExecUtils::ExecuteAndWait(
        Programa,
        {QStringLiteral("x"), QStringLiteral("-bso0"), QStringLiteral("-bsp1"),
         QStringLiteral("-spd"), QStringLiteral("-y"), QStringLiteral("-aou"), QStringLiteral("--"),
         Origem},
        Trabalho.path(), false, Opcoes);
    if (!Resultado.Sucesso()) {
        const QString Inicio =
            Resultado.Saida.contains(QLatin1String("Wrong password"))
                ? QStringLiteral("Senha incorreta ou arquivo danificado: %1.").arg(Nativo(Origem))
                : QStringLiteral("Não foi possível extrair o arquivo %1.").arg(Nativo(Origem));
        throw Falha(Inicio, Resultado, Programa);
    }
    ItensMover(Origem, Trabalho.path(), Destino);
    ProgressoAvisar(100, 100);
}

// The package check compares this listing with what unpacking made, so nothing here may lose a
// byte of a name: the output is kept raw and read line by line after the header.
QList<T7ZipItem> T7Zip::Listar(const QString &ArquivoNome, const QString &Senha)
{
    const QString Programa = ProgramaLocalizar();
    const QString Origem = QFileInfo(ArquivoNome).absoluteFilePath();
    if (!QFileInfo(Origem).isFile())
        throw EOrvaErro(QStringLiteral("O arquivo %1 não existe").arg(Nativo(Origem)),
                        TCausa::ArquivoAusente);
    TExecOpcoes Opcoes;
    Opcoes.Entrada = Senha.toLocal8Bit() + '\n';
    QByteArray Bruta;
    Opcoes.Saida = [&Bruta](const QByteArray &Bloco) { Bruta += Bloco; };
    const TExecResultado Resultado =
        TExecUtils::ExecuteAndWait(Programa,
                                   {QStringLiteral("l"), QStringLiteral("-slt"),
                                    QStringLiteral("-sccUTF-8"), QStringLiteral("--"), Origem},
                                   QFileInfo(Origem).absolutePath(), false, Opcoes);
    if (!Resultado.Sucesso())
        throw Falha(QStringLiteral("Não foi possível listar o arquivo %1.").arg(Nativo(Origem)),
                    Resultado, Programa);

    QList<T7ZipItem> Itens;
    bool Corpo = false;
    for (QByteArray Linha : Bruta.split('\n')) {
        if (Linha.endsWith('\r'))
            Linha.chop(1);
        if (!Corpo) {
            Corpo = Linha == "----------";
            continue;
        }
        if (Linha.startsWith("Path = ")) {
            QByteArray Caminho = Linha.mid(7);
#ifdef Q_OS_WIN
            // 7-Zip for Windows lists folders with "\", the separator it unpacks them with;
            // no name on Windows holds one.
            Caminho.replace('\\', '/');
#endif
            Itens.append({Caminho, false});
        } else if (!Itens.isEmpty() &&
                   (Linha == "Folder = +" || (Linha.startsWith("Attributes = ") &&
                                              Linha.mid(13).split(' ').value(0).contains('D'))))
            Itens.last().Pasta = true;
    }
    if (!Corpo)
        throw EOrvaErro(
            QStringLiteral("O 7-Zip não listou o conteúdo do arquivo %1.").arg(Nativo(Origem)));
    return Itens;
}
