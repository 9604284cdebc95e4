#include "fProgressoDownload.h"

#include "U7Zip.h"
#include "UArquivosRemotos.h"
#include "UBackup.h"
#include "UPassos.h"
#include "fArquivosDownload.h"
#include "fLoginBackup.h"

#include <QDir>
#include <QPushButton>
#include <QSet>

TfrmProgressoDownload::TfrmProgressoDownload(QWidget *Dono) : TfrmProgresso(Dono)
{
    NumeroPassos(4);
    PassoGeral(QStringLiteral("Realizando o download do arquivo"));
}

TfrmProgressoDownload::~TfrmProgressoDownload() = default;

void TfrmProgressoDownload::Executar()
{
    if (fExecutado)
        return;
    fExecutado = true;
    // Both pages must exist before anything starts; their absence is not a download error.
    TPassos::PassoObter<TfrmLoginBackup>();
    TPassos::PassoObter<TfrmArquivosDownload>();
    AvancarReter(true);
    Passo(QStringLiteral("Preparando para o download"));
    try {
        Baixar();
        Finalizar(QStringLiteral("O download foi realizado com sucesso"));
    } catch (...) {
        // The status says the run failed and the way back to the browser lets the user try
        // again; the current-step line keeps the reason, so the user knows what to mend.
        QString Motivo;
        try {
            throw;
        } catch (const EOrvaErro &E) {
            Motivo = E.Mensagem();
        } catch (...) {
        }
        Finalizar(QStringLiteral("Erro ao fazer o download do arquivo"));
        SituacaoAtualMostrar(Motivo);
        TPassos::PassoVoltar();
        fDownloadErro = true;
    }
    AvancarReter(false);
    btnAvancar->setEnabled(true);
}

void TfrmProgressoDownload::Baixar()
{
    TfrmArquivosDownload *Navegador = TPassos::PassoObter<TfrmArquivosDownload>();
    TBackup Backup;
    Passo(QStringLiteral("Fazendo login na nuvem"));
    Backup.Login(TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario());

    const QString Destino = Navegador->DestinoLocal();
    if (!QDir(Destino).exists() && !QDir().mkdir(Destino))
        throw EOrvaErro(QStringLiteral("Erro ao criar o diretório de destino: %1")
                            .arg(QDir::toNativeSeparators(Destino)));

    const QStringList Arquivos = Navegador->Arquivos();
    fTotal = int(Arquivos.size());
    // Files of the same name from different folders are all kept, under numbered names.
    QSet<QString> Usados;
    for (int i = 0; i < fTotal; ++i) {
        fAtual = i + 1;
        Passo(QStringLiteral("Fazendo o download dos arquivos (%1 de %2)").arg(fAtual).arg(fTotal));
        const QString Nome =
            TArquivosRemotos::NomeNumerado(TArquivosRemotos::ArquivoNome(Arquivos.at(i)), Usados);
        const QString Local = Destino + Nome;
        Backup.Download(Arquivos.at(i), Local);
        const int Ponto = Nome.lastIndexOf(QLatin1Char('.'));
        if (Ponto >= 0 && Nome.mid(Ponto) == QLatin1String(".7z"))
            T7Zip().Extrair(Local, Destino, QString());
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
