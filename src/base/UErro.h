#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one error type of the program: its message is meant for the user as it stands.
class EOrvaErro : public std::exception
{
public:
    explicit EOrvaErro(const QString &Mensagem) : fMensagem(Mensagem), fUtf8(Mensagem.toUtf8()) {}

    const QString &Mensagem() const noexcept { return fMensagem; }
    const char *what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMensagem;
    QByteArray fUtf8;
};

// Not an error: the user (or a signal) asked to stop. The step that was running cleans up what it
// half-made and nobody reports anything. Deliberately not an EOrvaErro, so handlers of errors
// let it through.
class EOrvaCancelado : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelado"; }
};
