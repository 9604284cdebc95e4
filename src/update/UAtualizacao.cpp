#include "UAtualizacao.h"

#include "UAssinatura.h"
#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UPacote.h"
#include "UTexto.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace TAtualizacao {

namespace {

void TarefaExecutar(const QString &Linha, const QString &Destino, const TBDUsuario &Usuario,
                    TPerguntas &Perguntas)
{
    const QString Caminho = TPacote::TarefaCaminho(Destino, Linha);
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

std::optional<TPacoteAberto> Abrir(const QString &Arquivo, const TBDUsuario &Usuario,
                                   TPerguntas &Perguntas, QStringList *Parcial)
{
    TPacoteAberto Pacote;
    Pacote.Versao = TPacote::VersaoObter(Usuario);
    const QList<TAssinatura::TChave> Chaves = TAssinatura::ChavesConfiaveis();
    Pacote.Destino = TPacote::DestinoMontar(QDir::tempPath(), QDateTime::currentDateTime());
    TPacote::Extrair(Arquivo, Pacote.Destino);

    // Nothing of the package is read before it proved who made it, or the user took the risk;
    // what was refused does not stay on disk.
    const auto Remover = [&] { QDir(Pacote.Destino).removeRecursively(); };
    try {
        const TAssinatura::TVerificacao Verificacao =
            TAssinatura::Verificar(Pacote.Destino, Chaves);
        if (Verificacao.Assinado) {
            Pacote.Assinante = Verificacao.Chave;
        } else if (TAssinatura::AssinaturaExigida()) {
            throw EOrvaErro(QStringLiteral("O pacote de atualização foi recusado: ele não está "
                                           "assinado, e esta instalação só aceita pacotes "
                                           "assinados (ExigirAssinatura=Sim)."));
        } else if (!Perguntas.Confirmar(SemAssinaturaPergunta())) {
            Remover();
            return std::nullopt;
        }
    } catch (...) {
        Remover();
        throw;
    }

    const QStringList Linhas = TPacote::ManifestoLer(Pacote.Destino);
    try {
        TPacote::TarefasListar(Linhas, Pacote.Versao, Pacote.Tarefas);
    } catch (...) {
        if (Parcial)
            *Parcial = Pacote.Tarefas;
        throw;
    }
    try {
        for (const QString &Tarefa : std::as_const(Pacote.Tarefas))
            if (TPacote::TarefaTipo(Tarefa) != TPacote::TTarefaTipo::Outro)
                TPacote::TarefaVerificar(Tarefa);
    } catch (...) {
        Remover();
        throw;
    }
    return Pacote;
}

void Executar(const QStringList &Tarefas, const QString &Destino, const TBDUsuario &Usuario,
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
    QString Arquivo = Copia.Arquivo;
    if (Arquivo.isEmpty() && Scripts)
        Arquivo = CopiaCriar(Usuario, Relato);
    if (!Arquivo.isEmpty() && Copia.Pronta)
        Copia.Pronta(Arquivo);

    for (qsizetype i = 0; i < Tarefas.size(); ++i) {
        const QString &Linha = Tarefas.at(i);
        // Counted and shown before it runs, so the step names the task that failed.
        Relato.Etapa(QStringLiteral("Executando a atualização ") + Linha);
        TEstado::CancelamentoVerificar();
        try {
            TarefaExecutar(Linha, Destino, Usuario, Perguntas);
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
