#pragma once

#include "UErro.h"

#include <QList>
#include <QString>

// One backup server of the list "ServidorBackup" ("a.com.br;b.com.br:2222"), as a run tries it.
struct TServidorAlvo
{
    QString Nome;  // as written in the list: "b.com.br:2222"; what texts and the history show
    QString Host;  // "b.com.br" ("::1" for "[::1]:2222")
    int Porta = 0; // the item's own, else the list's port
    QString Chave; // the pinned fingerprint ("SHA256:..."); empty: ask / known_hosts
};

// A backup server that could not hold this run's copy, and why.
struct TServidorFalha
{
    QString Servidor; // TServidorAlvo::Nome
    QString Mensagem;
    TCausa Causa = TCausa::Desconhecida;
    // Its key is not the pinned or known one: a security refusal, never passed over quietly.
    bool Recusado() const { return Causa == TCausa::ChaveServidor; }
};

// The list of backup servers and their pinned keys, read as hostile input: every fault raises
// EOrvaErro naming the setting and the item, before anything connects.
namespace TServidores {
// Lista: "ServidorBackup" (";" between hosts, "host:porta" for a port of its own, blanks around
// an item and empty items ignored). Porta: "ServidorBackupPorta", for the hosts without one.
// Chaves: "ServidorBackupChave", one fingerprint for every host or "nome=SHA256:...;..." with
// the names as the list writes them; a host the map leaves out is checked by known_hosts.
// Refused: no host, a host that is no host name (blanks or controls inside, a leading "-" or
// "."), a bad port, a host twice, a key map naming a host not in the list, or naming one twice.
QList<TServidorAlvo> Ler(const QString &Lista, int Porta, const QString &Chaves);
// Whether Chaves is a map of keys per host rather than one fingerprint for all.
bool ChavesPorServidor(const QString &Chaves);
// "SHA256:" and 32 bytes in base64 as ssh-keygen prints them (a copied "=" forgiven).
bool ImpressaoDigitalValida(QString Texto);
// Why Servidor could not serve, from its error: the tool's words after a short Portuguese
// phrase for the known causes ("não foi possível conectar: Could not connect").
TServidorFalha Falha(const QString &Servidor, const EOrvaErro &Erro);
// The error of a run no server of the list could serve: one line per server; its cause a
// refused key when any was refused, else the last one's.
EOrvaErro FalhasErro(const QList<TServidorFalha> &Falhas);
} // namespace TServidores
