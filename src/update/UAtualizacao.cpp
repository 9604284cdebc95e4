#include "UAtualizacao.h"

#include "UArvorePacote.h"
#include "UAssinatura.h"
#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UPacote.h"
#include "UPastaPacote.h"
#include "UTexto.h"

#include <QCoreApplication>
#include <QDir>

namespace TAtualizacao {

namespace {

// The task's file, checked against the list right before it is used: what runs or opens is
// the file the list names, read from the run's own private folder.
QString TarefaConferir(const QString &Linha, const QString &Destino,
                       const QHash<QString, QByteArray> &Entradas)
{
    const QString Caminho = TPacote::TarefaCaminho(Destino, Linha);
    if (TPacote::TarefaTipo(Linha) == TPacote::TTarefaTipo::Outro)
        return Caminho;
    // Looked up as Windows finds files (the list holds no two names it sees as one).
    QString Relativo = Linha;
    Relativo.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const auto Entrada = Entradas.constFind(TArvorePacote::ChaveWindows(QDir::cleanPath(Relativo)));
    if (Entrada == Entradas.cend())
        throw EOrvaErro(
            QStringLiteral("O arquivo da tarefa \"%1\" não está no pacote de atualização")
                .arg(Linha));
    if (TAssinatura::Sha256(Caminho) != *Entrada)
        throw EOrvaErro(QStringLiteral("O arquivo da tarefa \"%1\" foi alterado depois de "
                                       "conferido e não foi executado")
                            .arg(Linha));
    return Caminho;
}

void TarefaExecutar(const QString &Linha, const QString &Caminho, const TBDUsuario &Usuario,
                    TPerguntas &Perguntas)
{
    switch (TPacote::TarefaTipo(Linha)) {
    case TPacote::TTarefaTipo::Executavel: {
        // Started by its full path, no arguments and no command interpreter. An installer
        // killed half-way may leave the system broken: a stop waits for its end.
        TExecOpcoes Opcoes;
        Opcoes.Interrompivel = false;
        const TExecResultado Resultado = TExecUtils::ExecuteAndWait(
            Caminho, {}, QCoreApplication::applicationDirPath(), true, Opcoes);
        if (!Resultado.Terminou)
            throw EOrvaErro(
                QStringLiteral("A atualização %1 terminou de forma anormal").arg(Linha));
        if (Resultado.CodigoSaida != 0)
            throw EOrvaErro(QStringLiteral("A atualização %1 terminou com o código de saída %2")
                                .arg(Linha)
                                .arg(Resultado.CodigoSaida));
        break;
    }
    case TPacote::TTarefaTipo::Script:
        TBDUtils(Usuario).ExecutarArquivo(Caminho);
        break;
    case TPacote::TTarefaTipo::Configuracao:
        Perguntas.ArquivoMostrar(Caminho);
        break;
    case TPacote::TTarefaTipo::Outro:
        break;
    }
}

// A dump of the database, named and kept as the backup's, before anything changes it.
QString CopiaCriar(const TBDUsuario &Usuario, TRelato &Relato)
{
    const QString Texto = QStringLiteral("Criando uma cópia de segurança do banco de dados");
    Relato.Situacao(Texto);
    TBDUtils Ferramenta(Usuario);
    try {
        Ferramenta.DumpCriar([&](qint64 Bytes) {
            TEstado::CancelamentoVerificar();
            Relato.Situacao(Texto + QStringLiteral(" — ") + TTexto::Tamanho(Bytes));
        });
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(QStringLiteral("Não foi possível criar a cópia de segurança do banco de "
                                       "dados; nenhuma tarefa da atualização foi executada.\n") +
                        Erro.Mensagem());
    }
    // From now on an error is followed by the offer to show the copy.
    TEstado::DumpNomeDefinir(Ferramenta.DumpNome());
    Relato.Situacao(QStringLiteral("Cópia de segurança do banco de dados: ") +
                    QDir::toNativeSeparators(Ferramenta.DumpNome()));
    return Ferramenta.DumpNome();
}

// The run's own copy of the package, held to the list it opened with: a package file changed
// or replaced since (another signed package, say) runs nothing.
void PacoteReabrir(const TPacoteAberto &Pacote, const QString &Destino)
{
    const TAssinatura::TVerificacao Verificacao =
        Desempacotar(Pacote.Arquivo, Destino, TAssinatura::ChavesConfiaveis());
    const bool Igual =
        Pacote.Assinante.isEmpty()
            ? !Verificacao.Assinado && TAssinatura::ListaMontar(Destino) == Pacote.Lista
            : Verificacao.Assinado && Verificacao.Lista == Pacote.Lista;
    if (!Igual)
        throw EOrvaErro(QStringLiteral("O pacote de atualização %1 mudou depois de aberto; "
                                       "nenhuma tarefa foi executada. Abra-o de novo.")
                            .arg(QDir::toNativeSeparators(Pacote.Arquivo)));
}

QString CopiaAviso(const QString &Copia)
{
    return QStringLiteral("A cópia de segurança %1 guarda o banco de dados como estava antes da "
                          "atualização: restaure-a para voltar atrás.")
        .arg(QDir::toNativeSeparators(Copia));
}

} // namespace

QString SemAssinaturaPergunta()
{
    return QStringLiteral(
        "Este pacote de atualização não está assinado: não há como saber quem o fez nem se foi "
        "alterado depois de feito. Um pacote executa programas e comandos SQL com as permissões "
        "deste computador e do seu banco de dados, e um pacote falso pode apagar ou roubar os "
        "seus dados.\n\nAbra-o somente se ele veio da Orva Sistemas por um meio confiável.\n\n"
        "Deseja abrir o pacote sem assinatura mesmo assim?");
}

TAssinatura::TVerificacao Desempacotar(const QString &Arquivo, const QString &Destino,
                                       const QList<TAssinatura::TChave> &Chaves)
{
    TPacote::Extrair(Arquivo, Destino);
    const TAssinatura::TVerificacao Verificacao = TAssinatura::Verificar(Destino, Chaves);
    // What 7-Zip says the archive holds must be what is on disk: an item it dropped or renamed
    // on the way out is a difference too.
    const QList<T7ZipItem> Listagem = T7Zip().Listar(Arquivo, TPacote::Senha());
    try {
        TArvorePacote::ListagemConferir(Listagem, TArvorePacote::Ler(Destino));
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(QStringLiteral("O pacote de atualização foi recusado: ") + Erro.Mensagem() +
                        QLatin1Char('.'));
    }
    return Verificacao;
}

std::optional<TPacoteAberto> Abrir(const QString &Arquivo, const TBDUsuario &Usuario,
                                   TPerguntas &Perguntas, QStringList *Parcial)
{
    TPacoteAberto Pacote;
    Pacote.Arquivo = Arquivo;
    Pacote.Versao = TPacote::VersaoObter(Usuario);
    const QList<TAssinatura::TChave> Chaves = TAssinatura::ChavesConfiaveis();
    // Read here and gone when this returns: the run unpacks its own copy.
    const TPastaPacote Pasta;
    const QString Destino = Pasta.Caminho(QStringLiteral("pacote")) + QLatin1Char('/');

    // Nothing of the package is read before it proved who made it, or the user took the risk.
    const TAssinatura::TVerificacao Verificacao = Desempacotar(Arquivo, Destino, Chaves);
    if (Verificacao.Assinado) {
        Pacote.Assinante = Verificacao.Chave;
        Pacote.Lista = Verificacao.Lista;
    } else if (TAssinatura::AssinaturaExigida()) {
        throw EOrvaErro(QStringLiteral("O pacote de atualização foi recusado: ele não está "
                                       "assinado, e esta instalação só aceita pacotes "
                                       "assinados (ExigirAssinatura=Sim)."));
    } else if (!Perguntas.Confirmar(SemAssinaturaPergunta())) {
        return std::nullopt;
    }

    const QStringList Linhas = TPacote::ManifestoLer(Destino);
    try {
        TPacote::TarefasListar(Linhas, Pacote.Versao, Pacote.Tarefas);
    } catch (...) {
        if (Parcial)
            *Parcial = Pacote.Tarefas;
        throw;
    }
    for (const QString &Tarefa : std::as_const(Pacote.Tarefas))
        if (TPacote::TarefaTipo(Tarefa) != TPacote::TTarefaTipo::Outro)
            TPacote::TarefaVerificar(Tarefa);
    // What the user agreed to open is what the run may run.
    if (!Verificacao.Assinado)
        Pacote.Lista = TAssinatura::ListaMontar(Destino);
    return Pacote;
}

void Executar(const TPacoteAberto &Pacote, const QStringList &Tarefas, const TBDUsuario &Usuario,
              TPerguntas &Perguntas, TRelato &Relato, const TCopiaSeguranca &Copia)
{
    // The list may have been edited after the package was opened: checked again, whole, before
    // anything runs.
    bool Scripts = false;
    for (const QString &Linha : Tarefas) {
        const TPacote::TTarefaTipo Tipo = TPacote::TarefaTipo(Linha);
        if (Tipo != TPacote::TTarefaTipo::Outro)
            TPacote::TarefaVerificar(Linha);
        Scripts = Scripts || Tipo == TPacote::TTarefaTipo::Script;
    }
    // A folder nobody else can enter, made for this run and gone with it: nothing another
    // account prepared is ever used.
    const TPastaPacote Pasta;
    const QString Destino = Pasta.Caminho(QStringLiteral("pacote")) + QLatin1Char('/');
    Relato.Situacao(QStringLiteral("Extraindo e conferindo o pacote de atualização"));
    PacoteReabrir(Pacote, Destino);

    QString Arquivo = Copia.Arquivo;
    if (Arquivo.isEmpty() && Scripts)
        Arquivo = CopiaCriar(Usuario, Relato);
    if (!Arquivo.isEmpty() && Copia.Pronta)
        Copia.Pronta(Arquivo);

    // Right before the first task: the folder as the list has it, and each task's file once more.
    TAssinatura::Conferir(Destino, Pacote.Lista);
    QHash<QString, QByteArray> Entradas;
    const QHash<QString, QByteArray> Lista = TAssinatura::ListaEntradas(Pacote.Lista);
    for (auto Entrada = Lista.cbegin(); Entrada != Lista.cend(); ++Entrada)
        Entradas.insert(TArvorePacote::ChaveWindows(Entrada.key()), Entrada.value());
    for (qsizetype i = 0; i < Tarefas.size(); ++i) {
        const QString &Linha = Tarefas.at(i);
        // Counted and shown before it runs, so the step names the task that failed.
        Relato.Etapa(QStringLiteral("Executando a atualização ") + Linha);
        TEstado::CancelamentoVerificar();
        try {
            TarefaExecutar(Linha, TarefaConferir(Linha, Destino, Entradas), Usuario, Perguntas);
        } catch (const EOrvaErro &Erro) {
            // The task that failed is named first, then what it said and what became of the rest.
            QString Mensagem = QStringLiteral("A tarefa \"%1\" da atualização falhou.").arg(Linha);
            const qsizetype Restantes = Tarefas.size() - i - 1;
            if (Restantes == 1)
                Mensagem += QStringLiteral(" A tarefa seguinte não foi executada.");
            else if (Restantes > 1)
                Mensagem +=
                    QStringLiteral(" As %1 tarefas seguintes não foram executadas.").arg(Restantes);
            Mensagem += QStringLiteral("\n\n") + Erro.Mensagem();
            if (!Arquivo.isEmpty())
                Mensagem += QStringLiteral("\n\n") + CopiaAviso(Arquivo);
            throw EOrvaErro(Mensagem, Erro.Causa());
        }
    }
}

} // namespace TAtualizacao
