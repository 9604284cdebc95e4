// The maker's side of signed packages: the list of a folder and the package built from it.
#include "UArvorePacote.h"
#include "UAssinatura.h"
#include "UErro.h"
#include "UEstado.h"
#include "UPacote.h"
#include "UPastaPacote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

bool AssinaturaArquivo(const QString &Relativo)
{
    return Relativo == QLatin1String(TAssinatura::ListaNome) ||
           Relativo == QLatin1String(TAssinatura::AssinaturaNome);
}

// A block at a time, with a stop heard between blocks: packages reach hundreds of MB.
void Copiar(const QString &Origem, const QString &Alvo)
{
    QFile Entrada(Origem);
    QFile Saida(Alvo);
    const auto Falhou = [&] {
        return EOrvaErro(
            QStringLiteral("Não foi possível copiar o arquivo %1").arg(Nativo(Origem)));
    };
    if (!QDir().mkpath(QFileInfo(Alvo).absolutePath()) || !Entrada.open(QIODevice::ReadOnly) ||
        !Saida.open(QIODevice::NewOnly))
        throw Falhou();
    QByteArray Bloco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 Lidos = Entrada.read(Bloco.data(), Bloco.size());
        if (Lidos < 0 || (Lidos > 0 && Saida.write(Bloco.constData(), Lidos) != Lidos))
            throw Falhou();
        if (Lidos == 0)
            break;
        QCoreApplication::processEvents();
        TEstado::CancelamentoVerificar();
    }
    if (!Saida.flush() || !Saida.setPermissions(Entrada.permissions()))
        throw Falhou();
}

// The manifest's task lines are checked as opening checks them, for every version at once.
void ManifestoConferir(const QString &Raiz)
{
    const QStringList Linhas = TPacote::ManifestoLer(Raiz + QLatin1Char('/'));
    try {
        TPacote::TarefasConferir(Linhas);
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(QStringLiteral("O pacote não foi criado: %1").arg(Erro.Mensagem()));
    }
}

} // namespace

namespace TAssinatura {

QByteArray ListaMontar(const QString &Pasta)
{
    const QString Raiz = QDir(Pasta).absolutePath();
    if (!QFileInfo(Raiz).isDir())
        throw EOrvaErro(QStringLiteral("A pasta %1 não existe").arg(Nativo(Raiz)));
    const TArvorePacote::TConteudo Arvore = TArvorePacote::Ler(Raiz);
    if (!Arvore.Arquivos.contains(QStringLiteral("manifesto.txt")))
        throw EOrvaErro(
            QStringLiteral("A pasta %1 não tem o manifesto.txt na raiz").arg(Nativo(Raiz)));
    QList<QByteArray> Caminhos;
    QStringList Nomes;
    for (const QString &Arquivo : Arvore.Arquivos) {
        if (AssinaturaArquivo(Arquivo))
            continue; // left by an earlier signing: replaced
        const QString Problema = TArvorePacote::CaminhoProblema(Arquivo);
        if (!Problema.isEmpty())
            throw EOrvaErro(QStringLiteral("O arquivo %1 não pode ir num pacote: %2")
                                .arg(Nativo(Arquivo), Problema));
        Caminhos << Arquivo.toUtf8();
        Nomes << Arquivo;
    }
    try {
        TArvorePacote::WindowsConferir(Nomes);
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(QStringLiteral("A pasta %1 não pode ir num pacote: %2")
                            .arg(Nativo(Raiz), Erro.Mensagem()));
    }
    std::sort(Caminhos.begin(), Caminhos.end());
    QByteArray Lista = QByteArray(ListaCabecalho) + '\n';
    for (const QByteArray &Caminho : std::as_const(Caminhos)) {
        TEstado::CancelamentoVerificar();
        Lista += Sha256(QDir(Raiz).filePath(QString::fromUtf8(Caminho))) + "  " + Caminho + '\n';
    }
    return Lista;
}

int PacoteCriar(const QString &Pasta, const QString &Saida, const QByteArray &ChavePrivadaPem,
                const QString &Senha)
{
    const QString Raiz = QDir(Pasta).absolutePath();
    const QByteArray Lista = ListaMontar(Raiz);
    ManifestoConferir(Raiz);
    const QByteArray Assinatura = Assinar(Lista, ChavePrivadaPem);

    // The package is packed from a copy holding exactly the signed files, so nothing else in the
    // maker's folder (an empty folder, an old signature) goes along. The copy lives in a private
    // folder of its own, gone on every end.
    const TPastaPacote Trabalho;
    const QString Copia = Trabalho.Caminho(QStringLiteral("pacote"));
    const QDir Destino(Copia);
    const QHash<QString, QByteArray> Arquivos = ListaEntradas(Lista);
    for (auto Entrada = Arquivos.cbegin(); Entrada != Arquivos.cend(); ++Entrada)
        Copiar(QDir(Raiz).filePath(Entrada.key()), Destino.filePath(Entrada.key()));
    const auto Gravar = [&](const char *Nome, const QByteArray &Dados) {
        QFile Arquivo(Destino.filePath(QLatin1String(Nome)));
        if (!Arquivo.open(QIODevice::NewOnly) || Arquivo.write(Dados) != Dados.size() ||
            !Arquivo.flush())
            throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo %1")
                                .arg(Nativo(Arquivo.fileName())));
    };
    Gravar(ListaNome, Lista);
    Gravar(AssinaturaNome, Assinatura);

    // What is packed passes the same check the customer's program makes, under this key: the
    // copy may not hold anything the maker's folder did not sign.
    Verificar(Copia, {ChavePublica(ChavePrivadaPem)});

    QStringList Itens;
    for (const QString &Nome :
         Destino.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        Itens << Destino.filePath(Nome);
    T7Zip().Compactar(Itens, Saida, Senha);
    return int(Arquivos.size());
}

} // namespace TAssinatura
