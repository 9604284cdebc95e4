/*
 * Reads an unpacked package folder into sets of relative "/" paths, with files and folders kept
 * apart, and checks each name by its raw bytes. It also holds the rules for package paths: each
 * part must be acceptable on its own, no two paths may collide once Windows folds case and
 * trailing dots, and the archive's listing must match what extraction left on disk. On Linux a
 * recursive opendir/readdir walk with lstat sees non-UTF-8 names and links as they are, while
 * Windows uses QDirIterator. Every rejection is an EOrvaErro that names the offending path.
 */
#include "UArvorePacote.h"

#include "UErro.h"
#include "UNomeArquivo.h"

#include <QDir>
#include <QFile>
#include <QHash>

#ifdef Q_OS_WIN
#include <QDirIterator>
#include <QFileInfo>
#else
#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#endif

namespace {

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// A name as the user can read it: bytes that are not UTF-8 shown as \xNN.
QString Legivel(const QByteArray &Bytes)
{
    // Each byte outside 0x20..0x7E becomes a two-digit lowercase hex escape, and this includes
    // every byte of a multibyte UTF-8 character. For example, byte 0xE9 becomes "\xe9".
    QString Texto;
    for (const char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        Texto += B >= 0x20 && B < 0x7F ? QString(QLatin1Char(C))
                                       : QStringLiteral("\\x%1").arg(B, 2, 16, QLatin1Char('0'));
    }
    return Texto;
}

// The name in UTF-8, or nothing when its bytes are not exactly a UTF-8 text.
bool Utf8(const QByteArray &Bytes, QString &Texto)
{
    Texto = QString::fromUtf8(Bytes);
    // fromUtf8 replaces invalid sequences with U+FFFD, so the bytes round-trip unchanged only when
    // they were valid UTF-8.
    return Texto.toUtf8() == Bytes;
}

#ifndef Q_OS_WIN
struct TPastaFechar
{
    // Used as the unique_ptr deleter, so the directory handle is closed even when the loop below
    // throws.
    void operator()(DIR *D) const { closedir(D); }
};

void PastaLer(const QByteArray &Raiz, const QByteArray &Relativa,
              TArvorePacote::TConteudo &Conteudo)
{
    // At the top level Relativa is empty and the root itself is opened. Deeper calls append "/"
    // and the relative path.
    const QByteArray Caminho = Relativa.isEmpty() ? Raiz : Raiz + '/' + Relativa;
    const std::unique_ptr<DIR, TPastaFechar> Pasta(opendir(Caminho.constData()));
    if (!Pasta)
        throw EOrvaErro(QStringLiteral("Não foi possível ler a pasta %1").arg(Legivel(Caminho)));
    while (const dirent *Item = readdir(Pasta.get())) {
        const QByteArray Nome(Item->d_name);
        if (Nome == "." || Nome == "..")
            continue;
        // This is the path relative to the root, as raw bytes. For example, "a/b" is the entry b
        // inside folder a.
        const QByteArray Bytes = Relativa.isEmpty() ? Nome : Relativa + '/' + Nome;
        QString Texto;
        if (!Utf8(Bytes, Texto))
            throw EOrvaErro(QStringLiteral("o nome %1 não é um texto UTF-8 válido, e um pacote só "
                                           "pode conter nomes válidos")
                                .arg(Legivel(Bytes)));
        struct stat Estado = {};
        // lstat rather than stat, so a symbolic link is reported as itself and never followed.
        if (lstat((Raiz + '/' + Bytes).constData(), &Estado) != 0)
            throw EOrvaErro(QStringLiteral("Não foi possível ler %1").arg(Texto));
        if (S_ISLNK(Estado.st_mode))
            throw EOrvaErro(
                QStringLiteral("%1 é um link, e um pacote não pode conter links").arg(Texto));
        if (S_ISDIR(Estado.st_mode)) {
            // The folder is recorded before its contents and then walked depth-first with the same
            // Conteudo.
            Conteudo.Pastas << Texto;
            PastaLer(Raiz, Bytes, Conteudo);
        } else if (S_ISREG(Estado.st_mode)) {
            Conteudo.Arquivos << Texto;
        } else {
            // Sockets, FIFOs and devices all end here.
            throw EOrvaErro(QStringLiteral("%1 não é um arquivo comum").arg(Texto));
        }
    }
}
#endif

} // namespace

namespace TArvorePacote {

TConteudo Ler(const QString &Raiz)
{
    TConteudo Conteudo;
#ifdef Q_OS_WIN
    // Windows keeps names in UTF-16 and Qt reads them whole.
    const QDir Base(Raiz);
    // Hidden and System are included so no entry escapes the check, and NoDotAndDotDot skips the
    // self and parent entries.
    QDirIterator Item(Raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (Item.hasNext()) {
        Item.next();
        const QFileInfo Info = Item.fileInfo();
        // relativeFilePath yields "/"-separated paths, the same form the Linux walk produces.
        const QString Relativo = Base.relativeFilePath(Info.filePath());
        // A lone surrogate is to UTF-16 what a stray byte is to UTF-8.
        if (QString::fromUtf8(Relativo.toUtf8()) != Relativo)
            throw EOrvaErro(QStringLiteral("o nome %1 não é um texto Unicode válido, e um pacote "
                                           "só pode conter nomes válidos")
                                .arg(Nativo(Relativo)));
        // A junction is refused like a symbolic link.
        if (Info.isSymbolicLink() || Info.isJunction())
            throw EOrvaErro(QStringLiteral("%1 é um link, e um pacote não pode conter links")
                                .arg(Nativo(Relativo)));
        if (Info.isDir())
            Conteudo.Pastas << Relativo;
        else if (Info.isFile())
            Conteudo.Arquivos << Relativo;
        else
            throw EOrvaErro(QStringLiteral("%1 não é um arquivo comum").arg(Nativo(Relativo)));
    }
#else
    // encodeName turns the absolute root into local 8-bit bytes, so the whole walk works on the
    // names exactly as stored.
    PastaLer(QFile::encodeName(QDir(Raiz).absolutePath()), QByteArray(), Conteudo);
#endif
    return Conteudo;
}

QString CaminhoProblema(const QString &Caminho)
{
    if (Caminho.isEmpty())
        return QStringLiteral("caminho vazio");
    // A backslash is refused before splitting, because Windows would read it as a separator.
    if (Caminho.contains(QLatin1Char('\\')))
        return QStringLiteral("caractere não permitido em %1").arg(Caminho);
    // split keeps empty pieces, so a leading, trailing or doubled "/" reaches Motivo as an empty
    // name. The first part that has a reason decides the message.
    for (const QString &Parte : Caminho.split(QLatin1Char('/'))) {
        const QString Motivo = TNomeArquivo::Motivo(Parte);
        if (!Motivo.isEmpty())
            return QStringLiteral("caminho fora do padrão: %1 (%2)").arg(Caminho, Motivo);
    }
    return QString();
}

QString ChaveWindows(const QString &Caminho)
{
    QStringList Partes = Caminho.split(QLatin1Char('/'));
    for (QString &Parte : Partes) {
        // For example, "Readme. " becomes "README", because trailing dots and blanks are removed
        // before upper-casing.
        while (Parte.endsWith(QLatin1Char('.')) || Parte.endsWith(QLatin1Char(' ')))
            Parte.chop(1);
        // One character for one, as the file system's own table maps them (no "ß" -> "SS").
        for (QChar &C : Parte)
            C = C.toUpper();
    }
    return Partes.join(QLatin1Char('/'));
}

void WindowsConferir(const QStringList &Caminhos)
{
    QHash<QString, QString> Vistos; // key -> the path (or folder of one) first seen with it
    for (const QString &Caminho : Caminhos) {
        // The path itself and each folder above it: "a/x" and "A/y" share a folder there.
        for (qsizetype Fim = Caminho.size(); Fim > 0;
             Fim = Caminho.lastIndexOf(QLatin1Char('/'), Fim - 1)) {
            const QString Parte = Caminho.left(Fim);
            const QString Chave = ChaveWindows(Parte);
            const auto Visto = Vistos.constFind(Chave);
            // The first spelling seen for a key is kept. For example, after "Doc/x", the path
            // "doc/y" gets the new key "DOC/Y", but its folder "doc" has key "DOC", which was
            // already seen as "Doc", so it throws.
            if (Visto == Vistos.cend())
                Vistos.insert(Chave, Parte);
            else if (*Visto != Parte)
                throw EOrvaErro(QStringLiteral("%1 e %2 são o mesmo nome no Windows")
                                    .arg(Nativo(*Visto), Nativo(Parte)));
            else
                break; // its folders were seen with it
        }
    }
}

void ListagemConferir(const QList<T7ZipItem> &Listagem, const TConteudo &Conteudo)
{
    // Files and folders are kept apart, so one name listed once as a file and once as a folder is
    // not counted as a repeat.
    QSet<QString> Arquivos, Pastas;
    for (const T7ZipItem &Item : Listagem) {
        QString Caminho;
        if (!Utf8(Item.Caminho, Caminho))
            throw EOrvaErro(QStringLiteral("o nome %1 não é um texto UTF-8 válido, e um pacote só "
                                           "pode conter nomes válidos")
                                .arg(Legivel(Item.Caminho)));
        QSet<QString> &Destino = Item.Pasta ? Pastas : Arquivos;
        // An item is refused if it is listed twice, if its path breaks the path rules, or if no
        // entry of the same kind exists on disk.
        if (Destino.contains(Caminho) || !CaminhoProblema(Caminho).isEmpty() ||
            !(Item.Pasta ? Conteudo.Pastas.contains(Caminho) : Conteudo.Arquivos.contains(Caminho)))
            throw EOrvaErro(QStringLiteral("o item %1 do pacote não corresponde ao que foi "
                                           "extraído")
                                .arg(Nativo(Caminho)));
        Destino.insert(Caminho);
    }
    // The reverse direction: every extracted file must be named by the listing.
    for (const QString &Arquivo : Conteudo.Arquivos)
        if (!Arquivos.contains(Arquivo))
            throw EOrvaErro(QStringLiteral("o arquivo %1 não consta da listagem do pacote")
                                .arg(Nativo(Arquivo)));
    // 7-Zip may leave out a folder that only holds files; one it lists must be on disk (above),
    // and every folder on disk must hold a listed item or be listed itself.
    QSet<QString> Acima = Pastas;
    // Every ancestor of each listed file counts as accounted for. For example, "a/b/f" adds "a"
    // and "a/b".
    for (const QString &Arquivo : std::as_const(Arquivos))
        for (qsizetype Barra = Arquivo.indexOf(QLatin1Char('/')); Barra >= 0;
             Barra = Arquivo.indexOf(QLatin1Char('/'), Barra + 1))
            Acima << Arquivo.left(Barra);
    for (const QString &Pasta : Conteudo.Pastas)
        if (!Acima.contains(Pasta))
            throw EOrvaErro(
                QStringLiteral("a pasta %1 não consta da listagem do pacote").arg(Nativo(Pasta)));
}

} // namespace TArvorePacote
