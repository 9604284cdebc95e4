/*
 * Run page of the backup. Executar reads the logins and extra files from the earlier pages and
 * hands them to a TExecucaoBackup made on the first run and kept for later ones. RepeticaoDestino
 * maps a failure's cause to the page where it can be mended. Trabalho exposes the kept job to the
 * final page.
 */
#include "fProgressoBackup.h"

#include "UEstado.h"
#include "UExecucaoBackup.h"
#include "UPassos.h"
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"

TfrmProgressoBackup::TfrmProgressoBackup(QWidget *Dono)
    : TfrmProgresso(Dono), fPerguntas(TPassos::FormPrincipal()), fRelato(*this)
{
    FormCreate();
}

TfrmProgressoBackup::~TfrmProgressoBackup() = default;

void TfrmProgressoBackup::FormCreate()
{
    // One step more than the job reports: the bar moves within the send, Finalizar fills it.
    NumeroPassos(TTrabalhoBackup::EtapasQuantidade + 1);
    PassoGeral(QStringLiteral("Realizando o backup do banco de dados"));
}

QString TfrmProgressoBackup::DumpNome() const
{
    return TEstado::DumpNome();
}

const TTrabalhoBackup *TfrmProgressoBackup::Trabalho() const
{
    // Null until the first Executar creates fExecucao.
    return fExecucao ? &fExecucao->Trabalho() : nullptr;
}

void TfrmProgressoBackup::Executar()
{
    ExecutarUmaVez(QStringLiteral("O backup foi enviado com sucesso"), [this] {
        // The pages are read at every run, so whatever was corrected after a failure reaches the
        // repeat.
        const TBDUsuario BD = TPassos::PassoObter<TfrmLoginBD>()->BDUsuario();
        const TBackupUsuario Servidor = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
        QStringList Extras;
        TPassos::PassoObter<TfrmArquivosBackup>()->ArquivosObter(Extras);
        // Made only once: a repeated run reuses the job, and with it the dump and archive already
        // made.
        if (!fExecucao)
            fExecucao = std::make_unique<TExecucaoBackup>(fPerguntas, fRelato);
        fExecucao->Executar(BD, Servidor, Extras);
    });
}

QString TfrmProgressoBackup::DumpDurante() const
{
    return QStringLiteral("o backup");
}

TfrmPasso *TfrmProgressoBackup::RepeticaoDestino(TCausa Causa)
{
    switch (Causa) {
    case TCausa::LoginBanco:
    case TCausa::BancoInacessivel:
    case TCausa::BancoInexistente:
        return TPassos::PassoObter<TfrmLoginBD>();
    case TCausa::LoginServidor:
    case TCausa::ServidorInacessivel:
    case TCausa::ChaveServidor:
    case TCausa::ConexaoPerdida:
        return TPassos::PassoObter<TfrmLoginBackup>();
    case TCausa::ArquivoAusente:
        return TPassos::PassoObter<TfrmArquivosBackup>();
    default:
        // Nothing to mend on an earlier page (a full disk, a copy not confirmed): run again here.
        return this;
    }
}
