#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where the passwords of the saved logins are kept, so a backup runs without anybody typing
// them. Every call raises EOrvaErro when the store cannot be reached, and EOrvaCancelado when a
// stop is asked for meanwhile.
class TCofre
{
public:
    virtual ~TCofre() = default;

    // The password kept under Chave; none when nothing is kept there.
    virtual std::optional<QString> Ler(const QString &Chave) = 0;
    virtual void Gravar(const QString &Chave, const QString &Senha) = 0;
    // Nothing kept there is not an error.
    virtual void Remover(const QString &Chave) = 0;

    // The system's credential store (the Windows Credential Manager, the Secret Service on
    // Linux); each call waits at most Segundos (a locked store may ask its owner to unlock it).
    static std::unique_ptr<TCofre> Sistema(int Segundos);
};
