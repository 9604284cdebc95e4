#pragma once

// The command line's exit status, apart from the dispatcher so the commands need not include it.
namespace TComandos {

enum TSaida : int
{
    Sucesso = 0,
    Falha = 1,
    Uso = 2,
    Interrompido = 130,
};

} // namespace TComandos
