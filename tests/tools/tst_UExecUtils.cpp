#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

// The child these tests start is orva_filho_teste, built beside them: the same commands on
// every platform, where Linux would need a shell and Windows has none to match it.
namespace {
QByteArray TesteLerTexto(const QString &Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

QString Filho()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orva_filho_teste.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orva_filho_teste");
#endif
}

// Alive: on Linux not a zombie waiting for a parent that will never come (init here may not
// reap); on Windows its handle not yet signalled.
bool Vivo(const QByteArray &Pid)
{
    if (Pid.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const HANDLE Processo =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid.toULong());
    if (!Processo)
        return false;
    DWORD Codigo = 0;
    const bool Ativo = WaitForSingleObject(Processo, 0) == WAIT_TIMEOUT &&
                       GetExitCodeProcess(Processo, &Codigo) && Codigo == STILL_ACTIVE;
    CloseHandle(Processo);
    return Ativo;
#else
    const QByteArray Estado =
        TesteLerTexto(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(Pid)));
    return !Estado.isEmpty() && !Estado.contains(") Z ");
#endif
}

// Ends what a test left running on purpose.
void Matar(const QByteArray &Pid)
{
    if (Pid.isEmpty())
        return;
#ifdef Q_OS_WIN
    if (const HANDLE Processo = OpenProcess(PROCESS_TERMINATE, FALSE, Pid.toULong())) {
        TerminateProcess(Processo, 9);
        CloseHandle(Processo);
    }
#else
    ::kill(pid_t(Pid.toLong()), SIGKILL);
#endif
}

// This test program run as a run of ours that gets killed: it makes its private folder, a
// temporary file in it, and waits on a child, which writes its pid there and waits on a
// grandchild that writes its own.
int PaiExecutar(int argc, char *argv[])
{
    QCoreApplication Aplicacao(argc, argv);
    const QString Pasta = TExecUtils::PastaExecucao();
    TExecUtils::ArquivoTemporarioNome();
    std::printf("%s\n", qPrintable(Pasta));
    std::fflush(stdout);
    TExecUtils::ExecuteAndWait(Filho(),
                               {QStringLiteral("pid"), Pasta + QStringLiteral("/filho"),
                                QStringLiteral("neto"), QStringLiteral("pid"),
                                Pasta + QStringLiteral("/neto"), QStringLiteral("dormir"),
                                QStringLiteral("60000")},
                               QString(), false);
    return 0;
}
} // namespace

class tst_UExecUtils : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fCasa;

    static TExecResultado Rodar(const QStringList &Ordens, const TExecOpcoes &Opcoes = {},
                                const QString &Work = QDir::tempPath())
    {
        return TExecUtils::ExecuteAndWait(Filho(), Ordens, Work, false, Opcoes);
    }

    // Where the private folders must lie: the user's local data, never the temporary folder
    // that cleaners empty.
    QString Raiz() const
    {
#ifdef Q_OS_WIN
        return QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
#else
        return fCasa.path();
#endif
    }

private slots:
    void initTestCase()
    {
        // Private folders in a home of the test's own, inherited by the runs it starts.
        QVERIFY(fCasa.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(fCasa.path()));
        QVERIFY2(QFileInfo(Filho()).isFile(), qPrintable(Filho()));
    }

    // Programs are looked for in the given folders first, in order, then on PATH; on Windows
    // a name finds its ".exe" or ".com".
    void ProgramaLocalizar()
    {
#ifdef Q_OS_WIN
        const QString Exe = QStringLiteral(".exe");
        const QString Com = QStringLiteral(".com");
#else
        const QString Exe, Com;
#endif
        QTemporaryDir Primeira, Segunda, NoPath;
        const auto Criar = [](const QTemporaryDir &Pasta, const QString &Nome) {
            QFile f(Pasta.filePath(Nome));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        };
        Criar(Segunda, QStringLiteral("ferramenta") + Exe);
        Criar(NoPath, QStringLiteral("ferramenta") + Exe);
        Criar(NoPath, QStringLiteral("outra") + Exe);
        Criar(NoPath, QStringLiteral("antiga") + Com);
        const QByteArray Path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(NoPath.path())));
        const QString Nome = QStringLiteral("ferramenta");
        const QString Beside =
            TExecUtils::ProgramaLocalizar({Nome}, {Primeira.path(), Segunda.path()});
        const QString SoPath = TExecUtils::ProgramaLocalizar({Nome});
        const QString Segundo =
            TExecUtils::ProgramaLocalizar({QStringLiteral("outra"), Nome}, {Segunda.path()});
        const QString Nenhum =
            TExecUtils::ProgramaLocalizar({QStringLiteral("nada")}, {Primeira.path()});
        const QString Antiga = TExecUtils::ProgramaLocalizar({QStringLiteral("antiga")});
        qputenv("PATH", Path);
        QCOMPARE(Beside, Segunda.filePath(Nome + Exe));
        QCOMPARE(SoPath, NoPath.filePath(Nome + Exe));
        // A name found in the folders beats an earlier name found only on PATH.
        QCOMPARE(Segundo, Segunda.filePath(Nome + Exe));
        QCOMPARE(Nenhum, QString());
        QCOMPARE(Antiga, NoPath.filePath(QStringLiteral("antiga") + Com));
    }

    void ArquivoTemporarioNome()
    {
        const QString A = TExecUtils::ArquivoTemporarioNome();
        const QString B = TExecUtils::ArquivoTemporarioNome();
        QVERIFY(!A.isEmpty());
        QVERIFY(A != B);
        for (const QString &Nome : {A, B}) {
            const QFileInfo Info(Nome);
            QVERIFY(Info.isFile());
            QCOMPARE(Info.size(), 0);
            QCOMPARE(Info.absolutePath(), TExecUtils::PastaExecucao());
            QVERIFY(Info.absolutePath().startsWith(Raiz(), Qt::CaseInsensitive));
#ifndef Q_OS_WIN // Qt shows no owner-only mode on Windows
            QCOMPARE(QFile::permissions(Nome) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
            QFile::remove(Nome);
        }
    }

    // The private folders lie in the user's local data (Windows: %LOCALAPPDATA%), outside the
    // temporary folder, which on Windows lies inside it. (On Linux the test's own data folder
    // is a temporary one.)
    void PastasPrivadas()
    {
        for (const QString &Pasta : {TExecUtils::PastaPrivada(), TExecUtils::PastaExecucao()}) {
            const QString Canonica = QDir(Pasta).canonicalPath();
            QVERIFY2(Canonica.startsWith(QDir(Raiz()).canonicalPath() + QLatin1Char('/'),
                                         Qt::CaseInsensitive),
                     qPrintable(Canonica));
#ifdef Q_OS_WIN
            const QString Temporaria = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
            QVERIFY2(!Canonica.startsWith(Temporaria, Qt::CaseInsensitive), qPrintable(Canonica));
#endif
        }
    }

    void Saida_data()
    {
        QTest::addColumn<QStringList>("Ordens");
        QTest::addColumn<QString>("Esperado");
        QTest::addColumn<int>("Codigo");
        QTest::newRow("nada") << QStringList() << "" << 0;
        QTest::newRow("so erro padrao") << QStringList{"erro", "falhou\n"} << "falhou\n" << 0;
        // Delays make the arrival order certain.
        QTest::newRow("intercalado")
            << QStringList{"saida", "a",     "dormir", "100",    "erro", "b",    "dormir",
                           "100",   "saida", "c",      "dormir", "100",  "erro", "d"}
            << "abcd" << 0;
        QTest::newRow("acentos") << QStringList{"saida", "ação é útil"} << "ação é útil" << 0;
        QTest::newRow("codigo sem texto") << QStringList{"codigo", "3"} << "" << 3;
        QTest::newRow("codigo alto") << QStringList{"saida", "x", "codigo", "200"} << "x" << 200;
    }

    void Saida()
    {
        QFETCH(QStringList, Ordens);
        QFETCH(QString, Esperado);
        QFETCH(int, Codigo);
        QByteArray Blocos;
        TExecOpcoes Opcoes;
        Opcoes.Saida = [&](const QByteArray &Bloco) { Blocos += Bloco; };
        const TExecResultado Resultado = Rodar(Ordens, Opcoes);
        QCOMPARE(Resultado.Saida, Esperado);
        QCOMPARE(QString::fromLocal8Bit(Blocos), Esperado);
        QCOMPARE(Resultado.CodigoSaida, Codigo);
        QVERIFY(Resultado.Terminou);
        QCOMPARE(Resultado.Sucesso(), Codigo == 0);
    }

    // Every argument reaches the child as it was given, with no shell or command interpreter
    // between: on Windows quoted by QProcess and read back by the child's C runtime.
    void Argumentos()
    {
        const QStringList Argumentos = {
            QStringLiteral("com espaço"),  QString(),
            QStringLiteral("a\"b"),        QStringLiteral("\""),
            QStringLiteral("fim\\"),       QStringLiteral("C:\\pasta com espaço\\"),
            QStringLiteral("\\\\\"x\\\\"), QStringLiteral("\\\\servidor\\pasta"),
            QStringLiteral("100%"),        QStringLiteral("%PATH%"),
            QStringLiteral("a&b|c<d>e"),   QStringLiteral("^x^^"),
            QStringLiteral("'aspas'"),     QStringLiteral("$HOME `x` *?"),
            QStringLiteral("\tção ÁÉÍ ü"), QStringLiteral("日本語 ελληνικά"),
        };
        QByteArray Bruta;
        TExecOpcoes Opcoes;
        Opcoes.Saida = [&](const QByteArray &Bloco) { Bruta += Bloco; };
        QVERIFY(Rodar(QStringList{QStringLiteral("argumentos")} + Argumentos, Opcoes).Sucesso());
        QStringList Recebidos = QString::fromUtf8(Bruta).split(QLatin1Char('\n'));
        QCOMPARE(Recebidos.takeLast(), QString());
        QCOMPARE(Recebidos, Argumentos);
    }

    // Windows: the child is told to show its window or to hide it.
    void Janela_data()
    {
        QTest::addColumn<bool>("Mostrar");
        QTest::addColumn<QString>("Esperado"); // STARTF_USESHOWWINDOW, wShowWindow
        QTest::newRow("oculta") << false << "1 0";
        QTest::newRow("mostrada") << true << "1 1";
    }
    void Janela()
    {
#ifdef Q_OS_WIN
        QFETCH(bool, Mostrar);
        QFETCH(QString, Esperado);
        const TExecResultado r = TExecUtils::ExecuteAndWait(Filho(), {QStringLiteral("janela")},
                                                            QDir::tempPath(), Mostrar);
        QCOMPARE(r.Saida, Esperado + QLatin1Char('\n'));
#else
        QSKIP("a janela do programa é coisa do Windows");
#endif
    }

    void PastaEEntrada()
    {
        QTemporaryDir Pasta;
        QVERIFY(Pasta.isValid());
        QCOMPARE(QDir::fromNativeSeparators(
                     Rodar({QStringLiteral("pasta")}, {}, Pasta.path()).Saida.trimmed()),
                 QFileInfo(Pasta.path()).canonicalFilePath());

        TExecOpcoes Opcoes;
        Opcoes.Entrada = QStringLiteral("linha 1\nação\n").toLocal8Bit();
        QCOMPARE(Rodar({QStringLiteral("entrada"), QStringLiteral("-")}, Opcoes).Saida,
                 QStringLiteral("linha 1\nação\n"));

        // Standard input closed even with nothing to write: the child does not wait for it.
        QCOMPARE(Rodar({QStringLiteral("entrada"), QStringLiteral("-"), QStringLiteral("saida"),
                        QStringLiteral("fim")})
                     .Saida,
                 QStringLiteral("fim"));

        const QString Arquivo = Pasta.filePath(QStringLiteral("entrada.txt"));
        QFile Entrada(Arquivo);
        QVERIFY(Entrada.open(QIODevice::WriteOnly));
        Entrada.write(QByteArray(300000, 'x'));
        Entrada.close();
        TExecOpcoes DoArquivo;
        DoArquivo.EntradaArquivo = Arquivo;
        const QString Copia = Pasta.filePath(QStringLiteral("copia.txt"));
        QVERIFY(Rodar({QStringLiteral("entrada"), Copia}, DoArquivo).Sucesso());
        QCOMPARE(QFileInfo(Copia).size(), 300000);
        // Nothing holds the input once the run is over: the run's own files can go.
        QVERIFY(QFile::remove(Arquivo));
    }

    // A file fed by us: the child gets every byte, in order; the reports grow to the file's
    // size; a report that throws kills the child, which never gets the rest.
    void EntradaEmBlocos()
    {
        QTemporaryDir Pasta;
        QVERIFY(Pasta.isValid());
        const QString Arquivo = Pasta.filePath(QStringLiteral("grande.bin"));
        QByteArray Dados;
        for (int I = 0; I < 6 * 1024 * 1024 / 16; ++I)
            Dados += QByteArray::number(I, 16).rightJustified(15, '0') + '\n';
        QFile Entrada(Arquivo);
        QVERIFY(Entrada.open(QIODevice::WriteOnly));
        Entrada.write(Dados);
        Entrada.close();

        QList<qint64> Relatos;
        TExecOpcoes Opcoes;
        Opcoes.EntradaArquivo = Arquivo;
        Opcoes.EntradaAndamento = [&](qint64 Bytes) { Relatos << Bytes; };
        const QString Copia = Pasta.filePath(QStringLiteral("copia.bin"));
        const TExecResultado r = Rodar({QStringLiteral("entrada"), Copia}, Opcoes);
        QVERIFY(r.Sucesso());
        QFile Lida(Copia);
        QVERIFY(Lida.open(QIODevice::ReadOnly));
        QVERIFY(Lida.readAll() == Dados);
        QVERIFY(Relatos.size() > 3);
        QVERIFY(std::is_sorted(Relatos.cbegin(), Relatos.cend()));
        QCOMPARE(Relatos.last(), qint64(Dados.size()));

        const QString Parcial = Pasta.filePath(QStringLiteral("parcial.bin"));
        Opcoes.EntradaAndamento = [](qint64 Bytes) {
            if (Bytes > 1024 * 1024)
                throw EOrvaCancelado();
        };
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado,
                                 Rodar({QStringLiteral("entrada"), Parcial}, Opcoes));
        QVERIFY(QFileInfo(Parcial).size() < Dados.size());
    }

    void ProgramaInexistente_data()
    {
        QTest::addColumn<QString>("Programa");
        QTest::addColumn<QString>("Work");
        QTest::newRow("programa") << "/nao/existe/programa-orva" << QDir::tempPath();
        QTest::newRow("pasta") << Filho() << "/nao/existe/pasta-orva";
    }

    void ProgramaInexistente()
    {
        QFETCH(QString, Programa);
        QFETCH(QString, Work);
        try {
            TExecUtils::ExecuteAndWait(Programa, {}, Work, false);
            QFAIL("sem erro");
        } catch (const EOrvaErro &E) {
            QVERIFY2(E.Mensagem().contains(Programa), qPrintable(E.Mensagem()));
            // The system's reason follows the program's name.
            QVERIFY2(E.Mensagem().section(Programa, 1).size() > 3, qPrintable(E.Mensagem()));
        }
    }

    void EventosServidosDuranteEspera()
    {
        int Chamadas = 0;
        bool Disparou = false;
        QTimer::singleShot(50, [&] { Disparou = true; });
        TExecOpcoes Opcoes;
        Opcoes.IntervaloMs = 50;
        Opcoes.Andamento = [&] { ++Chamadas; };
        QElapsedTimer Relogio;
        Relogio.start();
        QCOMPARE(Rodar({QStringLiteral("dormir"), QStringLiteral("500"), QStringLiteral("saida"),
                        QStringLiteral("ok")},
                       Opcoes)
                     .Saida,
                 QStringLiteral("ok"));
        QVERIFY(Disparou);
        QVERIFY2(Chamadas >= 4 && Chamadas <= 15, qPrintable(QString::number(Chamadas)));
        QVERIFY(Relogio.elapsed() >= 450);
    }

    void CancelarMataFilho()
    {
        QTemporaryDir Pasta;
        const QString Marca = Pasta.filePath(QStringLiteral("marca"));
        TExecOpcoes Opcoes;
        Opcoes.IntervaloMs = 50;
        int Chamadas = 0;
        Opcoes.Andamento = [&] {
            if (++Chamadas == 3)
                throw EOrvaCancelado();
        };
        QElapsedTimer Relogio;
        Relogio.start();
        QVERIFY_THROWS_EXCEPTION(
            EOrvaCancelado,
            Rodar({QStringLiteral("dormir"), QStringLiteral("2000"), QStringLiteral("pid"), Marca},
                  Opcoes));
        QVERIFY(Relogio.elapsed() < 1500);
        QCOMPARE(Chamadas, 3);
        // The child is gone: it never reaches its second command.
        QTest::qWait(2500);
        QVERIFY(!QFile::exists(Marca));
    }

    // A stop asked for while a run waits (or before it starts) kills the child with no observer
    // of the run; a run that must not stop half-way goes on to its end.
    void Parar_data()
    {
        QTest::addColumn<bool>("Interrompivel");
        QTest::addColumn<bool>("Antes"); // the stop comes before the run starts
        QTest::newRow("durante a execução") << true << false;
        QTest::newRow("antes de começar") << true << true;
        QTest::newRow("até o fim, durante") << false << false;
        QTest::newRow("até o fim, antes") << false << true;
    }
    void Parar()
    {
        QFETCH(bool, Interrompivel);
        QFETCH(bool, Antes);
        TEstado::Redefinir();
        QTemporaryDir Pasta;
        const QString Pid = Pasta.filePath(QStringLiteral("pid"));
        const QString Marca = Pasta.filePath(QStringLiteral("marca"));
        TExecOpcoes Opcoes;
        Opcoes.Interrompivel = Interrompivel;
        if (Antes)
            TEstado::CancelamentoPedir();
        else // once the child is surely waiting
            Opcoes.Andamento = [&] {
                if (!TesteLerTexto(Pid).isEmpty())
                    TEstado::CancelamentoPedir();
            };
        QString Saida = QStringLiteral("<cancelado>");
        try {
            Saida = Rodar({QStringLiteral("pid"), Pid, QStringLiteral("dormir"),
                           QStringLiteral("500"), QStringLiteral("pid"), Marca,
                           QStringLiteral("saida"), QStringLiteral("fim")},
                          Opcoes)
                        .Saida;
        } catch (const EOrvaCancelado &) {
        }
        TEstado::Redefinir();
        if (!Interrompivel) {
            QCOMPARE(Saida, QStringLiteral("fim"));
            QVERIFY(QFile::exists(Marca));
            return;
        }
        QCOMPARE(Saida, QStringLiteral("<cancelado>"));
        // ExecuteAndWait returns only once its child has ended: killed before its last commands,
        // or never started.
        QVERIFY(!QFile::exists(Marca));
        QCOMPARE(QFile::exists(Pid), !Antes);
        if (!Antes)
            QVERIFY(!Vivo(TesteLerTexto(Pid)));
    }

    // Only our temporary names that nobody wrote to for an hour.
    void TemporariosAbandonadosRemover()
    {
        QTemporaryDir Pasta;
        const QDateTime Velho = QDateTime::currentDateTime().addSecs(-2 * 3600);
        const QStringList Nomes{"~ORVvelho1.tmp", "~ORVnovo.tmp",    "outro.tmp",
                                "~ORVx.txt",      ".~ORVoculto.tmp", "~ORVvelho2.tmp"};
        for (const QString &Nome : Nomes) {
            QFile Arquivo(Pasta.filePath(Nome));
            QVERIFY(Arquivo.open(QIODevice::WriteOnly));
            Arquivo.write("x");
            Arquivo.flush();
            if (Nome != QLatin1String("~ORVnovo.tmp"))
                QVERIFY(Arquivo.setFileTime(Velho, QFileDevice::FileModificationTime));
        }
        TExecUtils::TemporariosAbandonadosRemover(
            {Pasta.path(), Pasta.filePath(QStringLiteral("nao-existe"))});
        QCOMPARE(QDir(Pasta.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".~ORVoculto.tmp", "outro.tmp", "~ORVnovo.tmp", "~ORVx.txt"}));
    }

    // Output of any length: the callback sees every byte, the result keeps the start and the end
    // with a marker, cut where UTF-8 characters start.
    void SaidaLimitada_data()
    {
        QTest::addColumn<QStringList>("Ordens");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<QString>("Inicio");
        QTest::addColumn<QString>("Fim");
        QTest::newRow("cabe inteira") << QStringList{"repetir", "1536", "x"} << qint64(1536)
                                      << QString(1536, QLatin1Char('x')) << QString();
        // Byte 1024 is the first byte of an "é"; the end starts on the second byte of one.
        QTest::newRow("utf-8 nos cortes")
            << QStringList{"repetir", "1", "a", "repetir", "2000", "é", "repetir", "1", "b"}
            << qint64(4002) << QStringLiteral("a") + QString(511, QChar(0xE9))
            << QString(255, QChar(0xE9)) + QStringLiteral("b");
        // One 300 MB line, as a single huge SQL statement echoed back in an error.
        QTest::newRow("300 MB") << QStringList{"repetir", "300000000", "x"} << qint64(300000000)
                                << QString(1024, QLatin1Char('x'))
                                << QString(512, QLatin1Char('x'));
    }
    void SaidaLimitada()
    {
        QFETCH(QStringList, Ordens);
        QFETCH(qint64, Total);
        QFETCH(QString, Inicio);
        QFETCH(QString, Fim);
#ifdef Q_OS_WIN
        if (QByteArray(QTest::currentDataTag()) == "utf-8 nos cortes" && GetACP() != CP_UTF8)
            QSKIP("a saída é lida na página de código ANSI, que aqui não é UTF-8");
#endif
        qint64 Vistos = 0;
        TExecOpcoes Opcoes;
        Opcoes.Saida = [&](const QByteArray &Bloco) { Vistos += Bloco.size(); };
        const TExecResultado r = Rodar(Ordens, Opcoes);
        QVERIFY(r.Sucesso());
        QCOMPARE(Vistos, Total);
        if (Fim.isEmpty()) {
            QCOMPARE(r.Saida, Inicio);
            return;
        }
        const qint64 Omitidos = Total - Inicio.toUtf8().size() - Fim.toUtf8().size();
        QCOMPARE(r.Saida,
                 Inicio + QStringLiteral("\n[... %1 bytes omitidos ...]\n").arg(Omitidos) + Fim);
        QVERIFY(r.Saida.toUtf8().size() <=
                TExecResultado::SaidaInicio + TExecResultado::SaidaFim + 64);
    }

    // A stop, asked for or raised by the run's observer, ends the child and what it started
    // (Linux: its process group; Windows: its job).
    void PararMataNetos_data()
    {
        QTest::addColumn<bool>("Lancar"); // the observer throws rather than asking for a stop
        QTest::newRow("pedido de parada") << false;
        QTest::newRow("exceção do andamento") << true;
    }
    void PararMataNetos()
    {
        QFETCH(bool, Lancar);
        TEstado::Redefinir();
        QTemporaryDir Pasta;
        const QString Filho = Pasta.filePath(QStringLiteral("filho"));
        const QString Neto = Pasta.filePath(QStringLiteral("neto"));
        TExecOpcoes Opcoes;
        Opcoes.IntervaloMs = 50;
        Opcoes.Andamento = [&] {
            if (TesteLerTexto(Neto).isEmpty())
                return;
            if (Lancar)
                throw EOrvaCancelado();
            TEstado::CancelamentoPedir();
        };
        QVERIFY_THROWS_EXCEPTION(
            EOrvaCancelado,
            Rodar({QStringLiteral("pid"), Filho, QStringLiteral("neto"), QStringLiteral("pid"),
                   Neto, QStringLiteral("dormir"), QStringLiteral("60000")},
                  Opcoes));
        TEstado::Redefinir();
        const QByteArray PidFilho = TesteLerTexto(Filho);
        const QByteArray PidNeto = TesteLerTexto(Neto);
        QVERIFY(!PidFilho.isEmpty() && !PidNeto.isEmpty());
        QVERIFY(!Vivo(PidFilho));
        const auto Limpar = qScopeGuard([&] { Matar(PidNeto); });
        QTRY_VERIFY_WITH_TIMEOUT(!Vivo(PidNeto), 5000);
    }

    // A child that ended by itself leaves what it started running: only a stop or our own end
    // takes it.
    void FilhoQueTerminaDeixaNetos()
    {
        QTemporaryDir Pasta;
        const QString Neto = Pasta.filePath(QStringLiteral("neto"));
        QVERIFY(Rodar({QStringLiteral("neto-solto"), QStringLiteral("pid"), Neto,
                       QStringLiteral("dormir"), QStringLiteral("60000")})
                    .Sucesso());
        QTRY_VERIFY(!TesteLerTexto(Neto).isEmpty());
        const QByteArray Pid = TesteLerTexto(Neto);
        const auto Limpar = qScopeGuard([&] { Matar(Pid); });
        QTest::qWait(300);
        QVERIFY(Vivo(Pid));
    }

    // The program killed in the middle of a run (Linux: SIGKILL; Windows: TerminateProcess):
    // its child dies with it (on Windows the grandchild too: the job goes with its last
    // handle), and its private folder stays until the next start removes it; a run still going
    // is left alone.
    void MorteDoPrograma()
    {
        QProcess Pai;
        QProcessEnvironment Ambiente = QProcessEnvironment::systemEnvironment();
        Ambiente.insert(QStringLiteral("ORVA_TESTE_PAI"), QStringLiteral("1"));
        Pai.setProcessEnvironment(Ambiente);
        Pai.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(Pai.waitForReadyRead(10000));
        const QString Pasta = QString::fromLocal8Bit(Pai.readLine()).trimmed();
        QVERIFY2(Pasta.startsWith(Raiz(), Qt::CaseInsensitive), qPrintable(Pasta));
        QTRY_VERIFY(!TesteLerTexto(Pasta + QStringLiteral("/neto")).isEmpty());
        const QByteArray Filho = TesteLerTexto(Pasta + QStringLiteral("/filho"));
        const QByteArray Neto = TesteLerTexto(Pasta + QStringLiteral("/neto"));
        QVERIFY(Vivo(Filho) && Vivo(Neto));
        QCOMPARE(QDir(Pasta).entryList({QStringLiteral("~ORV*.tmp")}, QDir::Files).size(), 1);

        TExecUtils::ExecucoesAbandonadasRemover();
        QVERIFY(QFileInfo(Pasta).isDir());

        Pai.kill();
        QVERIFY(Pai.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!Vivo(Filho), 3000);
#ifdef Q_OS_WIN
        QTRY_VERIFY_WITH_TIMEOUT(!Vivo(Neto), 3000);
#else
        Matar(Neto); // only the child gets the parent-death signal
#endif
        QVERIFY(QFileInfo(Pasta).isDir());
        TExecUtils::ExecucoesAbandonadasRemover();
        QVERIFY(!QFileInfo::exists(Pasta));
        QVERIFY(!QFileInfo::exists(Pasta + QStringLiteral(".trava")));
        // This run's own folder stays.
        QVERIFY(QFileInfo(TExecUtils::PastaExecucao()).isDir());
    }

    // Runs last: after an application exit request every new event loop returns at once.
    void SairDaAplicacaoNaoEncurtaEspera()
    {
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
        QElapsedTimer Relogio;
        Relogio.start();
        const TExecResultado Resultado = Rodar({QStringLiteral("dormir"), QStringLiteral("500"),
                                                QStringLiteral("saida"), QStringLiteral("fim")});
        QCOMPARE(Resultado.Saida, QStringLiteral("fim"));
        QVERIFY(Relogio.elapsed() >= 450);
    }
};

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The private folders in a place of the tests' own, for this program and its "Pai" copy.
    QStandardPaths::setTestModeEnabled(true);
#endif
    if (qEnvironmentVariableIsSet("ORVA_TESTE_PAI"))
        return PaiExecutar(argc, argv);
    QCoreApplication Aplicacao(argc, argv);
    tst_UExecUtils Teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Teste, argc, argv);
}
#include "tst_UExecUtils.moc"
