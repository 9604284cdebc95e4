#pragma once

#include "ULoginsSalvos.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// What "backup" and "restaurar" do alike before their job: the log started, the saved
// settings judged, the passwords read.

// The options "backup" and "limpar" share: "--ini ARQUIVO" (once), "--senhas-stdin", and the
// switches named in Chaves, each setting its flag. False for anything else.
bool OpcoesLer(const QStringList &Argumentos, QString &Ini, bool &SenhasEntrada,
               const QList<std::pair<const char *, bool *>> &Chaves = {});
// Rotates the log and writes "<Trabalho> sem assistente (configuração <file>)".
void ComandoRegistrar(const QString &Trabalho);
// Names the keys in Faltando missing from the settings file, else runs Conferir (the command's
// own settings) and Logins.Conferir(); returns 0, or TComandos::Uso after saying what is wrong.
int LoginsConferir(const TLoginsSalvos &Logins, const QStringList &Faltando,
                   const std::function<void()> &Conferir);
// The two passwords: two lines of standard input when SenhasEntrada, else the credential
// store. Returns 0, or the exit status after saying why not.
// With Codigo, the recovery code is the first line of standard input, before the passwords.
int SenhasObter(const TLoginsSalvos &Logins, bool SenhasEntrada, QString &SenhaBD,
                QString &SenhaServidor, QString *Codigo = nullptr);
