#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "UTesteBase.h"

#include <functional>

class QLineEdit;

// Answers what would wait for a person: message boxes, file dialogs, the file manager and
// modal windows (the text viewer). Installs its hooks while it lives.
class TTesteRespostas final
{
public:
    TTesteRespostas();
    ~TTesteRespostas();
    TTesteRespostas(const TTesteRespostas &) = delete;
    TTesteRespostas &operator=(const TTesteRespostas &) = delete;

    struct TMensagem
    {
        QString Texto;
        QString Titulo;
        int Flags = 0;
    };

    // Answers given in order; once used up, Yes/No boxes get No and the others OK.
    void Responder(int Resposta) { fRespostas << Resposta; }
    // Next file dialog answers (open and save alike); empty = cancelled.
    void ArquivoResponder(const QString &Caminho) { fArquivos << Caminho; }
    // Next answers of the several-files and the folder dialogs; empty = cancelled.
    void ArquivosResponder(const QStringList &Caminhos) { fVarios << Caminhos; }
    void PastaResponder(const QString &Caminho) { fPastas << Caminho; }
    // Next lines typed when a text is asked (a recovery code); empty = cancelled.
    void TextoResponder(const QString &Texto) { fTextos << Texto; }
    // Modal windows (the viewer) are closed with their "Ok" button as soon as they appear.
    void ModaisFechar(bool Fechar);

    QList<TMensagem> Mensagens;      // every box asked, in order
    QStringList ArquivosPerguntados; // titles of the file and folder dialogs asked
    QStringList DialogosInicio;      // where each of them started (save: folder + name)
    QStringList PastasExibidas;      // files the file manager was asked to show
    bool GerenciadorAbre = true;     // whether the file manager opens
    QStringList ModaisFechados;      // window titles of the modal windows closed
    QStringList TextosPerguntados;   // the questions of the texts asked

private:
    QList<int> fRespostas;
    QStringList fArquivos;
    QList<QStringList> fVarios;
    QStringList fPastas;
    QStringList fTextos;
    QTimer fModais;
};

// The user's home folder is Pasta while it lives (the desktop is then Pasta/Desktop). On
// Windows the profile's desktop folder is moved there too, and back.
class TTesteCasa final
{
public:
    explicit TTesteCasa(const QString &Pasta);
    ~TTesteCasa();
    TTesteCasa(const TTesteCasa &) = delete;
    TTesteCasa &operator=(const TTesteCasa &) = delete;

private:
    QByteArray fHome;
    QByteArray fConfig;
#ifdef Q_OS_WIN
    QByteArray fPerfil;
    QString fDesktop;
#endif
};

// Fresh navigator and terminate flag for each test; Principal becomes the pages' owner.
void TestePassosReiniciar(QWidget *Principal);

// A page's widget by object name; the test stops at once when there is none.
template <class T> T *TesteCampo(QWidget *Pagina, const char *Nome)
{
    T *Encontrado = Pagina->findChild<T *>(QString::fromLatin1(Nome));
    if (!Encontrado)
        qFatal("widget %s not found", Nome);
    return Encontrado;
}

// Drags the URLs over the page and drops them as a file manager would; true if it took them.
bool TesteSoltar(QWidget *Pagina, const QList<QUrl> &Urls);
bool TesteSoltar(QWidget *Pagina, const QStringList &CaminhosLocais);

// Chooses "Arquivos…" ("actArquivos") or "Pasta…" ("actPasta") of the list's "+" menu; the
// dialog is answered from TTesteRespostas.
void TesteIncluir(QWidget *Pagina, const char *Acao);

// Empties the page's line edit (or editable combo box) Nome and types Texto as a user would,
// letters outside ASCII as typed text; with Enter, presses Return after it.
void TesteDigitar(QWidget *Pagina, const char *Nome, const QString &Texto, bool Enter = false);
// The same without checking, for a program that is not a test; the field, none if there is none.
QLineEdit *TesteTeclar(QWidget *Pagina, const char *Nome, const QString &Texto);
// Sets the text of the page's line edit or editable combo box Nome at once, as a screen walk
// does (no key events).
void TestePreencher(QWidget *Pagina, const char *Nome, const QString &Texto);
// Clicks a radio button on its circle: it takes clicks on its circle and text only.
void TesteMarcar(QWidget *Radio);

// What a label shows, as plain text (the pages give texts of several lines as rich text).
QString TesteTexto(const QLabel *Rotulo);

// The texts of one column of the page's "grdArquivos" table, top to bottom.
QStringList TesteColuna(QWidget *Pagina, int Coluna);
