#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "UTesteBase.h"

#include <functional>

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
    // Modal windows (the viewer) are closed with their "Ok" button as soon as they appear.
    void ModaisFechar(bool Fechar);

    QList<TMensagem> Mensagens;      // every box asked, in order
    QStringList ArquivosPerguntados; // titles of the file dialogs asked
    QStringList PastasExibidas;      // files the file manager was asked to show
    QStringList ModaisFechados;      // window titles of the modal windows closed

private:
    QList<int> fRespostas;
    QStringList fArquivos;
    QTimer fModais;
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

// The texts of one column of the page's "grdArquivos" table, top to bottom.
QStringList TesteColuna(QWidget *Pagina, int Coluna);
