/*
 * Registers or removes a daily scheduled run of the program's "backup --ini INI --agendado"
 * command with the system's scheduler. On Windows this is a Task Scheduler task created from an
 * XML file through schtasks.exe. Elsewhere it is a systemd user service and timer pair written
 * under the user's config folder and then enabled through systemctl --user. Registrar first
 * refuses paths with line breaks or control characters; then both Registrar and Remover go through
 * Agendador, where a null time means removal. A unit or temporary file that cannot be written or
 * removed throws EOrvaErro, while a scheduler that cannot be reached comes back in TResultado with
 * Ativa false and a message.
 */
#include "UAgenda.h"

#include "UConfiguracao.h"
#include "UErro.h"
#include "UExecUtils.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

using TAgenda::TResultado;

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// One argument of a systemd command line: quoted, with systemd's own specifiers escaped.
[[maybe_unused]] QString SystemdArgumento(const QString &Texto)
{
    // Backslashes go first, or the ones added for quotes would be doubled again. '%' becomes '%%'
    // so systemd does not expand specifiers, and '$' becomes '$$' so it is not read as a variable;
    // C:\x%y"z becomes "C:\\x%%y\"z".
    QString r = Texto;
    r.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    r.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    r.replace(QLatin1Char('%'), QStringLiteral("%%"));
    r.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

// The service and timer share TAgenda::Nome, which is how systemd's timer finds the service it
// starts.
QString Servico()
{
    return TAgenda::Pasta() + QLatin1Char('/') + QLatin1String(TAgenda::Nome) +
           QStringLiteral(".service");
}

QString Temporizador()
{
    return TAgenda::Pasta() + QLatin1Char('/') + QLatin1String(TAgenda::Nome) +
           QStringLiteral(".timer");
}

void Escrever(const QString &Arquivo, const QByteArray &Bytes)
{
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any earlier
    // unit file as it was.
    QSaveFile f(Arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !f.commit())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar o agendamento em %1: %2")
                            .arg(Nativo(Arquivo), f.errorString()));
}

[[maybe_unused]] void Escrever(const QString &Arquivo, const QString &Texto)
{
    Escrever(Arquivo, Texto.toUtf8());
}

// Runs systemctl --user with Argumentos; empty when it worked, else why not.
QString Systemctl(const QStringList &Argumentos)
{
    const QString Programa = TExecUtils::ProgramaLocalizar({QStringLiteral("systemctl")});
    if (Programa.isEmpty())
        return QStringLiteral("o systemctl não foi encontrado");
    const TExecResultado r = TExecUtils::ExecuteAndWait(
        Programa, QStringList{QStringLiteral("--user")} + Argumentos, QString(), false);
    if (r.Sucesso())
        return QString();
    const QString Saida = r.Saida.trimmed();
    // The tool's own output is preferred as the reason; when it printed nothing, FimMensagem
    // describes how it ended.
    return Saida.isEmpty() ? r.FimMensagem(Programa) : Saida;
}

// The commands shown to the user when activation failed, to run by hand inside a user session.
QString Ativacao()
{
    return QStringLiteral(
               "systemctl --user daemon-reload && systemctl --user enable --now %1.timer")
        .arg(QLatin1String(TAgenda::Nome));
}

// The timer's random delay; each machine keeps its own offset from night to night.
[[maybe_unused]] QString Espalhamento()
{
    const int Janela = TAgenda::Janela();
    // A window of 0 emits no lines, so the timer fires exactly at the hour. A window of 60 gives
    // "RandomizedDelaySec=60min", and FixedRandomDelay keeps the drawn offset stable instead of
    // drawing it again each night.
    if (Janela == 0)
        return QString();
    return QStringLiteral("RandomizedDelaySec=%1min\nFixedRandomDelay=true\n").arg(Janela);
}

// The systemd side: both units written, then the user's manager told when it can be reached.
[[maybe_unused]] TResultado Systemd(const QTime *Hora, const QString &Comando)
{
    TResultado r;
    const QString Timer = QLatin1String(TAgenda::Nome) + QStringLiteral(".timer");
    if (!Hora) {
        // Havia separates "nothing was scheduled" from a removal, and it keeps systemctl from
        // being called when there were no files.
        const bool Havia = QFileInfo::exists(Temporizador()) || QFileInfo::exists(Servico());
        // The timer is disabled while its unit files still exist, so systemd can still find the
        // unit.
        const QString Motivo =
            Havia ? Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), Timer})
                  : QString();
        for (const QString &Arquivo : {Temporizador(), Servico()})
            if (QFileInfo::exists(Arquivo)) {
                if (!QFile::remove(Arquivo))
                    throw EOrvaErro(
                        QStringLiteral("Não foi possível remover %1").arg(Nativo(Arquivo)));
                r.Arquivos << Arquivo;
            }
        if (Havia)
            Systemctl({QStringLiteral("daemon-reload")});
        // On removal, Ativa reports whether systemd was told. Only the disable result decides it;
        // the daemon-reload result above does not.
        r.Ativa = Motivo.isEmpty();
        r.Mensagem = !Havia    ? QStringLiteral("Não havia backup agendado.")
                     : r.Ativa ? QStringLiteral("O backup agendado foi removido.")
                               : QStringLiteral("Os arquivos do agendamento foram removidos, mas o "
                                                "systemd não pôde ser avisado (%1); ele deixa de "
                                                "rodar o backup no próximo início da sessão.")
                                     .arg(Motivo);
        return r;
    }

    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(TAgenda::Pasta()))
        throw EOrvaErro(
            QStringLiteral("Não foi possível criar a pasta %1").arg(Nativo(TAgenda::Pasta())));
    // Comando arrives already quoted by SystemdArgumento. Type=oneshot keeps the service active
    // until the backup exits, and Nice=10 lowers its CPU priority.
    Escrever(Servico(), QStringLiteral("[Unit]\n"
                                       "Description=OrvaSuporte: backup do banco de dados\n"
                                       "\n"
                                       "[Service]\n"
                                       "Type=oneshot\n"
                                       "Nice=10\n"
                                       // A stop reaches the program alone, which stops
                                       // its tools and cleans up.
                                       "KillMode=mixed\n"
                                       "ExecStart=%1\n")
                            .arg(Comando));
    // For 02:30, OnCalendar reads "*-*-* 02:30:00", once every day. Persistent=true runs a missed
    // time at the next start, and %2 takes Espalhamento's lines or nothing.
    Escrever(Temporizador(), QStringLiteral("[Unit]\n"
                                            "Description=OrvaSuporte: backup diário às %1\n"
                                            "\n"
                                            "[Timer]\n"
                                            "OnCalendar=*-*-* %1:00\n"
                                            "Persistent=true\n"
                                            "%2"
                                            "\n"
                                            "[Install]\n"
                                            "WantedBy=timers.target\n")
                                 .arg(Hora->toString(QStringLiteral("HH:mm")), Espalhamento()));
    r.Arquivos = QStringList{Servico(), Temporizador()};
    // The manager must reload to see new or changed units before enabling them. Enable is tried
    // only when the reload worked, so Motivo holds the first failure.
    QString Motivo = Systemctl({QStringLiteral("daemon-reload")});
    if (Motivo.isEmpty())
        Motivo = Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), Timer});
    // The files stay written even when activation fails; the message then gives the commands from
    // Ativacao.
    r.Ativa = Motivo.isEmpty();
    if (r.Ativa)
        r.Mensagem = QStringLiteral("Backup agendado para todos os dias às %1 (temporizador %2 "
                                    "do systemd do usuário). Para que ele rode também sem uma "
                                    "sessão aberta: loginctl enable-linger")
                         .arg(Hora->toString(QStringLiteral("HH:mm")), Timer);
    else
        r.Mensagem = QStringLiteral("Os arquivos do agendamento foram gravados em %1, mas não "
                                    "puderam ser ativados (%2): o backup ainda não está "
                                    "agendado. Ative-o numa sessão do usuário com: %3")
                         .arg(Nativo(TAgenda::Pasta()), Motivo, Ativacao());
    return r;
}

#ifdef Q_OS_WIN
constexpr int SchtasksLimiteSegundos = 60;

// From the system folder by its full name: a bare name is looked for beside the program and in
// the current folder first.
QString Schtasks()
{
    wchar_t Pasta[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(Pasta, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure and a size of MAX_PATH or more when the buffer is
    // too small; either case falls back to the bare name.
    if (n == 0 || n >= MAX_PATH)
        return QStringLiteral("schtasks.exe");
    return QString::fromWCharArray(Pasta, int(n)) + QStringLiteral("\\schtasks.exe");
}

// The Task Scheduler's task, given as XML: Wine's schtasks and Windows' both register from
// /XML, and the paths go as text, with no command line to quote. A missed run runs as soon
// as the computer is on, as systemd's Persistent does.
TResultado TarefaWindows(const QTime *Hora, const QString &Programa, const QString &Ini)
{
    const QString Tarefa = QStringLiteral("OrvaSuporte\\Backup");
    // Without a time these arguments delete the task; /F skips schtasks' confirmation.
    QStringList Argumentos{QStringLiteral("/Delete"), QStringLiteral("/TN"), Tarefa,
                           QStringLiteral("/F")};
    QString Xml;
    if (Hora) {
        QXmlStreamWriter Escritor(&Xml);
        Escritor.setAutoFormatting(true);
        Escritor.writeStartDocument();
        Escritor.writeStartElement(QStringLiteral("Task"));
        Escritor.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
        Escritor.writeDefaultNamespace(
            QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task"));
        Escritor.writeStartElement(QStringLiteral("RegistrationInfo"));
        Escritor.writeTextElement(QStringLiteral("Description"),
                                  QStringLiteral("OrvaSuporte: backup diário às %1")
                                      .arg(Hora->toString(QStringLiteral("HH:mm"))));
        Escritor.writeEndElement();
        Escritor.writeStartElement(QStringLiteral("Triggers"));
        Escritor.writeStartElement(QStringLiteral("CalendarTrigger"));
        // The first run is set to today at the chosen time, for example today's date with
        // T02:30:00; DaysInterval 1 repeats it daily from there.
        Escritor.writeTextElement(
            QStringLiteral("StartBoundary"),
            QDateTime(QDate::currentDate(), *Hora).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        // The schema wants it between the start and the schedule.
        if (const int Janela = TAgenda::Janela())
            Escritor.writeTextElement(QStringLiteral("RandomDelay"),
                                      QStringLiteral("PT%1M").arg(Janela));
        Escritor.writeStartElement(QStringLiteral("ScheduleByDay"));
        Escritor.writeTextElement(QStringLiteral("DaysInterval"), QStringLiteral("1"));
        Escritor.writeEndElement();
        Escritor.writeEndElement();
        Escritor.writeEndElement();
        Escritor.writeStartElement(QStringLiteral("Settings"));
        // IgnoreNew: a run that falls due while another is still going is skipped.
        Escritor.writeTextElement(QStringLiteral("MultipleInstancesPolicy"),
                                  QStringLiteral("IgnoreNew"));
        Escritor.writeTextElement(QStringLiteral("DisallowStartIfOnBatteries"),
                                  QStringLiteral("false"));
        Escritor.writeTextElement(QStringLiteral("StopIfGoingOnBatteries"),
                                  QStringLiteral("false"));
        Escritor.writeTextElement(QStringLiteral("StartWhenAvailable"), QStringLiteral("true"));
        Escritor.writeEndElement();
        Escritor.writeStartElement(QStringLiteral("Actions"));
        Escritor.writeStartElement(QStringLiteral("Exec"));
        Escritor.writeTextElement(QStringLiteral("Command"),
                                  Nativo(QFileInfo(Programa).absoluteFilePath()));
        // No Windows name holds a double quote: quoting the path is enough.
        Escritor.writeTextElement(QStringLiteral("Arguments"),
                                  QStringLiteral("backup --ini \"%1\" --agendado")
                                      .arg(Nativo(QFileInfo(Ini).absoluteFilePath())));
        Escritor.writeEndElement();
        Escritor.writeEndElement();
        Escritor.writeEndElement();
        Escritor.writeEndDocument();
    }
    // The file in our private folder, UTF-16 as the Task Scheduler reads it.
    const QString Arquivo = TExecUtils::ArquivoTemporarioNome();
    if (Hora) {
        if (Arquivo.isEmpty())
            throw EOrvaErro(QStringLiteral("Não foi possível criar um arquivo temporário em %1")
                                .arg(Nativo(TExecUtils::PastaPrivada())));
        // The writer declared UTF-8, so the header is changed to match the bytes written. These
        // are the FF FE byte-order mark, then QString's UTF-16 units at two bytes each, in the
        // machine's byte order.
        Xml.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
        QByteArray Bytes("\xFF\xFE", 2);
        Bytes.append(reinterpret_cast<const char *>(Xml.utf16()), Xml.size() * 2);
        Escrever(Arquivo, Bytes);
        Argumentos = QStringList{QStringLiteral("/Create"),
                                 QStringLiteral("/XML"),
                                 Nativo(Arquivo),
                                 QStringLiteral("/TN"),
                                 Tarefa,
                                 QStringLiteral("/F")};
    }
    // A Task Scheduler service that never answers must not keep the page waiting for good.
    TExecOpcoes Opcoes;
    QElapsedTimer Relogio;
    Relogio.start();
    // After 60 s the callback throws. Like any EOrvaErro from the run, it lands in the catch below
    // and becomes the message instead of escaping.
    Opcoes.Andamento = [&Relogio] {
        if (Relogio.hasExpired(qint64(SchtasksLimiteSegundos) * 1000))
            throw EOrvaErro(QStringLiteral("o Agendador de Tarefas não respondeu em %1 segundos.")
                                .arg(SchtasksLimiteSegundos));
    };
    TResultado r;
    try {
        const TExecResultado Execucao =
            TExecUtils::ExecuteAndWait(Schtasks(), Argumentos, QString(), false, Opcoes);
        r.Ativa = Execucao.Sucesso();
        if (!r.Ativa)
            r.Mensagem = QStringLiteral("O Agendador de Tarefas recusou o pedido: %1")
                             .arg(Execucao.FalhaMensagem(QStringLiteral("schtasks.exe")));
    } catch (const EOrvaErro &e) {
        r.Mensagem =
            QStringLiteral("Não foi possível usar o Agendador de Tarefas: %1").arg(e.Mensagem());
    }
    // The XML file is deleted after the run, whatever the outcome.
    if (!Arquivo.isEmpty())
        QFile::remove(Arquivo);
    // On success this replaces any message set above; a null Hora means a removal.
    if (r.Ativa)
        r.Mensagem = Hora ? QStringLiteral("Backup agendado para todos os dias às %1 "
                                           "(Agendador de Tarefas: %2).")
                                .arg(Hora->toString(QStringLiteral("HH:mm")), Tarefa)
                          : QStringLiteral("O backup agendado foi removido.");
    return r;
}
#endif

// The one place that knows the system's scheduler. Hora null: remove.
TResultado Agendador(const QTime *Hora, const QString &Programa, const QString &Ini)
{
#ifdef Q_OS_WIN
    return TarefaWindows(Hora, Programa, Ini);
#else
    // Only the two paths need SystemdArgumento; the fixed words have no spaces or specifiers. For
    // /opt/a b/orva this gives "/opt/a b/orva" backup --ini "..." --agendado.
    const QString Comando = QStringList{SystemdArgumento(QFileInfo(Programa).absoluteFilePath()),
                                        QStringLiteral("backup"), QStringLiteral("--ini"),
                                        SystemdArgumento(QFileInfo(Ini).absoluteFilePath()),
                                        QStringLiteral("--agendado")}
                                .join(QLatin1Char(' '));
    return Systemd(Hora, Comando);
#endif
}

} // namespace

namespace TAgenda {

QString Pasta()
{
    // On Linux GenericConfigLocation is normally ~/.config, giving ~/.config/systemd/user, where
    // systemd looks for user units.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/systemd/user");
}

int Janela()
{
    // A result of 0 turns off the random delay in both schedulers, as Espalhamento and
    // TarefaWindows check.
    return TConfiguracao::Inteiro(QStringLiteral("JanelaAgendamento"), 0, 720, 60,
                                  QStringLiteral("minutos"));
}

QList<int> Pausas()
{
    const QString Chave = QStringLiteral("PausasTentativas");
    const QString Valor = TConfiguracao::Ler(Chave).trimmed();
    // With no setting, or only spaces, the pauses are 15, 30 and 60 minutes.
    if (Valor.isEmpty())
        return {15, 30, 60};
    const QStringList Partes = Valor.split(QLatin1Char(','));
    // Any empty piece is refused, as in "15,,60" or the trailing comma of "15,30,". More than 10
    // pieces are refused too, and the error shows at most 80 characters of the value.
    const bool Vazia = std::any_of(Partes.begin(), Partes.end(),
                                   [](const QString &Parte) { return Parte.trimmed().isEmpty(); });
    if (Partes.size() > 10 || Vazia)
        throw EOrvaErro(
            QStringLiteral("A configuração %1=%2 em %3 não é válida: informe até 10 "
                           "pausas em minutos separadas por vírgula, como 15,30,60, "
                           "ou apague a linha para usar essas.")
                .arg(Chave, Valor.left(80), QDir::toNativeSeparators(TConfiguracao::Arquivo())));
    QList<int> Lista;
    // Each piece is checked by InteiroConferir with the key and unit for its messages; the list
    // keeps the written order.
    for (const QString &Parte : Partes)
        Lista << TConfiguracao::InteiroConferir(Chave, Parte, 0, 1440, 0,
                                                QStringLiteral("minutos"));
    return Lista;
}

TResultado Registrar(const QTime &Hora, const QString &Ini, const QString &Programa)
{
    // A line break in a path would end the unit's command line and start a line of its own,
    // which systemd reads as a setting; no quoting holds one, so it is refused.
    for (const QString &Caminho : {Programa, Ini})
        for (const QChar C : Caminho)
            if (C.unicode() < 0x20 || C.unicode() == 0x7F ||
                C.category() == QChar::Separator_Line ||
                C.category() == QChar::Separator_Paragraph || C.unicode() == 0x85)
                throw EOrvaErro(QStringLiteral("O caminho %1 tem uma quebra de linha ou um "
                                               "caractere de controle, que o agendamento não "
                                               "aceita. Mova o arquivo para uma pasta de nome "
                                               "comum e agende de novo.")
                                    .arg(Nativo(Caminho)));
    // Passing the time's address makes Agendador create the schedule, not remove it.
    return Agendador(&Hora, Programa, Ini);
}

TResultado Remover()
{
    // A null time selects removal, and neither scheduler reads the empty program or ini paths on
    // that path.
    return Agendador(nullptr, QString(), QString());
}

} // namespace TAgenda
