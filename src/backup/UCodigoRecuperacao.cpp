#include "UCodigoRecuperacao.h"

#include "UChaveBackup.h"
#include "UErro.h"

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
    Novo = false;
    if (const std::optional<QString> Guardado = Ler(Cofre))
        return *Guardado;
    const QString Codigo = TChaveBackup::CodigoGerar();
    Cofre.Gravar(QString::fromLatin1(Chave), Codigo);
    // Read back: a store that says it kept it but did not would leave backups only the maker
    // can open.
    if (Ler(Cofre) != Codigo)
        throw EOrvaErro(QStringLiteral("O cofre de senhas do sistema não guardou o código de "
                                       "recuperação."));
    Novo = true;
    return Codigo;
}

std::optional<QString> SistemaLer()
{
    try {
        return Ler(*TCofre::Sistema(30));
    } catch (const EOrvaErro &) {
        return std::nullopt;
    }
}

} // namespace TCodigoRecuperacao
