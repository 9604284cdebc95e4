#include "UTrabalhoBackup.h"

#include "UEstado.h"
#include "UTexto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Packing percent on the current-step line; each report may stop the packing.
class TCompactarProgresso final : public T7ZipProgress
{
public:
    explicit TCompactarProgresso(TRelato &Relato) : fRelato(Relato) {}

    void Progress(qint64 Value, qint64 MaxValue) override
    {
        TEstado::CancelamentoVerificar();
        const int Percentual = MaxValue > 0 ? int(Value * 100 / MaxValue) : 0;
        if (Percentual == fUltimo)
            return;
        fUltimo = Percentual;
        fRelato.Situacao(
            QStringLiteral("Compactando o backup — %1%").arg(qBound(0, Percentual, 100)));
        fRelato.Andamento(qBound(0, Percentual, 100), 100);
    }

private:
    TRelato &fRelato;
    int fUltimo = -1;
};
} // namespace

TTrabalhoBackup::TTrabalhoBackup(TPerguntas &Perguntas, TRelato &Relato)
    : fPerguntas(Perguntas), fRelato(Relato)
{
}

QString TTrabalhoBackup::ArquivoCompactadoNome(const QString &Dump)
{
    if (Dump.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive))
        return Dump.chopped(4) + QStringLiteral(".7z");
    return Dump + QStringLiteral(".7z");
}

void TTrabalhoBackup::Executar(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                               const QStringList &Extras)
{
    // A packing level mistyped in the settings fails now, not after a long dump.
    TBackup::NivelCompactacao();
    if (DumpAproveitavel(BD)) {
        fRelato.Etapa(QStringLiteral("Criando o backup"));
        fRelato.Situacao(QStringLiteral("Aproveitando o backup já criado"));
    } else {
        DumpCriar(BD);
    }

    TBackup Backup(fPerguntas, fRelato);
    fRelato.Etapa(QStringLiteral("Preparando para o upload"));
    if (ArquivoAproveitavel(Extras))
        fRelato.Situacao(QStringLiteral("Aproveitando o arquivo já compactado"));
    else
        ArquivoCriar(Backup, Extras);

    fRelato.Etapa(QStringLiteral("Fazendo login na nuvem"));
    Backup.Login(Servidor);

    fRelato.Etapa(QStringLiteral("Enviando o backup para a nuvem"));
    // Named here: on a retry the archive was made by an earlier run, not by this Backup.
    fNuvemCaminho = TBackup::NuvemCaminho(fArquivoNome);
    Backup.Realizar(fArquivoNome, fNuvemCaminho);
    fSha512 = Backup.Sha512();
}

QString TTrabalhoBackup::BancoChave(const TBDUsuario &BD)
{
    return QStringList{BD.Empresa(), BD.BD(), BD.Host(), BD.Porta(), BD.Usuario()}.join(
        QChar(0x1F));
}

bool TTrabalhoBackup::DumpAproveitavel(const TBDUsuario &BD) const
{
    return !fDumpNome.isEmpty() && fDumpChave == BancoChave(BD) && QFileInfo::exists(fDumpNome);
}

bool TTrabalhoBackup::ArquivoAproveitavel(const QStringList &Extras) const
{
    return !fArquivoNome.isEmpty() && fArquivoExtras == Extras &&
           fArquivoNome == ArquivoCompactadoNome(fDumpNome) && QFileInfo::exists(fArquivoNome);
}

void TTrabalhoBackup::DumpCriar(const TBDUsuario &BD)
{
    TBDUtils Ferramenta(BD);
    fRelato.Etapa(QStringLiteral("Criando o backup"));
    fArquivoNome.clear();
    // The bar follows the dump's growth against the size of the tables; the dump of the last
    // tables may be a little larger, so the bar waits near the end rather than overshoot.
    const qint64 Esperado = Ferramenta.TamanhoDados();
    Ferramenta.DumpCriar([this, Esperado](qint64 Bytes) {
        TEstado::CancelamentoVerificar();
        fRelato.Situacao(QStringLiteral("Criando o backup — %1").arg(TTexto::Tamanho(Bytes)));
        if (Esperado > 0)
            fRelato.Andamento(qMin(Bytes, Esperado * 95 / 100), Esperado);
    });
    fDumpNome = Ferramenta.DumpNome();
    fDumpChave = BancoChave(BD);
    // From now on an error is followed by the offer to show the dump.
    TEstado::DumpNomeDefinir(fDumpNome);
    AnterioresRemover();
    fRelato.Situacao(QStringLiteral("Criando o backup"));
    fPerguntas.ArquivoMostrar(fDumpNome);
    TEstado::CancelamentoVerificar();
}

void TTrabalhoBackup::AnterioresRemover() const
{
    // Private data does not pile up: only the latest run's dump and archive stay on disk.
    const QFileInfo Dump(fDumpNome);
    const QString Arquivo = QFileInfo(ArquivoCompactadoNome(fDumpNome)).fileName();
    const QFileInfoList Antigos = Dump.dir().entryInfoList(
        {QStringLiteral("backup_*.sql"), QStringLiteral("backup_*.7z")}, QDir::Files);
    for (const QFileInfo &Antigo : Antigos)
        if (Antigo.fileName() != Dump.fileName() && Antigo.fileName() != Arquivo)
            QFile::remove(Antigo.absoluteFilePath());
}

void TTrabalhoBackup::ArquivoCriar(TBackup &Backup, const QStringList &Extras)
{
    const QStringList Arquivos = QStringList(Extras) << fDumpNome;
    TCompactarProgresso Progresso(fRelato);
    Backup.Compactar(ArquivoCompactadoNome(fDumpNome), Arquivos, &Progresso);
    fArquivoNome = Backup.ArquivoCompactado();
    fArquivoExtras = Extras;
}
