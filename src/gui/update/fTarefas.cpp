#include "fTarefas.h"
#include "ui_fTarefas.h"

#include "UAplicacao.h"
#include "UAtualizacao.h"
#include "UEstado.h"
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
    // the list on screen always belongs to the package the run will use.
    const TOcupado Ocupado(*this);
    TPerguntasJanela Perguntas(this);
    const std::optional<TAtualizacao::TPacoteAberto> Pacote = TAtualizacao::Abrir(
        ArquivoNome, TPassos::PassoObter<TfrmLoginBD>()->BDUsuario(), Perguntas);
    if (!Pacote)
        return; // an unsigned package the user chose not to open
    fPacote = *Pacote;
    fVersao = Pacote->Versao;
    ui->memTarefas->setPlainText(Pacote->Tarefas.join(QLatin1Char('\n')));
    if (fPacote.Assinante.isEmpty()) {
        ui->lblAssinatura->setText(
            QStringLiteral("Pacote sem assinatura: aberto por sua confirmação"));
        ui->lblAssinatura->setStyleSheet(
            QStringLiteral("font: bold 13px \"Tahoma\"; color: #b00020;"));
    } else {
        ui->lblAssinatura->setText(
            QStringLiteral("Pacote assinado por: %1").arg(fPacote.Assinante));
        ui->lblAssinatura->setStyleSheet(QStringLiteral("font: 13px \"Tahoma\"; color: #2e7d32;"));
    }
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

void TfrmTarefas::Atualizar(const TBDUsuario &Usuario, TfrmProgresso *frmProgresso,
                            std::function<void(const QString &Arquivo)> CopiaPronta)
{
    const QStringList Linhas = Tarefas();
    frmProgresso->NumeroPassos(int(Linhas.size()));
    // ".config" files open in the viewer owned by this page.
    TPerguntasJanela Perguntas(this);
    TRelatoPagina Relato(*frmProgresso);
    TAtualizacao::TCopiaSeguranca Copia;
    // In "Backup e atualização" the backup's own dump holds the database as it was; only the
    // backup run records one before this page's run.
    Copia.Arquivo = TEstado::DumpNome();
    Copia.Pronta = std::move(CopiaPronta);
    TAtualizacao::Executar(fPacote, Linhas, Usuario, Perguntas, Relato, Copia);
}
