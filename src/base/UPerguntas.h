#pragma once

#include <QString>

// A server's key as shown to a person when the server is not known yet.
struct TChaveHost
{
    QString Host;
    int Porta = 22;
    QString Tipo;             // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    QString ImpressaoDigital; // "SHA256:..." as OpenSSH prints it
};

// What a job must ask a person. The wizard answers with dialogs; a run without anybody at the
// keyboard answers from its settings and never waits.
class TPerguntas
{
public:
    virtual ~TPerguntas() = default;

    // A server not seen before: true trusts (and records) its key.
    virtual bool ChaveHostConfiar(const TChaveHost &Chave) = 0;
    // Shows a file the job made or brought (the dump, a ".config" task); returns once it was seen.
    virtual void ArquivoMostrar(const QString &Arquivo) = 0;
    // A risk the person must accept before the job goes on (an unsigned update package): true
    // goes on. Nobody at the keyboard means no.
    virtual bool Confirmar(const QString &Texto) { return false; }
    // An encrypted backup this computer cannot open by itself: the customer's recovery code as
    // typed, or empty when none is given. Texto says why it is asked (a wrong code before).
    virtual QString CodigoPedir(const QString &Texto) { return QString(); }
};
