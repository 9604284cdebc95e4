#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The seams' shapes (UMensagem.h sets them), apart so the wizard's state can hold them without
// knowing the dialogs.
namespace TDialogos {
using TMensagemGancho = std::function<int(const QString &Texto, const QString &Titulo, int Flags)>;
using TArquivoGancho =
    std::function<QString(const QString &Titulo, const QString &Filtro, const QString &Inicial)>;
// Inicial: the folder the dialog starts in.
using TArquivosGancho = std::function<QStringList(const QString &Titulo, const QString &Inicial)>;
using TPastaEscolhaGancho = std::function<QString(const QString &Titulo, const QString &Inicial)>;
using TPastaGancho = std::function<bool(const QString &Arquivo)>;
// A line typed by a person; empty when the question was cancelled.
using TTextoGancho = std::function<QString(const QString &Texto, const QString &Titulo)>;
} // namespace TDialogos
