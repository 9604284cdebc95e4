/*
 * Runs the restore as a progress page. Executar reads the backup server login, the chosen backup,
 * the database login and the destination from the earlier pages and hands them to one TRestauro.
 * When the run succeeds it fills a report box created here hidden, which is placed below the
 * progress bar only then. After a failure, RepeticaoDestino turns its cause into the page where it
 * can be corrected.
 */
#include "fProgressoRestauro.h"

#include "UPassos.h"
#include "URestauro.h"
#include "fBackupsRestauro.h"
#include "fDestinoRestauro.h"
#include "fLoginBDRestauro.h"
#include "fLoginBackup.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

TfrmProgressoRestauro::TfrmProgressoRestauro(QWidget *Dono)
    : TfrmProgresso(Dono), fPerguntas(TPassos::FormPrincipal()), fRelato(*this)
{
    // One step more than the job reports: the bar moves within the last, Finalizar fills it.
    NumeroPassos(TRestauro::EtapasQuantidade + 1);
    PassoGeral(QStringLiteral("Restaurando o backup do banco de dados"));
    // Where a failure would be shown: a run that succeeded has none.
    fRelatorio = new QPlainTextEdit(this);
    fRelatorio->setObjectName(QStringLiteral("memRelatorio"));
    fRelatorio->setReadOnly(true);
    fRelatorio->setStyleSheet(QStringLiteral("font: 12px \"Tahoma\";"));
    fRelatorio->hide();
    // The bar's place on the form is kept so RelatorioMostrar(false) can put it back.
    fBarraTopo = ProgressBar()->y();
}

TfrmProgressoRestauro::~TfrmProgressoRestauro() = default;

void TfrmProgressoRestauro::RelatorioMostrar(bool Mostrar)
{
    // Once the run is over the bar goes up below the banner and the report takes the space
    // down to the buttons: the current-step line is empty by then.
    QProgressBar *Barra = ProgressBar();
    Barra->move(Barra->x(), Mostrar ? BarraTopoRelatorio : fBarraTopo);
    // Example: a bar at y 176 and 20 px high ends at 195, so the report starts at 204 and ends 8
    // px above btnAvancar.
    const int Topo = Barra->geometry().bottom() + 1 + Espaco;
    fRelatorio->setGeometry(FalhaArea()->x(), Topo, FalhaArea()->width(),
                            btnAvancar->y() - Espaco - Topo);
    fRelatorio->setVisible(Mostrar);
}

void TfrmProgressoRestauro::Executar()
{
    // Each run, including a repeat after a failure, starts with the original layout and no report.
    RelatorioMostrar(false);
    ExecutarUmaVez(QStringLiteral("O backup foi restaurado e conferido"), [this] {
        const TBackupUsuario Servidor = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
        const std::optional<TBackupNuvem> Backup =
            TPassos::PassoObter<TfrmBackupsRestauro>()->Backup();
        const TBDUsuario BD = TPassos::PassoObter<TfrmLoginBDRestauro>()->BDUsuario();
        const auto *Destino = TPassos::PassoObter<TfrmDestinoRestauro>();
        // This cause sends "Tentar novamente" back to the backup list.
        if (!Backup)
            throw EOrvaErro(QStringLiteral("Nenhum backup foi escolhido."), TCausa::BackupInvalido);
        // The TRestauro is made on the first run and reused on later attempts, with the same
        // question window and report page.
        if (!fRestauro)
            fRestauro = std::make_unique<TRestauro>(fPerguntas, fRelato);
        fRestauro->OrigemDefinir(Backup->Servidor);
        fRestauro->Executar(Servidor, Backup->Nome, BD, Destino->Destino(), Destino->Substituir());
        // Reached only when Executar returns; a run that throws leaves the report hidden.
        fRelatorio->setPlainText(fRestauro->Relatorio());
        RelatorioMostrar(true);
    });
}

TfrmPasso *TfrmProgressoRestauro::RepeticaoDestino(TCausa Causa)
{
    switch (Causa) {
    case TCausa::LoginBanco:
    case TCausa::BancoInacessivel:
    case TCausa::PermissaoBanco:
        return TPassos::PassoObter<TfrmLoginBDRestauro>();
    case TCausa::LoginServidor:
    case TCausa::ServidorInacessivel:
    case TCausa::ChaveServidor:
    case TCausa::ConexaoPerdida:
        return TPassos::PassoObter<TfrmLoginBackup>();
    case TCausa::BackupInvalido:
        return TPassos::PassoObter<TfrmBackupsRestauro>();
    case TCausa::DestinoExistente:
    case TCausa::BancoInexistente:
        return TPassos::PassoObter<TfrmDestinoRestauro>();
    default:
        // Any other cause, or one with no page to correct, repeats this page.
        return this;
    }
}
