/*
 * Implements "pacote assinar" and "pacote verificar". PacoteComando parses the action, --chave,
 * --ini and the positional arguments and checks each action's count. It optionally sets the
 * settings file, whose trusted keys both actions read, then runs Assinar or Verificar under
 * TSinais. Assinar builds a signed package from a folder and says whether its key is trusted here.
 * Verificar unpacks with the trusted keys and reports the signer.
 */
#include "UComandoPacote.h"

#include "UAssinatura.h"
#include "UAtualizacao.h"
#include "UComandosSaida.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UPacote.h"
#include "UPastaPacote.h"
#include "USinais.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

const char PacoteUso[] =
    "Uso: orvasuporte pacote assinar --chave PRIVADA.pem [--ini ARQUIVO] PASTA SAIDA.7z\n"
    "     orvasuporte pacote verificar [--ini ARQUIVO] ARQUIVO.7z\n";

int UsoMostrar()
{
    QTextStream(stderr) << QString::fromUtf8(PacoteUso);
    return TComandos::Uso;
}

int Assinar(const QString &ChaveArquivo, const QStringList &Posicionais)
{
    QTextStream Saida(stdout);
    QFile Chave(ChaveArquivo);
    if (!Chave.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível ler a chave privada %1: %2")
                            .arg(QDir::toNativeSeparators(ChaveArquivo), Chave.errorString()));
    // At most 64 KiB of the key file are read.
    const QByteArray Pem = Chave.read(64 * 1024);
    // The folder, the output file, the PEM and TPacote::Senha() go to PacoteCriar, which returns
    // the number of files packed.
    const int Arquivos =
        TAssinatura::PacoteCriar(Posicionais.at(0), Posicionais.at(1), Pem, TPacote::Senha());
    Saida << QStringLiteral("Pacote assinado criado: %1 (%2 arquivos)\n")
                 .arg(QDir::toNativeSeparators(Posicionais.at(1)))
                 .arg(Arquivos);
    // Tells the maker now, not the customer later, when this installation would refuse it.
    const QString Nome = TAssinatura::ChaveCorrespondente(Pem, TAssinatura::ChavesConfiaveis());
    // An empty name means no trusted key of this configuration matches the one used.
    if (Nome.isEmpty())
        Saida << QStringLiteral("Aviso: a chave usada não está entre as chaves confiáveis desta "
                                "configuração (ChavesPacotes): quem confia só nelas recusará o "
                                "pacote.\n");
    else
        Saida << QStringLiteral("Chave confiável correspondente: %1\n").arg(Nome);
    return TComandos::Sucesso;
}

int Verificar(const QString &Arquivo)
{
    QTextStream Saida(stdout);
    const QList<TAssinatura::TChave> Chaves = TAssinatura::ChavesConfiaveis();
    // Unpacked and checked as the program opens a package, in a private folder gone on return.
    const TPastaPacote Pasta;
    const TAssinatura::TVerificacao Verificacao = TAtualizacao::Desempacotar(
        Arquivo, Pasta.Caminho(QStringLiteral("pacote")) + QLatin1Char('/'), Chaves);
    // An unsigned package exits Falha without an exception.
    if (!Verificacao.Assinado) {
        Saida << QStringLiteral("O pacote não está assinado.\n");
        return TComandos::Falha;
    }
    Saida << QStringLiteral("Assinado por: %1\nOs %2 arquivos conferem com a assinatura.\n")
                 .arg(Verificacao.Chave)
                 .arg(Verificacao.Arquivos);
    return TComandos::Sucesso;
}

} // namespace

int PacoteComando(const QStringList &Argumentos)
{
    const QString Acao = Argumentos.value(0);
    QString Chave, Ini;
    QStringList Posicionais;
    for (int I = 1; I < Argumentos.size(); ++I) {
        const QString &Argumento = Argumentos.at(I);
        // --chave and --ini take the next argument, and a repeat keeps the last. Either one with
        // no value after it, or any other "--" word, gives usage.
        if ((Argumento == QLatin1String("--chave") || Argumento == QLatin1String("--ini")) &&
            I + 1 < Argumentos.size())
            (Argumento == QLatin1String("--chave") ? Chave : Ini) = Argumentos.at(++I);
        else if (Argumento.startsWith(QLatin1String("--")))
            return UsoMostrar();
        else
            Posicionais << Argumento;
    }
    const bool Assina = Acao == QLatin1String("assinar");
    const bool Verifica = Acao == QLatin1String("verificar");
    // assinar needs --chave and two positionals; verificar forbids --chave and needs one. Any
    // other action is a usage error, as is "pacote verificar a.7z b.7z".
    if ((Assina && (Chave.isEmpty() || Posicionais.size() != 2)) ||
        (Verifica && (!Chave.isEmpty() || Posicionais.size() != 1)) || (!Assina && !Verifica))
        return UsoMostrar();
    // Unlike ConfiguracaoEscolher, the path is stored as given, there is no fallback to the user's
    // file and the file is not checked.
    if (!Ini.isEmpty()) {
        if (!QFile::exists(Ini)) {
            QTextStream(stderr) << QStringLiteral("O arquivo de configuração %1 não existe\n")
                                       .arg(QDir::toNativeSeparators(Ini));
            return TComandos::Uso;
        }
        TConfiguracao::ArquivoDefinir(Ini);
    }
    // SIGINT/SIGTERM stop the work at its next step; the copies go with the stack.
    const TSinais Sinais;
    try {
        // Posicionais.at(0) exists for both actions: the counts were checked above.
        return Assina ? Assinar(Chave, Posicionais) : Verificar(Posicionais.at(0));
    } catch (const EOrvaCancelado &) {
        QTextStream(stderr) << QStringLiteral("Interrompido: nenhum pacote foi criado ou "
                                              "conferido, e as cópias de trabalho foram "
                                              "removidas.\n");
        return TComandos::Interrompido;
    } catch (const EOrvaErro &Erro) {
        QTextStream(stderr) << Erro.Mensagem() << QLatin1Char('\n');
        return TComandos::Falha;
    }
}
