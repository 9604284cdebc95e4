#pragma once

#include "UPassos.h"
#include "USSHDTeste.h"
#include "UTesteShell.h"
#include "fLoginBackup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Shared by the transfer page tests: the login step.
// The login page (the navigator's first class) filled for the test server; "Avançar" shows
// the next page.
inline TfrmLoginBackup *LoginPreencher(int Porta = TSSHDTeste::Porta(),
                                       const QString &Senha = TSSHDTeste::Senha())
{
    TPassos::Avancar(nullptr);
    auto *Login = TPassos::PassoObter<TfrmLoginBackup>();
    TesteCampo<QLineEdit>(Login, "edtHost")->setText(TSSHDTeste::Host());
    TesteCampo<QLineEdit>(Login, "edtPorta")->setText(QString::number(Porta));
    TesteCampo<QLineEdit>(Login, "edtUsuario")->setText(TSSHDTeste::Usuario());
    TesteCampo<QLineEdit>(Login, "edtSenha")->setText(Senha);
    return Login;
}

// Each case starts over: a fresh navigator whose pages Principal owns, with the login page
// first (the case adds its own after it), and new recorded answers.
inline void TransferenciaIniciar(QWidget *Principal, std::unique_ptr<TTesteRespostas> &Respostas)
{
    TestePassosReiniciar(Principal);
    Respostas = std::make_unique<TTesteRespostas>();
    TPassos::PassoIncluir<TfrmLoginBackup>();
}

// And ends with its pages and its answers gone.
inline void TransferenciaEncerrar(QWidget *Principal, std::unique_ptr<TTesteRespostas> &Respostas)
{
    qDeleteAll(Principal->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    Respostas.reset();
}
