// The restore's side of encrypted backups: the sealed password fetched and opened.
#include "UChaveBackup.h"
#include "UCodigoRecuperacao.h"
#include "UErro.h"
#include "UEstado.h"
#include "URestauro.h"

#include <QFile>

namespace {
// Tries a code; false when it does not open the seal (any other failure raises).
bool Tentar(const QByteArray &Selo, const QString &Codigo, QString &Senha)
{
    try {
        Senha = TChaveBackup::AbrirCodigo(Selo, Codigo);
        return true;
    } catch (const EOrvaErro &Erro) {
        if (Erro.Causa() != TCausa::CodigoRecuperacao)
            throw;
        return false;
    }
}
} // namespace

QString TRestauro::SenhaAbrir(const QString &Chave, const QString &Codigo, TPerguntas &Perguntas)
{
    const QByteArray Selo = TChaveBackup::Ler(Chave);
    QString Senha;
    if (!Codigo.isEmpty() && Tentar(Selo, Codigo, Senha))
        return Senha;
    if (const std::optional<QString> Guardado = TCodigoRecuperacao::SistemaLer())
        if (*Guardado != Codigo && Tentar(Selo, *Guardado, Senha))
            return Senha;
    // Three tries, as at any password prompt; an empty answer gives up at once.
    QString Texto = QStringLiteral("Este backup foi criptografado em outro computador (ou o "
                                   "código de recuperação não está no cofre de senhas deste). "
                                   "Digite o código de recuperação anotado no primeiro backup "
                                   "criptografado:");
    for (int Tentativa = 0; Tentativa < 3; ++Tentativa) {
        const QString Digitado = Perguntas.CodigoPedir(Texto);
        TEstado::CancelamentoVerificar();
        if (Digitado.trimmed().isEmpty())
            break;
        if (Tentar(Selo, Digitado, Senha))
            return Senha;
        Texto = QStringLiteral("O código digitado não abre este backup. Confira cada grupo de "
                               "letras e números e digite-o de novo:");
    }
    throw EOrvaErro(QStringLiteral("O backup é criptografado e nenhum código de recuperação "
                                   "informado o abre: digite o código anotado no primeiro backup "
                                   "criptografado, ou peça à Orva Sistemas que o abra."),
                    TCausa::CodigoRecuperacao);
}

QString TRestauro::SenhaBuscar(TBackup &Backup, const QString &Arquivo, const QString &Local)
{
    const QString Nuvem = TChaveBackup::Nome(QStringLiteral("./backup/") + Arquivo);
    // Archives made before encryption have no seal: they restore as they are.
    if (!Backup.Existe(Nuvem))
        return QString();
    const QString Chave = Backup.Download(Nuvem, TChaveBackup::Nome(Local));
    const QString Senha = SenhaAbrir(Chave, fCodigo, fPerguntas);
    QFile::remove(Chave);
    return Senha;
}
