#include "fTarefas.h"
#include "ui_fTarefas.h"

#include "UAplicacao.h"
#include "UAtualizacao.h"
#include "UMensagem.h"
#include "UPacote.h"
#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "fLoginBD.h"
#include "fProgresso.h"

TfrmTarefas::TfrmTarefas(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmTarefas>())
{
    ui->setupUi(this);
    btnAvancar->setEnabled(false);
    TabOrdemDefinir({ui->memTarefas});
    setTabOrder(btnCancelar, ui->btnAbrir);
    connect(ui->btnAbrir, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnAbrirClick(); }); });
}

TfrmTarefas::~TfrmTarefas() = default;

void TfrmTarefas::btnAbrirClick()
{
    const QString Arquivo = TDialogos::ArquivoAbrir(
        this, QStringLiteral("Selecione o arquivo de atualização"),
        QStringLiteral("Arquivo de atualização (*.7z)"), QStringLiteral("7z"));
    if (!Arquivo.isEmpty())
        PacoteAbrir(Arquivo);
}

void TfrmTarefas::PacoteAbrir(const QString &ArquivoNome)
{
    // The page is held while the package opens; it changes only once the opening succeeded, so
    // the list on screen always belongs to the folder the run will use.
    const TOcupado Ocupado(*this);
    const TAtualizacao::TPacoteAberto Pacote =
        TAtualizacao::Abrir(ArquivoNome, TPassos::PassoObter<TfrmLoginBD>()->BDUsuario());
    fDestino = Pacote.Destino;
    fVersao = Pacote.Versao;
    ui->memTarefas->setPlainText(Pacote.Tarefas.join(QLatin1Char('\n')));
    btnAvancar->setEnabled(true);
}

QString TfrmTarefas::VersaoObter(const TBDUsuario &Usuario)
{
    fVersao = TPacote::VersaoObter(Usuario);
    return fVersao;
}

QStringList TfrmTarefas::Tarefas() const
{
    return TPacote::LinhasSeparar(ui->memTarefas->toPlainText());
}

void TfrmTarefas::Atualizar(const TBDUsuario &Usuario, TfrmProgresso *frmProgresso)
{
    const QStringList Linhas = Tarefas();
    frmProgresso->NumeroPassos(int(Linhas.size()));
    // ".config" files open in the viewer owned by this page.
    TPerguntasJanela Perguntas(this);
    TRelatoPagina Relato(*frmProgresso);
    TAtualizacao::Executar(Linhas, fDestino, Usuario, Perguntas, Relato);
}
