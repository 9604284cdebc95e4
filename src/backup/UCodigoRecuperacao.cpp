#include "UCodigoRecuperacao.h"

#include "UChaveBackup.h"
#include "UErro.h"
#include "UEstado.h"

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

namespace TCodigoRecuperacao {

std::optional<QString> Ler(TCofre &Cofre)
{
    const std::optional<QString> Guardado = Cofre.Ler(QString::fromLatin1(Chave));
    if (!Guardado)
        return std::nullopt;
    // What another program left under our name is not a code of ours.
    const QString Codigo = TChaveBackup::CodigoNormalizar(*Guardado);
    if (Codigo.isEmpty())
        return std::nullopt;
    return Codigo;
}

QString Obter(TCofre &Cofre, bool &Novo)
{
    if (const std::optional<QString> Guardado = Ler(Cofre)) {
        Novo = Cofre.Ler(QString::fromLatin1(PendenteChave)).has_value();
        return *Guardado;
    }
    const QString Codigo = TChaveBackup::CodigoGerar();
    // Marked first: a code kept but never shown is shown by the next run.
    Cofre.Gravar(QString::fromLatin1(PendenteChave), QStringLiteral("1"));
    Cofre.Gravar(QString::fromLatin1(Chave), Codigo);
    // Read back: a store that says it kept it but did not would leave backups only the maker
    // can open.
    if (Ler(Cofre) != Codigo)
        throw EOrvaErro(QStringLiteral("O cofre de senhas do sistema não guardou o código de "
                                       "recuperação."));
    Novo = true;
    return Codigo;
}

void MostradoMarcar() noexcept
{
    try {
        TCofre::Sistema(30)->Remover(QString::fromLatin1(PendenteChave));
    } catch (...) {
        // Shown again by the next run: better twice than never.
    }
}

std::optional<QString> SistemaLer()
{
    try {
        return Ler(*TCofre::Sistema(30));
    } catch (const EOrvaErro &) {
        return std::nullopt;
    }
}

QString SenhaAbrir(const QByteArray &Selo, const QString &Codigo, TPerguntas &Perguntas)
{
    QString Senha;
    if (!Codigo.isEmpty() && Tentar(Selo, Codigo, Senha))
        return Senha;
    if (const std::optional<QString> Guardado = SistemaLer())
        if (*Guardado != Codigo && Tentar(Selo, *Guardado, Senha))
            return Senha;
    // Sealed where no credential store could keep a code: asking for one would be in vain. No
    // cause: the wrong-code explanation would contradict this message.
    bool SoChaves = false;
    try {
        SoChaves = !TChaveBackup::CodigoAbre(Selo);
    } catch (const EOrvaErro &) {
        // A damaged seal is refused below, as any code fails to open it.
    }
    if (SoChaves)
        throw EOrvaErro(QStringLiteral("Este backup foi criptografado sem código de recuperação (o "
                                       "cofre de senhas do computador que o fez não pôde ser "
                                       "usado): só a Orva Sistemas consegue abri-lo, com a chave "
                                       "de recuperação dela."));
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

} // namespace TCodigoRecuperacao
