/*
 * Answers a job's questions with the wizard's own dialogs, each titled with the program's title
 * and each waiting for the person before it returns. A server key or a risk gets a yes/no box, a
 * file to show opens the viewer owned by the window given at construction, and a recovery code is
 * asked as one typed line.
 */
#include "UPerguntasJanela.h"

#include "UAplicacao.h"
#include "UMensagem.h"
#include "fArquivo.h"

bool TPerguntasJanela::ChaveHostConfiar(const TChaveHost &Chave)
{
    const QString Texto =
        QStringLiteral("O servidor %1 (porta %2) ainda não é conhecido por este computador.\n\n"
                       "Tipo da chave: %3\nImpressão digital: %4\n\n"
                       "Confirme com o suporte que a impressão digital está correta. "
                       "Deseja confiar neste servidor e continuar?")
            .arg(Chave.Host)
            .arg(Chave.Porta)
            .arg(Chave.Tipo, Chave.ImpressaoDigital);
    // Enter must not trust a server: "Não" is the default answer.
    return MensagemMostrar(Texto, TAplicacao::Titulo(),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void TPerguntasJanela::ArquivoMostrar(const QString &Arquivo)
{
    TfrmArquivo::Mostrar(fDono, Arquivo);
}

bool TPerguntasJanela::Confirmar(const QString &Texto)
{
    // As with a server key, "Não" is the default, and any answer but IDYES counts as a refusal.
    return MensagemMostrar(Texto, TAplicacao::Titulo(),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

QString TPerguntasJanela::CodigoPedir(const QString &Texto)
{
    return TDialogos::TextoPedir(fDono, TAplicacao::Titulo(), Texto);
}
