#pragma once

#include "UPerguntas.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct _LIBSSH2_SESSION;

// Asked for an unknown host only; true records the key and goes on.
using TChaveHostDecisao = std::function<bool(const TChaveHost &)>;

// The known-hosts file of the SSH client (OpenSSH format, in the user's config folder): a server's
// key is checked before any password goes out.
class TConhecidos final
{
public:
    TConhecidos() = delete;

    static QString Arquivo();
    static void ArquivoDefinir(const QString &Arquivo); // tests point it elsewhere

    // After the handshake: a recorded key that matches goes on; a changed key is refused; an
    // unknown host is put to Decisao (none: refused) and its key recorded once accepted.
    // With Fixada (a fingerprint "SHA256:..." as ssh-keygen -l prints it) the file is not
    // consulted: exactly that key goes on, any other is refused, nothing is asked or recorded.
    // Raises EOrvaErro when the connection must not go on.
    static void Verificar(_LIBSSH2_SESSION *Sessao, const QByteArray &Host, int Porta,
                          const TChaveHostDecisao &Decisao, const QString &Fixada = QString());
};
