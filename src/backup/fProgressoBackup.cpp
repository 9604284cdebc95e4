/*
 * Runs the backup as four steps, reading the other wizard pages through TPassos, so those pages
 * must exist before Executar starts. The dump's name is stored in TEstado as soon as the dump
 * exists, and the compression and sending follow. The dump callback and the packing progress both
 * call TEstado::CancelamentoVerificar, so a stop request throws EOrvaCancelado from inside the
 * long work and ends Executar early.
 */
#include "fProgressoBackup.h"

#include "UAplicacao.h"
#include "UBDUtils.h"
#include "UBackup.h"
#include "UEstado.h"
#include "UPassos.h"
#include "fArquivo.h"
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"

#include <QPushButton>

namespace {
// Packing percent on the run page; each report may stop the packing.
class TCompactarProgresso final : public T7ZipProgress
{
public:
    explicit TCompactarProgresso(TfrmProgresso &Pagina) : fPagina(Pagina) {}

    void Progress(qint64 Value, qint64 MaxValue) override
    {
        TEstado::CancelamentoVerificar();
        // Whole percent from the two counts: Value 50 of MaxValue 200 gives 25. A MaxValue of zero
        // gives 0 instead of dividing by zero.
        const int Percentual = MaxValue > 0 ? int(Value * 100 / MaxValue) : 0;
        // Reports that do not change the whole percent are dropped, so thousands of small reports
        // redraw the label at most about a hundred times.
        if (Percentual == fUltimo)
            return;
        fUltimo = Percentual;
        // qBound keeps the text within 0..100 even when Value runs past MaxValue.
        fPagina.SituacaoAtualMostrar(
            QStringLiteral("Compactando o backup — %1%").arg(qBound(0, Percentual, 100)));
    }

private:
    TfrmProgresso &fPagina;
    // Starts at -1, which no computed percent equals, so the first report, even at 0%, is always
    // shown.
    int fUltimo = -1;
};
} // namespace

TfrmProgressoBackup::TfrmProgressoBackup(QWidget *Dono) : TfrmProgresso(Dono)
{
    FormCreate();
}

TfrmProgressoBackup::~TfrmProgressoBackup() = default;

void TfrmProgressoBackup::FormCreate()
{
    // Four, matching the four Passo calls in Executar: creating, preparing, logging in and
    // sending.
    NumeroPassos(4);
    PassoGeral(QStringLiteral("Realizando o backup do banco de dados"));
}

QString TfrmProgressoBackup::DumpNome() const
{
    return TEstado::DumpNome();
}

QString TfrmProgressoBackup::ArquivoCompactadoNome(const QString &Dump)
{
    // "dados.sql" or "dados.SQL" becomes "dados.7z"; a name without that ending keeps it, so
    // "dados.dump" becomes "dados.dump.7z".
    if (Dump.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive))
        return Dump.chopped(4) + QStringLiteral(".7z");
    return Dump + QStringLiteral(".7z");
}

void TfrmProgressoBackup::Executar()
{
    // "Avançar" waits for the end of the run, whatever the counter says.
    AvancarReter(true);
    // Only turned back on after Finalizar, so it stays off if any step throws.
    btnAvancar->setEnabled(false);

    TfrmLoginBD *LoginBD = TPassos::PassoObter<TfrmLoginBD>();
    TfrmLoginBackup *LoginBackup = TPassos::PassoObter<TfrmLoginBackup>();
    TfrmArquivosBackup *Extras = TPassos::PassoObter<TfrmArquivosBackup>();

    TBDUtils BD(LoginBD->BDUsuario());
    Passo(QStringLiteral("Criando o backup"));
    BD.DumpCriar([this](qint64 Bytes) {
        TEstado::CancelamentoVerificar();
        SituacaoAtualMostrar(QStringLiteral("Criando o backup — %1")
                                 .arg(TBackupLibSSH2Progress::TamanhoTexto(Bytes)));
    });
    // The name is read only after DumpCriar has returned, once the dump is complete.
    const QString Dump = BD.DumpNome();
    // The error handler offers the dump from now on.
    TEstado::DumpNomeDefinir(Dump);
    SituacaoAtualMostrar(QStringLiteral("Criando o backup"));
    TfrmArquivo::Mostrar(TPassos::FormPrincipal(), Dump);
    TEstado::CancelamentoVerificar();

    {
        // The block ends the life of Backup and Progresso before the run is reported as finished.
        TBackup Backup;
        Passo(QStringLiteral("Preparando para o upload"));
        QStringList Arquivos;
        Extras->ArquivosObter(Arquivos);
        // The dump goes last, after the extra files from the files page.
        Arquivos << Dump;
        TCompactarProgresso Progresso(*this);
        // Progresso is a stack object and stays alive for the whole Compactar call that reports
        // through it.
        Backup.Compactar(ArquivoCompactadoNome(Dump), Arquivos, &Progresso);

        Passo(QStringLiteral("Fazendo login na nuvem"));
        Backup.Login(LoginBackup->BackupUsuario());

        Passo(QStringLiteral("Enviando o backup para a nuvem"));
        Backup.Realizar();
    }

    Finalizar(QStringLiteral("O backup foi enviado com sucesso"));
    btnAvancar->setEnabled(true);
}
