/*
 * Implements "chave abrir". It takes exactly one --chave and one positional file and reads both
 * with TChaveBackup::Ler. It then opens the sealed password with the private key and prints it on
 * stdout. Usage errors exit Uso and an EOrvaErro exits Falha.
 */
#include "UComandoChave.h"

#include "UChaveBackup.h"
#include "UComandosSaida.h"
#include "UErro.h"

#include <QTextStream>

int ChaveComando(const QStringList &Argumentos)
{
    QString Chave;
    QStringList Posicionais;
    // The first argument must be "abrir", otherwise the loop never runs. A second --chave, or one
    // with no value, falls into the "--" branch and makes Errado.
    bool Errado = Argumentos.value(0) != QLatin1String("abrir");
    for (int I = 1; I < Argumentos.size() && !Errado; ++I) {
        const QString &Argumento = Argumentos.at(I);
        if (Argumento == QLatin1String("--chave") && I + 1 < Argumentos.size() && Chave.isEmpty())
            Chave = Argumentos.at(++I);
        else if (Argumento.startsWith(QLatin1String("--")))
            Errado = true;
        else
            Posicionais << Argumento;
    }
    if (Errado || Chave.isEmpty() || Posicionais.size() != 1) {
        QTextStream(stderr) << QStringLiteral(
            "Uso: orvasuporte chave abrir --chave PRIVADA.pem ARQUIVO.chave\n");
        return TComandos::Uso;
    }
    try {
        const QString Senha = TChaveBackup::AbrirChave(TChaveBackup::Ler(Posicionais.at(0)),
                                                       TChaveBackup::Ler(Chave));
        QTextStream(stdout) << Senha << Qt::endl;
        return TComandos::Sucesso;
    } catch (const EOrvaErro &Erro) {
        QTextStream(stderr) << Erro.Mensagem() << Qt::endl;
        return TComandos::Falha;
    }
}
