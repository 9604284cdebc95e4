#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The blocks of an upload handed to a helper thread for the SHA-512 digest, while the calling
// thread does libssh2's work: a second core takes the digest. A few blocks in turn keep memory
// constant. Without a consumer there is no thread and the blocks are only a buffer.
class TBlocosFila final
{
public:
    static constexpr int Quantidade = 4;
    static constexpr qint64 Tamanho = 1 << 20; // large: fewer turns, libssh2 takes 32 KiB a call

    // Runs on the helper thread; false stops the queue.
    using TConsumidor = std::function<bool(const char *, qint64)>;

    explicit TBlocosFila(TConsumidor Consumidor = {});
    ~TBlocosFila();
    TBlocosFila(const TBlocosFila &) = delete;
    TBlocosFila &operator=(const TBlocosFila &) = delete;

    // The block to fill next; waits while the helper still reads it. Null once the helper failed.
    char *Proximo();
    // The block given by Proximo() holds n bytes.
    void Postar(qint64 n);
    // Waits for every posted block; false when the helper failed.
    bool Terminar();

private:
    void Consumir();

    TConsumidor fConsumidor;
    std::unique_ptr<char[]> fBlocos[Quantidade];
    qint64 fTamanhos[Quantidade] = {};
    std::thread fThread;
    std::mutex fTrava;
    std::condition_variable fPronto, fLivre;
    qint64 fPostos = 0, fFeitos = 0;
    bool fFim = false, fFalhou = false;
};
