/*
 * Keeps the process-wide state in a single function-local static. Per-run fields live in TExecucao
 * and are cleared by Redefinir. The file paths sit beside them in TDados and are left alone by a
 * reset. Redefinir first clears this library's run data and then calls every callback registered
 * by the layers above.
 */
#include "UEstado.h"

#include "UErro.h"

#include <atomic>
#include <vector>

namespace {
struct TExecucao
{
    // Read by a copy's own thread too (a send while 7-Zip still packs).
    std::atomic<bool> CancelamentoPedido{false};
    QString DumpNome;
};

struct TDados
{
    TExecucao Execucao;
    QString ConfiguracaoArquivo;
    QString ConhecidosArquivo;
};

TDados &Dados()
{
    // Built on first use, and C++ makes that first initialization happen only once even when
    // several threads reach it together.
    static TDados d;
    return d;
}

std::vector<std::function<void()>> &Redefinicoes()
{
    // Callbacks are only added, never removed; one registered twice runs twice on each reset.
    static std::vector<std::function<void()>> r;
    return r;
}
} // namespace

void TEstado::Redefinir()
{
    Dados().Execucao.CancelamentoPedido = false;
    Dados().Execucao.DumpNome.clear();
    // The callbacks run in the order they were registered, after this library's own fields are
    // already cleared.
    for (const auto &Redefinir : Redefinicoes())
        Redefinir();
}

void TEstado::RedefinicaoIncluir(std::function<void()> Redefinir)
{
    Redefinicoes().push_back(std::move(Redefinir));
}

void TEstado::CancelamentoPedir()
{
    Dados().Execucao.CancelamentoPedido = true;
}

bool TEstado::CancelamentoPedido()
{
    return Dados().Execucao.CancelamentoPedido;
}

void TEstado::CancelamentoVerificar()
{
    // The flag is read but not cleared, so every later check keeps throwing until Redefinir resets
    // it.
    if (Dados().Execucao.CancelamentoPedido)
        throw EOrvaCancelado();
}

QString TEstado::DumpNome()
{
    return Dados().Execucao.DumpNome;
}

void TEstado::DumpNomeDefinir(const QString &Nome)
{
    Dados().Execucao.DumpNome = Nome;
}

QString TEstado::ConfiguracaoArquivo()
{
    return Dados().ConfiguracaoArquivo;
}

void TEstado::ConfiguracaoArquivoDefinir(const QString &Arquivo)
{
    Dados().ConfiguracaoArquivo = Arquivo;
}

QString TEstado::ConhecidosArquivo()
{
    return Dados().ConhecidosArquivo;
}

void TEstado::ConhecidosArquivoDefinir(const QString &Arquivo)
{
    Dados().ConhecidosArquivo = Arquivo;
}
