#pragma once

#include "UPassos.h"
#include "USSHDTeste.h"
#include "fLoginBackup.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

// Shared by the transfer page tests: widgets by name, the login step, drops.
template <class T> T *Campo(QWidget *Pagina, const char *Nome)
{
    T *Encontrado = Pagina->findChild<T *>(QString::fromLatin1(Nome));
    if (!Encontrado)
        qFatal("campo %s não encontrado", Nome);
    return Encontrado;
}

// The login page (the navigator's first class) filled for the test server; "Avançar" shows
// the next page.
inline TfrmLoginBackup *LoginPreencher(int Porta = TSSHDTeste::Porta(),
                                       const QString &Senha = TSSHDTeste::Senha())
{
    TPassos::Avancar(nullptr);
    auto *Login = TPassos::PassoObter<TfrmLoginBackup>();
    Campo<QLineEdit>(Login, "edtHost")->setText(TSSHDTeste::Host());
    Campo<QLineEdit>(Login, "edtPorta")->setText(QString::number(Porta));
    Campo<QLineEdit>(Login, "edtUsuario")->setText(TSSHDTeste::Usuario());
    Campo<QLineEdit>(Login, "edtSenha")->setText(Senha);
    return Login;
}

// Drags local paths over the page and drops them as a file manager would.
inline bool Soltar(QWidget *Pagina, const QStringList &Caminhos)
{
    QMimeData Dados;
    QList<QUrl> Urls;
    for (const QString &Caminho : Caminhos)
        Urls << QUrl::fromLocalFile(Caminho);
    Dados.setUrls(Urls);
    const QPoint Ponto(300, 200);
    QDragEnterEvent Entrada(Ponto, Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pagina, &Entrada);
    if (!Entrada.isAccepted())
        return false;
    QDropEvent Soltura(QPointF(Ponto), Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pagina, &Soltura);
    return Soltura.isAccepted();
}

inline void ArquivoCriar(const QString &Caminho, const QByteArray &Conteudo)
{
    QDir().mkpath(QFileInfo(Caminho).path());
    QFile f(Caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(Conteudo) != Conteudo.size())
        qFatal("não foi possível criar %s", qPrintable(Caminho));
}

inline QByteArray ArquivoLer(const QString &Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}
