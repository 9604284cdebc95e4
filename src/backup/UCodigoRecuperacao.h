#pragma once

#include "UCofre.h"
#include "UPerguntas.h"

#include <QString>

#include <optional>

// The customer's recovery code, kept in the credential store: with it (or with the maker's
// recovery key) any encrypted backup of this customer opens, on any computer.
namespace TCodigoRecuperacao {

// The credential store's names for it, and for the mark that it was not shown yet.
inline constexpr char Chave[] = "CodigoRecuperacao";
inline constexpr char PendenteChave[] = "CodigoRecuperacaoPendente";

// The code kept in Cofre; none when nothing is kept. Raises as TCofre does.
std::optional<QString> Ler(TCofre &Cofre);
// The code kept in Cofre, or a new one made and kept there. Novo: it was never shown (made now,
// or by a run that failed before showing it). Raises as TCofre does: a code that could not be
// kept is never used.
QString Obter(TCofre &Cofre, bool &Novo);
// The code was shown to the person: later runs no longer report it as new. Never raises.
void MostradoMarcar() noexcept;
// The password sealed in Selo (a ".chave" file's bytes): opened with Codigo when given, else
// with the code of this computer's credential store, else with codes asked of Perguntas (three
// tries; an empty answer gives up). Raises EOrvaErro (TCausa::CodigoRecuperacao) when none
// opens it, and as TChaveBackup::AbrirCodigo for a damaged seal.
QString SenhaAbrir(const QByteArray &Selo, const QString &Codigo, TPerguntas &Perguntas);
// The code kept in the system's credential store; none when there is none or the store cannot
// be reached (an unattended server, a test machine): the caller then asks for it.
std::optional<QString> SistemaLer();

} // namespace TCodigoRecuperacao
