/*
 * Helpers shared by the commands that run with saved settings. A command calls OpcoesLer first,
 * then ComandoRegistrar, LoginsConferir and SenhasObter. The last two return 0 to go on, or an
 * exit status already explained on stderr.
 */
#include "UComandoLogins.h"

#include "UConfiguracao.h"
#include "UConsole.h"
#include "UErro.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool OpcoesLer(const QStringList &Argumentos, QString &Ini, bool &SenhasEntrada,
               const QList<std::pair<const char *, bool *>> &Chaves)
{
    for (int I = 0; I < Argumentos.size(); ++I) {
        const QString &Argumento = Argumentos.at(I);
        // The switch is looked up first but tested after --ini and --senhas-stdin, so those two
        // names take precedence over an equal name in Chaves.
        const auto Chave = std::find_if(Chaves.begin(), Chaves.end(), [&](const auto &Par) {
            return Argumento == QLatin1String(Par.first);
        });
        // A second --ini, or one with no value after it, makes the whole parse fail. Repeated
        // switches just set their flag again.
        if (Argumento == QLatin1String("--ini") && I + 1 < Argumentos.size() && Ini.isEmpty())
            Ini = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--senhas-stdin"))
            SenhasEntrada = true;
        else if (Chave != Chaves.end())
            *Chave->second = true;
        else
            return false;
    }
    return true;
}

void ComandoRegistrar(const QString &Trabalho)
{
    // The log is rotated before this command's first line is written.
    THistorico::LogRodar();
    THistorico::LogEscrever(
        QStringLiteral("%1 sem assistente (configuração %2)")
            .arg(Trabalho,
                 QDir::toNativeSeparators(QFileInfo(TConfiguracao::Arquivo()).absoluteFilePath())));
}

int LoginsConferir(const TLoginsSalvos &Logins, const QStringList &Faltando,
                   const std::function<void()> &Conferir)
{
    // Missing keys are reported first and Conferir is then not run. With more than one key, "m"
    // makes "falta" plural.
    if (!Faltando.isEmpty()) {
        ConsoleErro(
            QStringLiteral("Configuração incompleta em %1: falta%2 %3 na seção [OrvaSuporte] "
                           "(\"Agendar este backup\" no assistente as grava).")
                .arg(QDir::toNativeSeparators(TConfiguracao::Arquivo()),
                     Faltando.size() > 1 ? QStringLiteral("m") : QString(),
                     Faltando.join(QStringLiteral(", "))));
        return TComandos::Uso;
    }
    try {
        // The command's own checks run before Logins.Conferir; the first EOrvaErro is the one
        // reported.
        Conferir();
        Logins.Conferir();
    } catch (const EOrvaErro &e) {
        ConsoleErro(e.Mensagem());
        return TComandos::Uso;
    }
    return 0;
}

int SenhasObter(const TLoginsSalvos &Logins, bool SenhasEntrada, QString &SenhaBD,
                QString &SenhaServidor, QString *Codigo)
{
    QStringList Linhas;
    // One line for the code and two for the passwords: with both options 3 lines are read, the
    // code first. With neither, 0 lines are read and stdin is untouched.
    const int Quantas = (Codigo ? 1 : 0) + (SenhasEntrada ? 2 : 0);
    if (Quantas > 0 && !EntradaLer(Quantas, Linhas)) {
        ConsoleErro(Codigo && !SenhasEntrada
                        ? QStringLiteral("--codigo-stdin espera o código de recuperação na "
                                         "primeira linha da entrada padrão.")
                    : Codigo ? QStringLiteral("--codigo-stdin com --senhas-stdin espera três "
                                              "linhas na entrada padrão: o código de "
                                              "recuperação, a senha do banco de dados e a "
                                              "do servidor de backup.")
                             : QStringLiteral("--senhas-stdin espera duas linhas na entrada "
                                              "padrão: a senha do banco de dados e a do "
                                              "servidor de backup."));
        return TComandos::Uso;
    }
    // takeFirst removes the code, so the passwords sit at indexes 0 and 1.
    if (Codigo)
        *Codigo = Linhas.takeFirst();
    // Without --senhas-stdin the passwords come from the credential store, even when the code came
    // from stdin.
    if (!SenhasEntrada)
        return SenhasCofre(Logins, SenhaBD, SenhaServidor);
    SenhaBD = Linhas.at(0);
    SenhaServidor = Linhas.at(1);
    return 0;
}
