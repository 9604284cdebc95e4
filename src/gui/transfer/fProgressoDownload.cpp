#include "fProgressoDownload.h"

#include "UPassos.h"
#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "UTransferencia.h"
#include "fArquivosDownload.h"
#include "fLoginBackup.h"

#include <QPushButton>

TfrmProgressoDownload::TfrmProgressoDownload(QWidget *Dono) : TfrmProgresso(Dono)
{
    NumeroPassos(4);
    PassoGeral(QStringLiteral("Realizando o download do arquivo"));
}

TfrmProgressoDownload::~TfrmProgressoDownload() = default;

void TfrmProgressoDownload::Executar()
{
    if (Executado())
        return;
    // Both pages must exist before anything starts; their absence is not a download error.
    TfrmLoginBackup *Login = TPassos::PassoObter<TfrmLoginBackup>();
    TfrmArquivosDownload *Navegador = TPassos::PassoObter<TfrmArquivosDownload>();
    ExecutarUmaVez(QStringLiteral("O download foi realizado com sucesso"), [=] {
        Passo(QStringLiteral("Preparando para o download"));
        TPerguntasJanela Perguntas(TPassos::FormPrincipal());
        TRelatoPagina Relato(*this);
        TTransferencia::Baixar(Login->BackupUsuario(), Navegador->Arquivos(),
                               Navegador->DestinoLocal(), Perguntas, Relato);
    });
}

void TfrmProgressoDownload::FalhaTratar(const QString &Motivo, std::exception_ptr Erro)
{
    // The status says the run failed and "Avançar" leads back to the browser to try again; the
    // page keeps the reason, so the user knows what to mend.
    Finalizar(QStringLiteral("Erro ao fazer o download do arquivo"));
    FalhaMostrar(Motivo);
    TPassos::PassoVoltar();
    fDownloadErro = true;
    AvancarReter(false);
    btnAvancar->setEnabled(true);
    RepeticaoOferecer(Erro);
}

TfrmPasso *TfrmProgressoDownload::RepeticaoDestino(TCausa Causa)
{
    switch (Causa) {
    case TCausa::LoginServidor:
    case TCausa::ServidorInacessivel:
    case TCausa::ChaveServidor:
        return TPassos::PassoObter<TfrmLoginBackup>();
    default:
        return nullptr;
    }
}

void TfrmProgressoDownload::btnAvancarClick()
{
    if (!fDownloadErro) {
        TfrmProgresso::btnAvancarClick();
        return;
    }
    // The browser keeps its trees and its list; its "Avançar" makes a new run page.
    hide();
    TPassos::PassoObter<TfrmArquivosDownload>()->show();
}
