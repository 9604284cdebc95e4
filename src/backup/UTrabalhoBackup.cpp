/*
 * Runs the backup job in a fixed order. It checks settings and inputs, dumps the database, and
 * packs the dump with the extra files, encrypted when the key setting is on and optionally
 * streamed to the first server while packing. Then it sends and proves the copy on the servers and
 * applies the retention cleanup. Dump and archive names, with the database key and extras they
 * belong to, survive between calls on the same object. A retry therefore skips the dump or the
 * packing whose files still exist for the same database and extras. Progress goes through fRelato,
 * and fPerguntas is asked to show the dump.
 */
#include "UTrabalhoBackup.h"

#include "UBDProgramas.h"
#include "UChaveBackup.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UEstado.h"
#include "UPercentual.h"
#include "UServidores.h"
#include "UTexto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTrabalhoBackup::TTrabalhoBackup(TPerguntas &Perguntas, TRelato &Relato)
    : fPerguntas(Perguntas), fRelato(Relato)
{
}

QString TTrabalhoBackup::ArquivoCompactadoNome(const QString &Dump)
{
    // The match ignores case, so "backup.SQL" becomes "backup.7z". A name without ".sql" keeps its
    // ending and gains ".7z": "dump.bak" becomes "dump.bak.7z".
    if (Dump.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive))
        return Dump.chopped(4) + QStringLiteral(".7z");
    return Dump + QStringLiteral(".7z");
}

void TTrabalhoBackup::Executar(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                               const QStringList &Extras)
{
    // A setting, port or extra file that would fail the run fails it now, not after a long dump.
    Conferir(BD, Servidor, Extras);
    // A dump is reused only for the same database key, and only while its file is still on disk.
    if (DumpAproveitavel(BD)) {
        fRelato.Etapa(QStringLiteral("Criando o backup"));
        fRelato.Situacao(QStringLiteral("Aproveitando o backup já criado"));
    } else {
        DumpCriar(BD);
    }

    TBackup Backup(fPerguntas, fRelato);
    std::unique_ptr<TEnvioSimultaneo> Simultaneo;
    fRelato.Etapa(QStringLiteral("Preparando para o upload"));
    // Simultaneous sending is set up only when packing happens; a reused archive is sent whole by
    // ServidoresEnviar.
    if (ArquivoAproveitavel(Extras)) {
        fRelato.Situacao(QStringLiteral("Aproveitando o arquivo já compactado"));
    } else {
        // Streaming goes only to the first server of the list.
        if (EnvioSimultaneoLigado())
            Simultaneo = std::make_unique<TEnvioSimultaneo>(
                Servidor, TBackup::Servidores(Servidor).constFirst(),
                ArquivoCompactadoNome(fDumpNome));
        ArquivoCriar(Backup, Extras, Simultaneo.get());
    }

    ServidoresEnviar(Backup, Servidor, Simultaneo.get());
    // The cleanup is reached only after ServidoresEnviar returned, once the copy is proven.
    Limpar(Backup);
}

void TTrabalhoBackup::Limpar(TBackup &Backup)
{
    // The copy is proven: neither a stop nor a failure here may make the run a failure.
    fLimpeza = TRetencaoPlano();
    try {
        fRelato.Situacao(QStringLiteral("Removendo backups antigos do servidor"));
        fLimpeza = TRetencao::Aplicar(Backup.Cliente(), QFileInfo(fNuvemCaminho).fileName());
        fRelato.Situacao(TRetencao::Resumo(fLimpeza));
    } catch (const EOrvaCancelado &) {
        fLimpeza.Recusa = QStringLiteral("a limpeza foi interrompida");
    } catch (const EOrvaErro &Erro) {
        fLimpeza.Recusa = QStringLiteral("a limpeza falhou: %1").arg(Erro.Mensagem());
    }
}

bool TTrabalhoBackup::EnvioSimultaneoLigado()
{
    // An unset value counts as on. ConfiguracaoConferir calls this early so that a value SimNao
    // rejects fails before the dump.
    return TConfiguracao::SimNao(QStringLiteral("EnviarDuranteCompactacao")).value_or(true);
}

void TTrabalhoBackup::ConfiguracaoConferir()
{
    // These calls are made only for their checks; every value they return is discarded.
    TBackup::NivelCompactacao();
    EnvioSimultaneoLigado();
    TBackup::TempoLimiteConexao();
    TRetencaoPolitica::Ler();
    TBDProgramas::PastaConfigurada();
    TChaveBackup::Ligada();
    // A pinned key is accepted when it reads either as a map of keys per server or as a valid
    // fingerprint. The error message shows at most 80 characters of it.
    const QString Fixada = TConfiguracao::Ler(QStringLiteral("ServidorBackupChave")).trimmed();
    // A map of keys per server is read with the list it names (Conferir).
    if (!Fixada.isEmpty() && !TServidores::ChavesPorServidor(Fixada) &&
        !TServidores::ImpressaoDigitalValida(Fixada))
        throw EOrvaErro(
            QStringLiteral("A configuração ServidorBackupChave=%1 em %2 não é uma "
                           "impressão digital SHA-256: escreva-a como o ssh-keygen -l "
                           "a mostra, \"SHA256:\" seguido de 43 letras, números, "
                           "\"+\" ou \"/\", ou apague a linha para que a chave do "
                           "servidor seja conferida pelos servidores conhecidos.")
                .arg(Fixada.left(80), QDir::toNativeSeparators(TConfiguracao::Arquivo())));
}

void TTrabalhoBackup::Conferir(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                               const QStringList &Extras)
{
    ConfiguracaoConferir();
    TBackup::Servidores(Servidor);
    bool Ok = false;
    const int Porta = BD.Porta().trimmed().toInt(&Ok);
    // An empty port passes this check. Values such as "0", "70000" or "abc" raise with
    // TCausa::LoginBanco.
    if (!BD.Porta().trimmed().isEmpty() && (!Ok || Porta < 1 || Porta > 65535))
        throw EOrvaErro(QStringLiteral("A porta do banco de dados \"%1\" é inválida: informe um "
                                       "número de 1 a 65535")
                            .arg(BD.Porta()),
                        TCausa::LoginBanco);
    for (const QString &Caminho : Extras) {
        const QFileInfo Info(Caminho);
        if (!Info.exists())
            throw EOrvaErro(QStringLiteral("O arquivo extra %1 não foi encontrado: ele foi "
                                           "movido ou apagado. Ponha-o de volta ou tire-o da "
                                           "lista de arquivos extras.")
                                .arg(QDir::toNativeSeparators(Caminho)),
                            TCausa::ArquivoAusente);
        // A directory also needs execute permission to be walked. Both this case and an unreadable
        // file carry TCausa::ArquivoAusente.
        if (!Info.isReadable() || (Info.isDir() && !Info.isExecutable()))
            throw EOrvaErro(QStringLiteral("O arquivo extra %1 não pode ser lido por este "
                                           "usuário (permissão negada). Libere a leitura ou tire-o "
                                           "da lista de arquivos extras.")
                                .arg(QDir::toNativeSeparators(Caminho)),
                            TCausa::ArquivoAusente);
    }
}

QString TTrabalhoBackup::BancoChave(const TBDUsuario &BD)
{
    // The fields are joined with U+001F, so ("a","bc") and ("ab","c") give different keys unless a
    // field itself holds that character.
    return QStringList{BD.Empresa(), BD.BD(), BD.Host(), BD.Porta(), BD.Usuario()}.join(
        QChar(0x1F));
}

bool TTrabalhoBackup::DumpAproveitavel(const TBDUsuario &BD) const
{
    return !fDumpNome.isEmpty() && fDumpChave == BancoChave(BD) && QFileInfo::exists(fDumpNome);
}

bool TTrabalhoBackup::ArquivoAproveitavel(const QStringList &Extras) const
{
    // Reuse requires an archive made from the current dump name, with the same extras in the same
    // order. If it was encrypted, its seal file must still exist.
    return !fArquivoNome.isEmpty() && fArquivoExtras == Extras &&
           fArquivoNome == ArquivoCompactadoNome(fDumpNome) && QFileInfo::exists(fArquivoNome) &&
           (fChaveNome.isEmpty() || QFileInfo::exists(fChaveNome));
}

void TTrabalhoBackup::DumpCriar(const TBDUsuario &BD)
{
    TBDUtils Ferramenta(BD);
    fRelato.Etapa(QStringLiteral("Criando o backup"));
    // Cleared first, because a new dump makes any earlier archive unfit for reuse.
    fArquivoNome.clear();
    // The bar follows the dump's growth against the size of the tables; the dump of the last
    // tables may be a little larger, so the bar waits near the end rather than overshoot.
    const qint64 Esperado = Ferramenta.TamanhoDados();
    Ferramenta.DumpCriar([this, Esperado](qint64 Bytes) {
        // Checked on every progress tick, so a stop interrupts the dump.
        TEstado::CancelamentoVerificar();
        fRelato.Situacao(QStringLiteral("Criando o backup — %1").arg(TTexto::Tamanho(Bytes)));
        // The bar is capped at 95%: with 100 MB expected and 120 MB written it shows 95 of 100. An
        // unknown size of 0 leaves the bar untouched.
        if (Esperado > 0)
            fRelato.Andamento(qMin(Bytes, Esperado * 95 / 100), Esperado);
    });
    fDumpNome = Ferramenta.DumpNome();
    fDumpChave = BancoChave(BD);
    // From now on an error is followed by the offer to show the dump.
    TEstado::DumpNomeDefinir(fDumpNome);
    // Called only after the new dump exists, so its name is the one kept.
    AnterioresRemover();
    fRelato.Situacao(QStringLiteral("Criando o backup"));
    fPerguntas.ArquivoMostrar(fDumpNome);
    // After the dump is shown, a stop asked for meanwhile ends the run before packing.
    TEstado::CancelamentoVerificar();
}

void TTrabalhoBackup::AnterioresRemover() const
{
    // Private data does not pile up: only the latest run's dump and archive stay on disk.
    const QFileInfo Dump(fDumpNome);
    // The archive and seal names are derived from the new dump, so these files are spared too.
    const QString Arquivo = QFileInfo(ArquivoCompactadoNome(fDumpNome)).fileName();
    const QFileInfoList Antigos =
        Dump.dir().entryInfoList({QStringLiteral("backup_*.sql"), QStringLiteral("backup_*.7z"),
                                  TChaveBackup::Nome(QStringLiteral("backup_*.7z"))},
                                 QDir::Files);
    // Only files in the dump's folder that match the backup patterns are considered, and a removal
    // that fails is ignored.
    for (const QFileInfo &Antigo : Antigos)
        if (Antigo.fileName() != Dump.fileName() && Antigo.fileName() != Arquivo &&
            Antigo.fileName() != TChaveBackup::Nome(Arquivo))
            QFile::remove(Antigo.absoluteFilePath());
}

void TTrabalhoBackup::ArquivoCriar(TBackup &Backup, const QStringList &Extras,
                                   TEnvioSimultaneo *Simultaneo)
{
    // The dump is placed after the extra files in the list handed to Compactar.
    const QStringList Arquivos = QStringList(Extras) << fDumpNome;
    fArquivoNome.clear();
    fChaveNome.clear();
    QByteArray Selo;
    // The password is prepared before packing; an empty one means a plain archive.
    const QString Senha = CifraPreparar(Selo);
    TPercentual Progresso(fRelato, QStringLiteral("Compactando o backup"));
    Backup.Compactar(ArquivoCompactadoNome(fDumpNome), Arquivos, &Progresso, Senha, Simultaneo);
    // The seal is written only after Compactar returned, beside the archive.
    if (!Senha.isEmpty())
        ChaveGravar(Selo);
    // This is set last: if Compactar raises, fArquivoNome stays empty and a retry packs again.
    fArquivoNome = Backup.ArquivoCompactado();
    fArquivoExtras = Extras;
}
