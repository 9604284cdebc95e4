/*
 * Turns failures into text a user can act on. Explicacao maps a TCausa to its advice, and Texto
 * puts that advice in front of the error's own message. Causa recovers the cause from a stored
 * exception. CausaBanco and SemEspaco classify the raw output of the database tools and the
 * system, so code that only has such text can still pick a cause.
 */
#include "UFalhas.h"

#include <QRegularExpression>

namespace TFalhas {

QString Explicacao(TCausa Causa)
{
    // The switch has no default. Desconhecida, and any enumerator not listed, falls through to the
    // empty string after it.
    switch (Causa) {
    case TCausa::LoginBanco:
        return QStringLiteral("O banco de dados recusou o usuário ou a senha. Confira o usuário e "
                              "a senha do banco de dados e tente novamente.");
    case TCausa::BancoInacessivel:
        return QStringLiteral("Não foi possível falar com o servidor do banco de dados. Confira o "
                              "host e a porta e se o MySQL/MariaDB está ligado neste computador.");
    case TCausa::BancoInexistente:
        return QStringLiteral("O banco de dados informado não existe neste servidor. Confira o "
                              "nome do banco de dados.");
    case TCausa::LoginServidor:
        return QStringLiteral("O servidor de backup recusou o usuário ou a senha. Confira o "
                              "usuário e a senha do servidor de backup e tente novamente.");
    case TCausa::ServidorInacessivel:
        return QStringLiteral("Não foi possível conectar ao servidor de backup. Confira o "
                              "endereço, a porta e a conexão com a internet e tente novamente.");
    case TCausa::ChaveServidor:
        return QStringLiteral("A identidade do servidor de backup não foi confirmada, por isso a "
                              "conexão não foi feita. Fale com o suporte antes de continuar.");
    case TCausa::ConexaoPerdida:
        return QStringLiteral(
            "A conexão com o servidor de backup caiu. Verifique a internet e "
            "tente novamente: o que já foi feito neste computador é aproveitado.");
    case TCausa::DiscoCheio:
        return QStringLiteral("Não há espaço livre suficiente no disco deste computador. Libere "
                              "espaço (apague arquivos que não usa mais) e tente novamente.");
    case TCausa::SenhaPacote:
        return QStringLiteral("O pacote de atualização não abriu com a senha configurada ou está "
                              "danificado. Peça um novo pacote ao suporte.");
    case TCausa::ArquivoAusente:
        return QStringLiteral("Um arquivo necessário não foi encontrado. Confira se ele ainda "
                              "existe (ou tire-o da lista) e tente novamente.");
    case TCausa::PermissaoBanco:
        return QStringLiteral("A conta do banco de dados não tem a permissão necessária. Entre "
                              "com uma conta que tenha mais privilégios (por exemplo, root) e "
                              "tente novamente.");
    case TCausa::DestinoExistente:
        return QStringLiteral("Já existe um banco de dados com esse nome. Escolha outro nome: "
                              "nenhum banco existente foi alterado.");
    case TCausa::BackupInvalido:
        return QStringLiteral("O arquivo escolhido não é um backup que este programa possa "
                              "restaurar, ou está danificado. Escolha outro backup da lista.");
    case TCausa::CodigoRecuperacao:
        return QStringLiteral("Este backup foi criptografado e o código de recuperação informado "
                              "não o abre. Digite o código anotado quando o primeiro backup "
                              "criptografado foi feito, ou peça ajuda ao suporte da Orva.");
    case TCausa::Desconhecida:
        break;
    }
    return QString();
}

QString Texto(const EOrvaErro &Erro)
{
    // An error with cause LoginServidor and message "M" yields the advice, a blank line, then "M".
    // With Desconhecida the advice is empty and "M" is returned alone.
    const QString Explicar = Explicacao(Erro.Causa());
    if (Explicar.isEmpty())
        return Erro.Mensagem();
    return Explicar + QStringLiteral("\n\n") + Erro.Mensagem();
}

TCausa Causa(std::exception_ptr Erro)
{
    // Rethrowing is how the exception's type is tested. An EOrvaErro gives its own cause, and any
    // other exception, EOrvaCancelado included, gives Desconhecida.
    try {
        std::rethrow_exception(Erro);
    } catch (const EOrvaErro &E) {
        return E.Causa();
    } catch (...) {
    }
    return TCausa::Desconhecida;
}

TCausa CausaBanco(const QString &Saida)
{
    // "ERROR 1045 (28000)", "Got error: 1045:": the number the client puts after its own words,
    // never a script's line number or a value quoted in the message.
    static const QRegularExpression Numero(QStringLiteral("\\b(?:ERROR|Got error:) (\\d+)\\b"));
    // Only the first match in the text is used. For "mysqldump: Got error: 1049: ..." the capture
    // is "1049", which maps to BancoInexistente.
    const QRegularExpressionMatch Achado = Numero.match(Saida);
    if (!Achado.hasMatch())
        return TCausa::Desconhecida;
    // The capture holds only digits, but an overlong run of them makes toInt fail and return 0,
    // which matches no listed code and so gives Desconhecida.
    const int Codigo = Achado.captured(1).toInt();
    if (Codigo == 1044 || Codigo == 1045)
        return TCausa::LoginBanco;
    if (Codigo == 1049)
        return TCausa::BancoInexistente;
    if (Codigo == 2002 || Codigo == 2003 || Codigo == 2005)
        return TCausa::BancoInacessivel;
    // Any other code, or one the client printed that is not in these lists, gives Desconhecida, so
    // Explicacao adds no advice.
    return TCausa::Desconhecida;
}

bool SemEspaco(const QString &ErroTexto)
{
    // Linux's ENOSPC, and Windows' ERROR_DISK_FULL in English and in Portuguese.
    for (const QString &Texto :
         {QStringLiteral("No space left"), QStringLiteral("not enough space on the disk"),
          QStringLiteral("espaço suficiente no disco")})
        if (ErroTexto.contains(Texto, Qt::CaseInsensitive))
            return true;
    // The tools' own numbers for it: "mysqldump: Got errno 28 on write", "Errcode: 28",
    // the server's "Got error 28 from storage engine".
    static const QRegularExpression Numero(QStringLiteral("\\b(errno|errcode:|error)\\s*28\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Case-insensitive, with zero or more blanks before the number, so "errno 28", "Errcode: 28"
    // and "error28" all match. The \b after 28 rejects "error 280", where another digit follows.
    return Numero.match(ErroTexto).hasMatch();
}

} // namespace TFalhas
