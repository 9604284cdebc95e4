#pragma once

#include <QString>

#include <functional>

// The program's process-wide state, in one place with one reset: tests start each case from a
// fresh run, and nothing else keeps mutable globals. Layers above this library (the pages, the
// navigator) register how to reset theirs here. Where files are (settings, known hosts) is
// configuration, set once at start: a reset keeps it.
class TEstado final
{
public:
    TEstado() = delete;

    // Back to the state of a fresh run, this library's and every registered layer's.
    static void Redefinir();
    static void RedefinicaoIncluir(std::function<void()> Redefinir);

    // A stop was asked for ("Cancelar", a closed window, SIGINT/SIGTERM): every wait ends soon
    // after, the running step cleans up, nothing is reported as done.
    static void CancelamentoPedir();
    static bool CancelamentoPedido();
    // Throws EOrvaCancelado once a stop was asked for.
    static void CancelamentoVerificar();

    // The dump made by the backup run, offered to the user after a later error.
    static QString DumpNome();
    static void DumpNomeDefinir(const QString &Nome);

    // Settings file; empty means "OrvaSuporte.ini" beside the program.
    static QString ConfiguracaoArquivo();
    static void ConfiguracaoArquivoDefinir(const QString &Arquivo);

    // Known-hosts file of the SSH client; empty means the one in the user's config folder.
    static QString ConhecidosArquivo();
    static void ConhecidosArquivoDefinir(const QString &Arquivo);
};
