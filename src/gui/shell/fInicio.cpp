#include "fInicio.h"
#include "ui_fInicio.h"

#include "UAplicacao.h"
#include "UEstado.h"
#include "UHistorico.h"
#include "UMensagem.h"
#include "UPassos.h"

#include <QDateTime>
#include <QDir>
#include <QPushButton>

TfrmInicio::TfrmInicio(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmInicio>())
{
    ui->setupUi(this);
    ui->lblVersao->setText(Versao());
    UltimoBackupMostrar();
    TPassos::FormPrincipalDefinir(this);
    TAplicacao::ExcecaoTratadorDefinir(&TfrmInicio::ApplicationEventsException);
}

TfrmInicio::~TfrmInicio() = default;

QString TfrmInicio::Versao()
{
    return QStringLiteral(ORVA_VERSAO);
}

void TfrmInicio::UltimoBackupMostrar()
{
    bool Aviso = false;
    ui->lblUltimoBackup->setText(THistorico::UltimoTexto(QDateTime::currentDateTime(), Aviso));
    // Without a recent proven copy the line warns in red. The padding keeps the accent of its
    // first letter inside the label.
    ui->lblUltimoBackup->setStyleSheet(
        Aviso ? QStringLiteral("font: bold 13px \"Tahoma\"; color: #b00000; padding-top: 3px;")
              : QStringLiteral("font: 13px \"Tahoma\"; color: #484848; padding-top: 3px;"));
}

void TfrmInicio::btnAvancarClick()
{
    // The welcome page stays visible beneath the wizard, but can no longer be used.
    btnAvancar->setEnabled(false);
    btnCancelar->setEnabled(false);
    TPassos::OpcoesMostrar(this);
}

void TfrmInicio::ApplicationEventsException(const QString &Mensagem)
{
    MensagemMostrar(Mensagem, TAplicacao::Titulo(), MB_ICONERROR);
    try {
        const QString Dump = TEstado::DumpNome();
        if (Dump.isEmpty())
            return;
        if (MensagemMostrar(
                QStringLiteral("Ocorreu um erro durante a execução da atualização, mas "
                               "há um arquivo de dump disponível. Você deseja exibi-lo?"),
                TAplicacao::Titulo(), MB_YESNO | MB_ICONQUESTION) == IDYES &&
            !TDialogos::PastaExibir(Dump))
            // No file manager to open: the path, to be copied, is the next best thing.
            MensagemMostrar(QStringLiteral("Não foi possível abrir o gerenciador de arquivos. O "
                                           "arquivo de dump está em:\n\n%1")
                                .arg(QDir::toNativeSeparators(Dump)),
                            TAplicacao::Titulo(), MB_ICONINFORMATION);
    } catch (...) {
        // The dump offer is a courtesy: its own failures stay silent.
    }
}
