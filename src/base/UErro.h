#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// What went wrong, where the code that failed knows it: the message for the user is then
// explained in words a customer understands, with the next step (TFalhas).
enum class TCausa
{
    Desconhecida,
    LoginBanco,          // the database refused the user or password
    BancoInacessivel,    // no database server at that host and port
    BancoInexistente,    // the database named does not exist
    LoginServidor,       // the backup server refused the user or password
    ServidorInacessivel, // no backup server at that name and port
    ChaveServidor,       // the server's key was refused or is not the one known
    ConexaoPerdida,      // the link to the server died or was cut
    DiscoCheio,          // no room left on the local disk
    SenhaPacote,         // the package does not open with the package password
    ArquivoAusente,      // a file to include or read is not there
    PermissaoBanco,      // the database account lacks a privilege the work needs
    DestinoExistente,    // the database to be made already exists
    BackupInvalido,      // the archive is not one of our backups, or holds no single dump
    CodigoRecuperacao,   // the recovery code typed does not open the backup's sealed password
};

// The one error type of the program: its message is meant for the user as it stands; its cause,
// when known, lets a page explain it and lead the user back to where it is mended.
class EOrvaErro : public std::exception
{
public:
    explicit EOrvaErro(const QString &Mensagem, TCausa Causa = TCausa::Desconhecida)
        : fMensagem(Mensagem), fUtf8(Mensagem.toUtf8()), fCausa(Causa)
    {
    }

    const QString &Mensagem() const noexcept { return fMensagem; }
    TCausa Causa() const noexcept { return fCausa; }
    const char *what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMensagem;
    QByteArray fUtf8;
    TCausa fCausa;
};

// Not an error: the user (or a signal) asked to stop. The step that was running cleans up what it
// half-made and nobody reports anything. Deliberately not an EOrvaErro, so handlers of errors
// let it through.
class EOrvaCancelado : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelado"; }
};
