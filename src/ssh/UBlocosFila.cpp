/*
 * Passes a ring of four 1 MiB blocks from the calling thread to a helper thread that runs the
 * consumer on each block in order. The caller takes a block with Proximo, fills it and hands it
 * over with Postar. fPostos and fFeitos count the blocks posted and consumed, so block k always
 * sits in slot k % Quantidade.
 */
#include "UBlocosFila.h"

TBlocosFila::TBlocosFila(TConsumidor Consumidor) : fConsumidor(std::move(Consumidor))
{
    for (auto &b : fBlocos)
        b.reset(new char[Tamanho]);
    if (fConsumidor)
        fThread = std::thread([this] { Consumir(); });
}

TBlocosFila::~TBlocosFila()
{
    Terminar();
}

char *TBlocosFila::Proximo()
{
    if (fConsumidor) {
        std::unique_lock<std::mutex> l(fTrava);
        // A slot is free once fewer than Quantidade blocks are pending: with 4 posted and 0 done
        // the caller waits; after one is done, slot 0 is reused.
        fLivre.wait(l, [this] { return fFalhou || fFeitos + Quantidade > fPostos; });
        if (fFalhou)
            return nullptr;
    }
    return fBlocos[fPostos % Quantidade].get();
}

void TBlocosFila::Postar(qint64 n)
{
    if (!fConsumidor) {
        ++fPostos;
        return;
    }
    {
        std::lock_guard<std::mutex> l(fTrava);
        fTamanhos[fPostos % Quantidade] = n;
        ++fPostos;
    }
    fPronto.notify_one();
}

bool TBlocosFila::Terminar()
{
    if (fThread.joinable()) {
        {
            std::lock_guard<std::mutex> l(fTrava);
            fFim = true;
        }
        fPronto.notify_one();
        fThread.join();
    }
    return !fFalhou;
}

void TBlocosFila::Consumir()
{
    for (;;) {
        qint64 i, n;
        {
            std::unique_lock<std::mutex> l(fTrava);
            fPronto.wait(l, [this] { return fFim || fFeitos < fPostos; });
            if (fFeitos == fPostos)
                return;
            i = fFeitos;
            n = fTamanhos[i % Quantidade];
        }
        // Called outside the lock, so the caller can fill the other blocks meanwhile.
        const bool Ok = fConsumidor(fBlocos[i % Quantidade].get(), n);
        {
            std::lock_guard<std::mutex> l(fTrava);
            ++fFeitos;
            fFalhou = fFalhou || !Ok;
        }
        fLivre.notify_one();
        if (!Ok)
            return;
    }
}
