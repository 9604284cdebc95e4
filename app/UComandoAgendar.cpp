/*
 * Implements the "agendar" command, which either removes the schedule or registers a daily backup
 * at the time given in --hora. Before registering, it picks the settings file and checks the saved
 * logins for missing keys. It then runs the checks a backup would make: the job's configuration,
 * the window, the pauses and the logins. A schedule that would fail is therefore refused with exit
 * Uso. Registration and removal both report through Mostrar; an EOrvaErro outside the pre-checks
 * ends with Falha.
 */
#include "UAgenda.h"
#include "UComandoBackup.h"
#include "UComandosSaida.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "ULoginsSalvos.h"
#include "UTrabalhoBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const char AgendarUso[] = "Uso: orvasuporte agendar --hora HH:MM [--ini ARQUIVO]\n"
                          "     orvasuporte agendar --remover\n";

int UsoMostrar()
{
    QTextStream(stderr) << QString::fromUtf8(AgendarUso);
    return TComandos::Uso;
}

// Each file in Resultado.Arquivos goes to stdout with native separators. Ativa then decides the
// outcome: the message goes to stdout with Sucesso, or to stderr with Falha.
int Mostrar(const TAgenda::TResultado &Resultado)
{
    for (const QString &Arquivo : Resultado.Arquivos)
        QTextStream(stdout) << QDir::toNativeSeparators(Arquivo) << Qt::endl;
    if (Resultado.Ativa) {
        QTextStream(stdout) << Resultado.Mensagem << Qt::endl;
        return TComandos::Sucesso;
    }
    QTextStream(stderr) << Resultado.Mensagem << Qt::endl;
    return TComandos::Falha;
}

} // namespace

int AgendarComando(const QStringList &Argumentos)
{
    QString Hora, Ini;
    bool Remover = false;
    for (int I = 0; I < Argumentos.size(); ++I) {
        const QString &Argumento = Argumentos.at(I);
        // An option that needs a value but comes last, or any unknown word, prints usage. A
        // repeated --hora or --ini keeps the last value.
        if (Argumento == QLatin1String("--hora") && I + 1 < Argumentos.size())
            Hora = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--ini") && I + 1 < Argumentos.size())
            Ini = Argumentos.at(++I);
        else if (Argumento == QLatin1String("--remover"))
            Remover = true;
        else
            return UsoMostrar();
    }
    try {
        // --remover takes no other option: combined with --hora or --ini it is a usage error.
        if (Remover)
            return Hora.isEmpty() && Ini.isEmpty() ? Mostrar(TAgenda::Remover()) : UsoMostrar();

        // Hours 0 to 23 with one or two digits and minutes with exactly two: "7:05" and "07:05"
        // match, "24:00" and "7:5" don't. An empty Hora fails too. Captures 1 and 2 feed the QTime
        // below.
        static const QRegularExpression Formato(QStringLiteral("^([01]?\\d|2[0-3]):([0-5]\\d)$"));
        const QRegularExpressionMatch Partes = Formato.match(Hora);
        if (!Partes.hasMatch())
            return UsoMostrar();
        // Nonzero means the settings file was missing or unreadable, and that was already said on
        // stderr.
        if (const int Codigo = ConfiguracaoEscolher(Ini))
            return Codigo;
        // A schedule that would fail every night is refused now.
        const TLoginsSalvos Logins = TLoginsSalvos::Ler();
        const QStringList Faltando = Logins.Faltando();
        if (!Faltando.isEmpty()) {
            QTextStream(stderr) << QStringLiteral("Configuração incompleta em %1: falta%2 %3 na "
                                                  "seção [OrvaSuporte].")
                                       .arg(QDir::toNativeSeparators(TConfiguracao::Arquivo()),
                                            Faltando.size() > 1 ? QStringLiteral("m") : QString(),
                                            Faltando.join(QStringLiteral(", ")))
                                << Qt::endl;
            return TComandos::Uso;
        }
        // These checks failing is a usage problem (exit Uso); a failure of Registrar itself
        // reaches the outer catch and exits Falha.
        try {
            TTrabalhoBackup::ConfiguracaoConferir();
            TAgenda::Janela();
            TAgenda::Pausas();
            Logins.Conferir();
        } catch (const EOrvaErro &Erro) {
            QTextStream(stderr) << Erro.Mensagem() << Qt::endl;
            return TComandos::Uso;
        }
        // "7:05" becomes QTime(7, 5). The settings file and this executable's path are passed so
        // the scheduled run uses both.
        return Mostrar(
            TAgenda::Registrar(QTime(Partes.captured(1).toInt(), Partes.captured(2).toInt()),
                               TConfiguracao::Arquivo(), QCoreApplication::applicationFilePath()));
    } catch (const EOrvaErro &Erro) {
        QTextStream(stderr) << Erro.Mensagem() << Qt::endl;
        return TComandos::Falha;
    }
}
