#include "UAtualizacao.h"

#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UPacote.h"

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
        // Started by its full path, no arguments and no command interpreter.
        const TExecResultado Resultado =
            TExecUtils::ExecuteAndWait(Caminho, {}, QCoreApplication::applicationDirPath(), true);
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

} // namespace

TPacoteAberto Abrir(const QString &Arquivo, const TBDUsuario &Usuario, QStringList *Parcial)
{
    TPacoteAberto Pacote;
    Pacote.Versao = TPacote::VersaoObter(Usuario);
    Pacote.Destino = TPacote::DestinoMontar(QDir::tempPath(), QDateTime::currentDateTime());
    TPacote::Extrair(Arquivo, Pacote.Destino);
    const QStringList Linhas = TPacote::ManifestoLer(Pacote.Destino);
    try {
        TPacote::TarefasListar(Linhas, Pacote.Versao, Pacote.Tarefas);
    } catch (...) {
        if (Parcial)
            *Parcial = Pacote.Tarefas;
        throw;
    }
    return Pacote;
}

void Executar(const QStringList &Tarefas, const QString &Destino, const TBDUsuario &Usuario,
              TPerguntas &Perguntas, TRelato &Relato)
{
    for (const QString &Linha : Tarefas) {
        // Counted and shown before it runs, so the step names the task that failed.
        Relato.Etapa(QStringLiteral("Executando a atualização ") + Linha);
        TEstado::CancelamentoVerificar();
        TarefaExecutar(Linha, Destino, Usuario, Perguntas);
    }
}

} // namespace TAtualizacao
