#pragma once

#include "UDialogosGanchos.h"

#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

// Message box styles and answers, numbered as the pages know them.
enum : int
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Shows a top-most, application-modal message box and returns the button pressed.
int MensagemMostrar(const QString &Texto, const QString &Titulo, int Flags);

// A text of several lines as rich text with room between its lines (Tahoma's own spacing lets
// accents and descenders of adjacent lines touch), for a font of Pixels pixels; shown as
// written, line breaks kept.
QString TextoEspacado(const QString &Texto, int Pixels);
// Puts Texto in the label that way, for the label's font (set its style sheet first).
void RotuloTextoDefinir(QLabel *Rotulo, const QString &Texto);

// Seams: tests replace what would wait for a person or start another program.
namespace TDialogos {
void MensagemGanchoDefinir(TMensagemGancho Gancho);
void ArquivoAbrirGanchoDefinir(TArquivoGancho Gancho);
void ArquivoSalvarGanchoDefinir(TArquivoGancho Gancho);
void ArquivosAbrirGanchoDefinir(TArquivosGancho Gancho);
void PastaAbrirGanchoDefinir(TPastaEscolhaGancho Gancho);
void PastaExibirGanchoDefinir(TPastaGancho Gancho);
void TextoGanchoDefinir(TTextoGancho Gancho);

// Where dialogs start when nothing better is known: the user's desktop, else the home folder.
QString PastaPadrao();

// Empty result: the user cancelled. Dialogs start in Pasta, or in the nearest folder above it
// that exists (the default folder when there is none).
QString ArquivoAbrir(QWidget *Pai, const QString &Titulo, const QString &Filtro,
                     const QString &ExtensaoPadrao);
QString ArquivoSalvar(QWidget *Pai, const QString &Titulo, const QString &Pasta,
                      const QString &NomeInicial);
// Several existing files at once.
QStringList ArquivosAbrir(QWidget *Pai, const QString &Titulo, const QString &Pasta);
// One existing folder.
// One line typed in answer to Texto (a code); empty when cancelled.
QString TextoPedir(QWidget *Pai, const QString &Titulo, const QString &Texto);
QString PastaAbrir(QWidget *Pai, const QString &Titulo, const QString &Pasta);
// Opens the desktop's file manager on the folder of Arquivo; false when none could be opened.
bool PastaExibir(const QString &Arquivo);
// After a failure, when the run had made a copy of the database: offers to show it. Durante
// names what failed ("o backup", "a execução da atualização").
void DumpOferecer(const QString &Durante);
} // namespace TDialogos
