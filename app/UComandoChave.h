#pragma once

#include <QStringList>

// "orvasuporte chave abrir --chave PRIVADA.pem ARQUIVO.chave": the maker opens an encrypted
// backup's sealed password with its recovery key and reads it on standard output. Arguments
// after "chave"; returns the exit status of TComandos.
int ChaveComando(const QStringList &Argumentos);
