#pragma once

#include "UErro.h"

#include <QString>

#include <exception>

// Failures as a customer reads them: what happened and what to do, in Portuguese, followed by the
// system's own text (support staff search for it).
namespace TFalhas {

// What happened and what to do, for a known cause; empty for an unknown one.
QString Explicacao(TCausa Causa);
// The message to show: the explanation, a blank line, then the error's own text. An error of
// unknown cause is shown as it stands.
QString Texto(const EOrvaErro &Erro);
// The cause a caught failure carries; Desconhecida for anything but EOrvaErro.
TCausa Causa(std::exception_ptr Erro);

// The cause of what a MySQL/MariaDB client printed (its error numbers), Desconhecida if none.
TCausa CausaBanco(const QString &Saida);
// Whether a file operation failed for lack of room (errno or the system's text).
bool SemEspaco(const QString &ErroTexto);

} // namespace TFalhas
