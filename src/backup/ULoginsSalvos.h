#pragma once

#include "UBDUtils.h"
#include "UBackup.h"

#include <QString>
#include <QStringList>

// The logins a backup without the wizard runs with: keys of the settings' section, beside the
// host and port keys the login pages offer; the passwords are never there, they stay in the
// credential store under BDSenhaChave() and ServidorSenhaChave().
struct TLoginsSalvos
{
    QString Empresa;
    QString BancoDados;
    QString BDHost;
    QString BDPorta;
    QString BDUsuario;
    QString ServidorBackup;
    QString ServidorBackupPorta;
    QString ServidorBackupUsuario;
    QStringList ArquivosExtras; // "ArquivosExtras": paths separated by ';'

    // From the current settings file; hosts and ports default as on the login pages.
    static TLoginsSalvos Ler();
    // From what the login pages hold.
    static TLoginsSalvos De(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                            const QStringList &Extras);
    // The keys a run cannot do without that are empty.
    QStringList Faltando() const;
    // Raises EOrvaErro naming the key and the value when a port is not a number from 1 to 65535,
    // or for a list of servers (and their keys) that cannot be used.
    void Conferir() const;
    // Into the settings file Destino, every other line kept; raises EOrvaErro, before writing
    // anything, for an extra file whose name the list cannot hold (a line break, ";", blanks at
    // its ends).
    void Gravar(const QString &Destino) const;

    QString BDSenhaChave() const;
    QString ServidorSenhaChave() const;
    TBDUsuario BD(const QString &Senha) const;
    TBackupUsuario Servidor(const QString &Senha) const;
};
