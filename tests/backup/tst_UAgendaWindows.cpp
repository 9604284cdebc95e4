#include "UAgenda.h"
#include "UTesteBase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <windows.h>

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
};

template <typename T> struct TCom
{
    T *p = nullptr;
    ~TCom()
    {
        if (p)
            p->Release();
    }
};

TTarefaLida TarefaLer()
{
    TTarefaLida Lida;
    const HRESULT Inicio = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    TCom<ITaskService> Servico;
    if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void **>(&Servico.p))))
        qFatal("O Agendador de Tarefas não respondeu");
    VARIANT Vazio;
    VariantInit(&Vazio);
    if (FAILED(Servico.p->Connect(Vazio, Vazio, Vazio, Vazio)))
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
        Lida.Existe = true;
        // The text is already decoded: its declaration (UTF-16) must not decode it again.
        QString Texto = QString::fromWCharArray(Xml);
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
        }
        SysFreeString(Xml);
    }
    if (SUCCEEDED(Inicio))
        CoUninitialize();
    return Lida;
}

} // namespace

// The daily backup registered with the Task Scheduler, read back through the scheduler's own
// interface: the program and the settings file named exactly, even where a command line would
// need quoting; replaced, not doubled; removed.
class tst_UAgendaWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;

private Q_SLOTS:
    void cleanup() { TAgenda::Remover(); }

    void registrarLerRemover()
    {
        // Spaces, an ampersand, a percent sign and an accent: what cmd.exe would bend.
        const QString Pasta = fPasta.filePath(QStringLiteral("Padaria & Cia 100% São João"));
        QVERIFY(QDir().mkpath(Pasta));
        const QString Ini = Pasta + QStringLiteral("/OrvaSuporte.ini");
        const QString Programa = Pasta + QStringLiteral("/orvasuporte.exe");

        const TAgenda::TResultado r = TAgenda::Registrar(QTime(3, 15), Ini, Programa);
        QVERIFY2(r.Ativa, qPrintable(r.Mensagem));
        QVERIFY2(r.Mensagem.contains(QStringLiteral("03:15")), qPrintable(r.Mensagem));
        TTarefaLida Lida = TarefaLer();
        QVERIFY(Lida.Existe);
        QCOMPARE(Lida.Comando, QDir::toNativeSeparators(Programa));
        QCOMPARE(Lida.Argumentos,
                 QStringLiteral("backup --ini \"%1\"").arg(QDir::toNativeSeparators(Ini)));
        QVERIFY2(Lida.Inicio.endsWith(QStringLiteral("T03:15:00")), qPrintable(Lida.Inicio));
        QCOMPARE(Lida.Intervalo, QStringLiteral("1"));

        // A new time replaces the task.
        QVERIFY(TAgenda::Registrar(QTime(22, 5), Ini, Programa).Ativa);
        Lida = TarefaLer();
        QVERIFY2(Lida.Inicio.endsWith(QStringLiteral("T22:05:00")), qPrintable(Lida.Inicio));

        const TAgenda::TResultado Removido = TAgenda::Remover();
        QVERIFY2(Removido.Ativa, qPrintable(Removido.Mensagem));
        QVERIFY(!TarefaLer().Existe);
    }
};

QTEST_GUILESS_MAIN(tst_UAgendaWindows)
#include "tst_UAgendaWindows.moc"
