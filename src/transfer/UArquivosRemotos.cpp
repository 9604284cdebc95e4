/*
 * Builds remote listings by running ls over an SSH session and splitting its output into names. It
 * also derives the base directory text and the local names that the transfer pages use for
 * downloaded files.
 */
#include "UArquivosRemotos.h"

#include "ULibSSH2.h"

#include <QRegularExpression>

namespace {

// Runs Comando on the server and splits what it prints; Saida and Bytes are filled by Executar and
// are not read here.
QStringList Listar(TLibSSH2 &Ssh, const QString &Comando)
{
    int Saida = 0;
    qint64 Bytes = 0;
    // The exit status is not judged: a missing directory lists as empty.
    return TArquivosRemotos::LinhasSeparar(Ssh.Executar(Comando.toUtf8(), Saida, Bytes));
}

} // namespace

QStringList TArquivosRemotos::LinhasSeparar(const QByteArray &Saida)
{
    // CR/LF comes first among the alternatives, so a Windows line break counts as one break rather
    // than two.
    static const QRegularExpression Quebra(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(Saida).split(Quebra, Qt::SkipEmptyParts);
}

QString TArquivosRemotos::DiretorioBase(const QString &Base)
{
    QString Diretorio = Base;
    if (!Diretorio.endsWith(QLatin1Char('/')))
        Diretorio += QLatin1Char('/');
    return Diretorio + QStringLiteral("temp/");
}

QStringList TArquivosRemotos::DiretoriosListar(TLibSSH2 &Ssh, const QString &Diretorio)
{
    QStringList Entradas;
    // ls -F also marks executables, links, pipes and sockets; only a final "/" is a directory.
    const QStringList Linhas = Listar(
        Ssh, QStringLiteral("ls -F ") + TLibSSH2::ShellAspas(QStringLiteral("./") + Diretorio) +
                 QStringLiteral(" | grep /"));
    for (const QString &Linha : Linhas)
        if (Linha.endsWith(QLatin1Char('/')))
            Entradas << Linha;
    // The folder itself comes last, so its own files form the final category.
    Entradas << QStringLiteral("/");
    return Entradas;
}

QStringList TArquivosRemotos::ArquivosListar(TLibSSH2 &Ssh, const QString &Diretorio,
                                             const QString &Entrada)
{
    // ls -p marks directories with a trailing "/", and grep -v drops those lines.
    return Listar(Ssh, QStringLiteral("ls -p ") +
                           TLibSSH2::ShellAspas(QStringLiteral("./") + Diretorio + Entrada) +
                           QStringLiteral(" | grep -v /"));
}

QString TArquivosRemotos::ArquivoNome(const QString &Caminho)
{
    // With no "/", lastIndexOf gives -1 and the whole path is returned.
    return Caminho.mid(Caminho.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TArquivosRemotos::NomeNumerado(const QString &Nome, TNomeArquivo::TNomesLivres &Usados)
{
    return Usados.Reservar(Nome);
}
