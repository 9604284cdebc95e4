/*
 * Lets the user pick an update package, unpacks it and shows in a text box the manifest's tasks
 * that apply to the installed version, then runs those tasks one by one when the progress page
 * calls Atualizar. PacoteAbrir needs the database login page's user and stores the version in
 * fVersao and the unpacked folder in fDestino. TarefaExecutar later relies on both. The tasks that
 * run are read back from the box's text, not kept from the listing.
 */
#include "fTarefas.h"
#include "ui_fTarefas.h"

#include "UAplicacao.h"
#include "UBDUtils.h"
#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UMensagem.h"
#include "UPacote.h"
#include "UPassos.h"
#include "fArquivo.h"
#include "fLoginBD.h"
#include "fProgresso.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// "Abrir a atualização" stays disabled while an opening runs: the version query and the
// unpacking serve the GUI's events, so a second click would otherwise start a second opening.
class TBotaoBloqueio
{
public:
    // Disabling happens on construction, so the button is off for the whole opening.
    explicit TBotaoBloqueio(QWidget *Botao) : fBotao(Botao) { fBotao->setEnabled(false); }
    // Runs also when PacoteAbrir raises, so a failed opening leaves the button usable again.
    ~TBotaoBloqueio()
    {
        if (fBotao)
            fBotao->setEnabled(true);
    }
    TBotaoBloqueio(const TBotaoBloqueio &) = delete;
    TBotaoBloqueio &operator=(const TBotaoBloqueio &) = delete;

private:
    // A QPointer turns null if the button is destroyed first, and the destructor then leaves it
    // alone.
    QPointer<QWidget> fBotao;
};

} // namespace

TfrmTarefas::TfrmTarefas(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmTarefas>())
{
    ui->setupUi(this);
    // "Avançar" stays off until a package has been opened and its tasks listed.
    btnAvancar->setEnabled(false);
    TabOrdemDefinir({ui->memTarefas});
    setTabOrder(btnCancelar, ui->btnAbrir);
    // The click runs inside TAplicacao::Proteger rather than calling btnAbrirClick directly.
    connect(ui->btnAbrir, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnAbrirClick(); }); });
}

TfrmTarefas::~TfrmTarefas() = default;

void TfrmTarefas::btnAbrirClick()
{
    const QString Arquivo = TDialogos::ArquivoAbrir(
        this, QStringLiteral("Selecione o arquivo de atualização"),
        QStringLiteral("Arquivo de atualização (*.7z)"), QStringLiteral("7z"));
    // A cancelled dialog gives an empty name and nothing happens.
    if (!Arquivo.isEmpty())
        PacoteAbrir(Arquivo);
}

void TfrmTarefas::PacoteAbrir(const QString &ArquivoNome)
{
    const TBotaoBloqueio Bloqueio(ui->btnAbrir);

    // Nothing is unpacked before the version is known.
    VersaoObter(TPassos::PassoObter<TfrmLoginBD>()->BDUsuario());

    // Both the folder name and the extraction come only after the version query has succeeded.
    fDestino = TPacote::DestinoMontar(QDir::tempPath(), QDateTime::currentDateTime());
    TPacote::Extrair(ArquivoNome, fDestino);
    const QStringList Linhas = TPacote::ManifestoLer(fDestino);

    ui->memTarefas->clear();
    QStringList Tarefas;
    // When TarefasListar raises on a bad line, the catch shows the tasks accepted before it, then
    // passes the error on. "Avançar" is then not enabled.
    try {
        TPacote::TarefasListar(Linhas, fVersao, Tarefas);
    } catch (...) {
        ui->memTarefas->setPlainText(Tarefas.join(QLatin1Char('\n')));
        throw;
    }
    ui->memTarefas->setPlainText(Tarefas.join(QLatin1Char('\n')));
    btnAvancar->setEnabled(true);
}

QString TfrmTarefas::VersaoObter(const TBDUsuario &Usuario)
{
    fVersao = TPacote::VersaoObter(Usuario);
    return fVersao;
}

QStringList TfrmTarefas::Tarefas() const
{
    // What runs is whatever the box holds, split as LinhasSeparar splits it.
    return TPacote::LinhasSeparar(ui->memTarefas->toPlainText());
}

void TfrmTarefas::Atualizar(const TBDUsuario &Usuario, TfrmProgresso *frmProgresso)
{
    const QStringList Linhas = Tarefas();
    // One progress step per line, including lines of a type that does nothing.
    frmProgresso->NumeroPassos(int(Linhas.size()));
    for (const QString &Linha : Linhas) {
        // Counted and shown before it runs, so the step names the task that failed.
        frmProgresso->Passo(QStringLiteral("Executando a atualização ") + Linha);
        // A cancel takes effect after the step is shown but before its task starts.
        TEstado::CancelamentoVerificar();
        TarefaExecutar(Linha, Usuario);
    }
}

void TfrmTarefas::TarefaExecutar(const QString &Linha, const TBDUsuario &Usuario)
{
    // TarefaCaminho raises when the line's path would leave fDestino, so nothing outside the
    // package runs or opens.
    const QString Caminho = TPacote::TarefaCaminho(fDestino, Linha);
    switch (TPacote::TarefaTipo(Linha)) {
    case TPacote::TTarefaTipo::Executavel: {
        // Started by its full path, no arguments and no command interpreter.
        const TExecResultado Resultado =
            TExecUtils::ExecuteAndWait(Caminho, {}, QCoreApplication::applicationDirPath(), true);
        // A crash or kill gives Terminou false; a normal end with any nonzero code fails too,
        // naming the code.
        if (!Resultado.Terminou)
            throw EOrvaErro(
                QStringLiteral("A atualização %1 terminou de forma anormal").arg(Linha));
        if (Resultado.CodigoSaida != 0)
            throw EOrvaErro(QStringLiteral("A atualização %1 terminou com o código de saída %2")
                                .arg(Linha)
                                .arg(Resultado.CodigoSaida));
        break;
    }
    case TPacote::TTarefaTipo::Script: {
        // SQL scripts run over a connection opened with the logged-in user's login.
        TBDUtils BD(Usuario);
        BD.ExecutarArquivo(Caminho);
        break;
    }
    case TPacote::TTarefaTipo::Configuracao:
        TfrmArquivo::Mostrar(this, Caminho);
        break;
    // Other files are counted as steps but nothing is done with them.
    case TPacote::TTarefaTipo::Outro:
        break;
    }
}
