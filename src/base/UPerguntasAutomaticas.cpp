/*
 * Answers a job's questions when nobody is present. An unknown server key always ends the run with
 * an EOrvaErro explaining how to pin that key, a file to show is ignored, and a confirmation is
 * declined. CodigoPedir keeps the base's empty answer.
 */
#include "UPerguntasAutomaticas.h"

#include "UConfiguracao.h"
#include "UErro.h"

#include <QDir>

bool TPerguntasAutomaticas::ChaveHostConfiar(const TChaveHost &Chave)
{
    // %4 appears twice: once to show the fingerprint and once in the line the user pastes into the
    // settings file.
    throw EOrvaErro(
        QStringLiteral("O servidor \"%1\" (porta %2) não é conhecido por este computador e o "
                       "backup sem assistente não pergunta nada, por isso a conexão foi "
                       "recusada. A chave dele é %3 %4. Para confiar nele, confirme essa "
                       "impressão digital com o suporte e grave-a em %5, na seção "
                       "[OrvaSuporte]: ServidorBackupChave=%4 (ou faça um backup pelo assistente "
                       "e aceite a chave).")
            .arg(Chave.Host)
            .arg(Chave.Porta)
            .arg(Chave.Tipo, Chave.ImpressaoDigital,
                 QDir::toNativeSeparators(TConfiguracao::Arquivo())));
}

void TPerguntasAutomaticas::ArquivoMostrar(const QString &) {}

bool TPerguntasAutomaticas::Confirmar(const QString &)
{
    return false;
}
