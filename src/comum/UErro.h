#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one exception type of the program: its message is meant for the user as it stands.
class EOrvaErro : public std::exception
{
public:
    explicit EOrvaErro(const QString &Mensagem)
        : fMensagem(Mensagem), fUtf8(Mensagem.toUtf8())
    {
    }

    const QString &Mensagem() const noexcept { return fMensagem; }
    const char *what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMensagem;
    QByteArray fUtf8;
};

// Raised from a progress report when the user asked to stop: the step that was running
// cleans up what it half-made and the error handler stays silent, the program is ending.
class EOrvaCancelado : public EOrvaErro
{
public:
    EOrvaCancelado() : EOrvaErro(QStringLiteral("Operação cancelada pelo usuário")) {}
};
