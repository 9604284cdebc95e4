#include "UTransferencia.h"

#include "U7Zip.h"
#include "UArquivosRemotos.h"
#include "UChaveBackup.h"
#include "UCodigoRecuperacao.h"
#include "UExecUtils.h"
#include "UNomeArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// The password of an encrypted backup fetched as a file, from its seal beside it on the server
// ("<arquivo>.chave"); empty when there is none.
QString SenhaBuscar(TBackup &Backup, const QString &Remoto, TPerguntas &Perguntas)
{
    const QString Nuvem = TChaveBackup::Nome(Remoto);
    if (!Backup.Existe(Nuvem))
        return QString();
    // In this run's private folder, gone with it.
    const QTemporaryDir Pasta(TExecUtils::PastaExecucao() + QStringLiteral("/chave_XXXXXX"));
    if (!Pasta.isValid())
        throw EOrvaErro(QStringLiteral("Não foi possível criar uma pasta temporária em %1")
                            .arg(QDir::toNativeSeparators(TExecUtils::PastaExecucao())));
    const QString Local = Backup.Download(Nuvem, Pasta.filePath(QStringLiteral("selo.chave")));
    return TCodigoRecuperacao::SenhaAbrir(TChaveBackup::Ler(Local), QString(), Perguntas);
}
} // namespace

namespace TTransferencia {

QList<TCategoria> Listar(const TBackupUsuario &Usuario, const QString &Diretorio,
                         TPerguntas &Perguntas, TRelato &Relato)
{
    TBackup Backup(Perguntas, Relato);
    Relato.Situacao(QStringLiteral("Fazendo login na nuvem"));
    Backup.Login(Usuario);

    Relato.Situacao(QStringLiteral("Obtendo a lista de diretórios"));
    QList<TCategoria> Categorias;
    for (const QString &Entrada : TArquivosRemotos::DiretoriosListar(Backup.Cliente(), Diretorio))
        Categorias.append({Entrada, {}});
    const int n = int(Categorias.size());
    for (int i = 0; i < n; ++i) {
        TCategoria &Categoria = Categorias[i];
        Relato.Situacao(QStringLiteral("Obtendo os arquivos do diretório  (%1 de %2)\n%3")
                            .arg(i + 1)
                            .arg(n)
                            .arg(Categoria.Entrada));
        Categoria.Arquivos =
            TArquivosRemotos::ArquivosListar(Backup.Cliente(), Diretorio, Categoria.Entrada);
    }
    return Categorias;
}

void Baixar(const TBackupUsuario &Usuario, const QStringList &Arquivos, const QString &Destino,
            TPerguntas &Perguntas, TRelato &Relato)
{
    // A name the server gave must be a plain file name here: "..\\x.bat" or "CON" would be
    // written elsewhere or opened as a device on Windows.
    for (const QString &Remoto : Arquivos) {
        const QString Nome = TArquivosRemotos::ArquivoNome(Remoto);
        const QString Motivo = TNomeArquivo::Motivo(Nome);
        if (!Motivo.isEmpty())
            throw EOrvaErro(QStringLiteral("O arquivo \"%1\" do servidor não pode ser baixado: "
                                           "%2. Nenhum arquivo foi baixado; desmarque-o ou peça "
                                           "à Orva Sistemas que o renomeie.")
                                .arg(Nome, Motivo));
    }

    TBackup Backup(Perguntas, Relato);
    Relato.Etapa(QStringLiteral("Fazendo login na nuvem"));
    Backup.Login(Usuario);

    // The destination is made one level deep, but a Linux account may have no desktop folder
    // yet, and the default destination is a folder in it.
    const QString Pai = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(Destino))).path();
    if (!QFileInfo::exists(Pai) &&
        Pai == QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)))
        QDir().mkpath(Pai);
    if (!QDir(Destino).exists() && !QDir().mkdir(Destino))
        throw EOrvaErro(QStringLiteral("Erro ao criar o diretório de destino: %1")
                            .arg(QDir::toNativeSeparators(Destino)));

    // Nothing in the folder is replaced: a name already there, or fetched before in this run,
    // gives a numbered one.
    TNomeArquivo::TNomesLivres Usados;
    for (const QString &Nome : QDir(Destino).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot))
        Usados.Ocupar(Nome);
    const int Total = int(Arquivos.size());
    for (int i = 0; i < Total; ++i) {
        Relato.Etapa(
            QStringLiteral("Fazendo o download dos arquivos (%1 de %2)").arg(i + 1).arg(Total));
        const QString Nome =
            TArquivosRemotos::NomeNumerado(TArquivosRemotos::ArquivoNome(Arquivos.at(i)), Usados);
        const QString Local = Backup.Download(Arquivos.at(i), Destino + Nome);
        Usados.Ocupar(QFileInfo(Local).fileName());
        if (Local.endsWith(QLatin1String(".7z")))
            T7Zip().Extrair(Local, Destino, SenhaBuscar(Backup, Arquivos.at(i), Perguntas));
    }
}

QString Enviar(const TBackupUsuario &Usuario, const QStringList &Arquivos, const QString &Diretorio,
               TPerguntas &Perguntas, TRelato &Relato)
{
    // Only the temporary folder is wanted; the empty file made to find it is ours to remove.
    const QString Temporario = TExecUtils::ArquivoTemporarioNome();
    if (Temporario.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível usar a pasta temporária"));
    QFile::remove(Temporario);
    const QString Arquivo =
        QDir::toNativeSeparators(QFileInfo(Temporario).absolutePath() + QStringLiteral("/temp.7z"));

    if (QFileInfo::exists(Arquivo) && !QFile::remove(Arquivo)) {
        Relato.Situacao(
            QStringLiteral("Não foi possível substituir o arquivo de atualização existente"));
        return QString();
    }
    Relato.Situacao(QStringLiteral("Compactando os arquivos..."));
    T7Zip Zip;
    Zip.NivelDefinir(TBackup::NivelCompactacao());
    Zip.Compactar(Arquivos, Arquivo, QString());

    const QString Nuvem = QStringLiteral("./") + Diretorio + QFileInfo(Arquivo).fileName();
    TBackup Backup(Perguntas, Relato);
    Relato.Situacao(QStringLiteral("Fazendo login na nuvem"));
    Backup.Login(Usuario);
    Relato.Situacao(QStringLiteral("Enviando o backup para a nuvem"));
    Backup.Realizar(Arquivo, Nuvem);
    return Nuvem;
}

} // namespace TTransferencia
