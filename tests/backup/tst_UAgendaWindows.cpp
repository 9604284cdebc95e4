#include "UAgenda.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <windows.h>

#include <functional>

#include <oleauto.h>
#include <taskschd.h>

namespace {

// The task as the Task Scheduler holds it, read through its own interface, not schtasks.
struct TTarefaLida
{
    bool Existe = false;
    QString Comando;
    QString Argumentos;
    QString Inicio;
    QString Intervalo;
    QString Descricao;
    QString QuandoPossivel; // StartWhenAvailable
    QString Atraso;         // the trigger's RandomDelay
};

// Wine's Task Scheduler keeps a task's description and settings but not yet its triggers and
// actions: those are read back on Windows only.
bool SobWine()
{
    const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    return Ntdll && GetProcAddress(Ntdll, "wine_get_version");
}

template <typename T> struct TCom
{
    T *p = nullptr;
    ~TCom()
    {
        if (p)
            p->Release();
    }
};

// The fields this test reads from a task's XML.
TTarefaLida XmlLer(QString Texto)
{
    TTarefaLida Lida;
    Lida.Existe = true;
    // The text is already decoded: its declaration (UTF-16) must not decode it again.
    if (Texto.startsWith(QChar(0xFEFF)))
        Texto.remove(0, 1);
    if (Texto.startsWith(QStringLiteral("<?xml")))
        Texto.remove(0, Texto.indexOf(QStringLiteral("?>")) + 2);
    QXmlStreamReader Leitor(Texto);
    while (!Leitor.atEnd()) {
        if (Leitor.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView Nome = Leitor.name();
        if (Nome == u"Command")
            Lida.Comando = Leitor.readElementText();
        else if (Nome == u"Arguments")
            Lida.Argumentos = Leitor.readElementText();
        else if (Nome == u"StartBoundary")
            Lida.Inicio = Leitor.readElementText();
        else if (Nome == u"DaysInterval")
            Lida.Intervalo = Leitor.readElementText();
        else if (Nome == u"Description")
            Lida.Descricao = Leitor.readElementText();
        else if (Nome == u"StartWhenAvailable")
            Lida.QuandoPossivel = Leitor.readElementText();
        else if (Nome == u"RandomDelay")
            Lida.Atraso = Leitor.readElementText();
    }
    return Lida;
}

// The task as the Task Scheduler holds it. On Windows through its own interface. Under Wine
// that interface may hang while the service starts (measured), so its store is read instead:
// the file it writes under %SystemRoot%\System32\Tasks (on Windows readable by
// administrators only).
TTarefaLida TarefaLer()
{
    if (SobWine()) {
        QFile Arquivo(qEnvironmentVariable("SystemRoot") +
                      QStringLiteral("/System32/Tasks/OrvaSuporte/Backup"));
        if (!Arquivo.open(QIODevice::ReadOnly))
            return {};
        return XmlLer(QString::fromUtf8(Arquivo.readAll()));
    }
    TTarefaLida Lida;
    const HRESULT Inicio = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    TCom<ITaskService> Servico;
    VARIANT Vazio;
    VariantInit(&Vazio);
    if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void **>(&Servico.p))) ||
        FAILED(Servico.p->Connect(Vazio, Vazio, Vazio, Vazio)))
        qFatal("Não foi possível conectar ao Agendador de Tarefas");
    TCom<ITaskFolder> Pasta;
    TCom<IRegisteredTask> Tarefa;
    BSTR Xml = nullptr;
    BSTR NomePasta = SysAllocString(L"\\OrvaSuporte");
    BSTR NomeTarefa = SysAllocString(L"Backup");
    const bool Achada = SUCCEEDED(Servico.p->GetFolder(NomePasta, &Pasta.p)) &&
                        SUCCEEDED(Pasta.p->GetTask(NomeTarefa, &Tarefa.p));
    SysFreeString(NomePasta);
    SysFreeString(NomeTarefa);
    if (Achada && SUCCEEDED(Tarefa.p->get_Xml(&Xml))) {
        Lida = XmlLer(QString::fromWCharArray(Xml));
        SysFreeString(Xml);
    }
    if (SUCCEEDED(Inicio))
        CoUninitialize();
    return Lida;
}

} // namespace

// The daily backup registered with the Task Scheduler, read back from the scheduler (under
// Wine: its description and settings; on Windows also the program and the
// settings file, named exactly even where a command line would need quoting, and the time);
// replaced, not doubled; removed.
class tst_UAgendaWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;

    // Windows runs the Task Scheduler from boot. Wine starts it on a request and stops it when
    // idle, and a request meanwhile fails at once ("service database locked", measured): under
    // Wine a refusal is asked again a few times; on Windows the first answer stands.
    static TAgenda::TResultado Pedir(const std::function<TAgenda::TResultado()> &Pedido)
    {
        TAgenda::TResultado r = Pedido();
        for (int Tentativa = 0; !r.Ativa && SobWine() && Tentativa < 20; ++Tentativa) {
            QTest::qWait(500);
            r = Pedido();
        }
        return r;
    }

private Q_SLOTS:
    void cleanup()
    {
        Pedir([] { return TAgenda::Remover(); });
    }

    void registrarLerRemover()
    {
        // Spaces, an ampersand, a percent sign and an accent: what cmd.exe would bend.
        const QString Pasta = fPasta.filePath(QStringLiteral("Padaria & Cia 100% São João"));
        QVERIFY(QDir().mkpath(Pasta));
        const QString Ini = Pasta + QStringLiteral("/OrvaSuporte.ini");
        const QString Programa = Pasta + QStringLiteral("/orvasuporte.exe");

        const TAgenda::TResultado r =
            Pedir([&] { return TAgenda::Registrar(QTime(3, 15), Ini, Programa); });
        QVERIFY2(r.Ativa, qPrintable(r.Mensagem));
        QVERIFY2(r.Mensagem.contains(QStringLiteral("03:15")), qPrintable(r.Mensagem));
        TTarefaLida Lida = TarefaLer();
        QVERIFY(Lida.Existe);
        QCOMPARE(Lida.Descricao, QStringLiteral("OrvaSuporte: backup diário às 03:15"));
        // A run missed while the computer was off runs when it is on again.
        QCOMPARE(Lida.QuandoPossivel, QStringLiteral("true"));
        if (!SobWine()) {
            QCOMPARE(Lida.Comando, QDir::toNativeSeparators(Programa));
            QCOMPARE(Lida.Argumentos, QStringLiteral("backup --ini \"%1\" --agendado")
                                          .arg(QDir::toNativeSeparators(Ini)));
            // Thousands of installations start at random within the default hour.
            QCOMPARE(Lida.Atraso, QStringLiteral("PT60M"));
            QVERIFY2(Lida.Inicio.endsWith(QStringLiteral("T03:15:00")), qPrintable(Lida.Inicio));
            QCOMPARE(Lida.Intervalo, QStringLiteral("1"));
        }

        // A new time replaces the task.
        QVERIFY(Pedir([&] { return TAgenda::Registrar(QTime(22, 5), Ini, Programa); }).Ativa);
        Lida = TarefaLer();
        QCOMPARE(Lida.Descricao, QStringLiteral("OrvaSuporte: backup diário às 22:05"));
        if (!SobWine())
            QVERIFY2(Lida.Inicio.endsWith(QStringLiteral("T22:05:00")), qPrintable(Lida.Inicio));

        const TAgenda::TResultado Removido = Pedir([] { return TAgenda::Remover(); });
        QVERIFY2(Removido.Ativa, qPrintable(Removido.Mensagem));
        QVERIFY(!TarefaLer().Existe);
    }
};

QTEST_GUILESS_MAIN(tst_UAgendaWindows)
#include "tst_UAgendaWindows.moc"
