#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {
QByteArray TesteLerTexto(const QString &Caminho)
{
    QFile f(Caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Alive and not a zombie waiting for a parent that will never come (init here may not reap).
bool Vivo(const QByteArray &Pid)
{
    const QByteArray Estado =
        TesteLerTexto(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(Pid)));
    return !Pid.isEmpty() && !Estado.isEmpty() && !Estado.contains(") Z ");
}

// This test program run as a run of ours that gets killed: it makes its private folder, a
// temporary file in it, and waits on a child that writes its pid there.
int PaiExecutar(int argc, char *argv[])
{
    QCoreApplication Aplicacao(argc, argv);
    const QString Pasta = TExecUtils::PastaExecucao();
    TExecUtils::ArquivoTemporarioNome();
    std::printf("%s\n", qPrintable(Pasta));
    std::fflush(stdout);
    TExecUtils::ExecuteAndWait(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"/filho; exec sleep 60"), Pasta},
        QString(), false);
    return 0;
}
} // namespace

class tst_UExecUtils : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fCasa;

    static TExecResultado Sh(const QString &Script, const TExecOpcoes &Opcoes = {},
                             const QString &Work = QDir::tempPath())
    {
        return TExecUtils::ExecuteAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script},
                                          Work, false, Opcoes);
    }

private slots:
    void initTestCase()
    {
        // Private folders in a home of the test's own, inherited by the runs it starts.
        QVERIFY(fCasa.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(fCasa.path()));
    }

    // Programs are looked for in the given folders first, in order, then on PATH.
    void ProgramaLocalizar()
    {
        QTemporaryDir Primeira, Segunda, NoPath;
        const auto Criar = [](const QTemporaryDir &Pasta, const char *Nome) {
            const QString Caminho = Pasta.filePath(QString::fromLatin1(Nome));
            QFile f(Caminho);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        };
        Criar(Segunda, "ferramenta");
        Criar(NoPath, "ferramenta");
        Criar(NoPath, "outra");
        const QByteArray Path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(NoPath.path()));
        const QString Nome = QStringLiteral("ferramenta");
        const QString Beside =
            TExecUtils::ProgramaLocalizar({Nome}, {Primeira.path(), Segunda.path()});
        const QString SoPath = TExecUtils::ProgramaLocalizar({Nome});
        const QString Segundo =
            TExecUtils::ProgramaLocalizar({QStringLiteral("outra"), Nome}, {Segunda.path()});
        const QString Nenhum =
            TExecUtils::ProgramaLocalizar({QStringLiteral("nada")}, {Primeira.path()});
        qputenv("PATH", Path);
        QCOMPARE(Beside, Segunda.filePath(Nome));
        QCOMPARE(SoPath, NoPath.filePath(Nome));
        // A name found in the folders beats an earlier name found only on PATH.
        QCOMPARE(Segundo, Segunda.filePath(Nome));
        QCOMPARE(Nenhum, QString());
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
            QVERIFY(Info.absolutePath().startsWith(fCasa.path()));
            QCOMPARE(QFile::permissions(Nome) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(Nome);
        }
    }

    void Saida_data()
    {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<QString>("Esperado");
        QTest::addColumn<int>("Codigo");
        QTest::newRow("nada") << "true"
                              << "" << 0;
        QTest::newRow("so erro padrao") << "printf 'falhou\\n' >&2"
                                        << "falhou\n"
                                        << 0;
        // Delays make the arrival order certain.
        QTest::newRow("intercalado")
            << "printf a; sleep 0.1; printf b >&2; sleep 0.1; printf c; sleep 0.1; printf d >&2"
            << "abcd" << 0;
        QTest::newRow("acentos") << "printf 'ação é útil'"
                                 << "ação é útil" << 0;
        QTest::newRow("codigo sem texto") << "exit 3"
                                          << "" << 3;
    }

    void Saida()
    {
        QFETCH(QString, Script);
        QFETCH(QString, Esperado);
        QFETCH(int, Codigo);
        QByteArray Blocos;
        TExecOpcoes Opcoes;
        Opcoes.Saida = [&](const QByteArray &Bloco) { Blocos += Bloco; };
        const TExecResultado Resultado = Sh(Script, Opcoes);
        QCOMPARE(Resultado.Saida, Esperado);
        QCOMPARE(QString::fromLocal8Bit(Blocos), Esperado);
        QCOMPARE(Resultado.CodigoSaida, Codigo);
        QVERIFY(Resultado.Terminou);
        QCOMPARE(Resultado.Sucesso(), Codigo == 0);
    }

    void PastaEEntrada()
    {
        QTemporaryDir Pasta;
        QVERIFY(Pasta.isValid());
        QCOMPARE(Sh(QStringLiteral("pwd"), {}, Pasta.path()).Saida,
                 QFileInfo(Pasta.path()).canonicalFilePath() + QLatin1Char('\n'));

        TExecOpcoes Opcoes;
        Opcoes.Entrada = QStringLiteral("linha 1\nação\n").toLocal8Bit();
        QCOMPARE(Sh(QStringLiteral("cat"), Opcoes).Saida, QStringLiteral("linha 1\nação\n"));

        // Standard input closed even with nothing to write: the child does not wait for it.
        QCOMPARE(Sh(QStringLiteral("cat; echo fim")).Saida, QStringLiteral("fim\n"));

        const QString Arquivo = Pasta.filePath(QStringLiteral("entrada.txt"));
        QFile Entrada(Arquivo);
        QVERIFY(Entrada.open(QIODevice::WriteOnly));
        Entrada.write(QByteArray(300000, 'x'));
        Entrada.close();
        TExecOpcoes DoArquivo;
        DoArquivo.EntradaArquivo = Arquivo;
        QCOMPARE(Sh(QStringLiteral("wc -c"), DoArquivo).Saida.trimmed(), QStringLiteral("300000"));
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
        const TExecResultado r = Sh(QStringLiteral("cat > '%1'").arg(Copia), Opcoes);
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
                                 Sh(QStringLiteral("cat > '%1'").arg(Parcial), Opcoes));
        QVERIFY(QFileInfo(Parcial).size() < Dados.size());
    }

    void ProgramaInexistente_data()
    {
        QTest::addColumn<QString>("Programa");
        QTest::addColumn<QString>("Work");
        QTest::newRow("programa") << "/nao/existe/programa-orva" << QDir::tempPath();
        QTest::newRow("pasta") << "/bin/true"
                               << "/nao/existe/pasta-orva";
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
        QCOMPARE(Sh(QStringLiteral("sleep 0.5; echo ok"), Opcoes).Saida, QStringLiteral("ok\n"));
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
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado,
                                 Sh(QStringLiteral("sleep 2; touch '%1'").arg(Marca), Opcoes));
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
            QTimer::singleShot(100, [] { TEstado::CancelamentoPedir(); });
        QString Saida = QStringLiteral("<cancelado>");
        try {
            Saida = Sh(QStringLiteral("echo $$ > '%1'; sleep 0.5; touch '%2'; echo fim")
                           .arg(Pid, Marca),
                       Opcoes)
                        .Saida;
        } catch (const EOrvaCancelado &) {
        }
        TEstado::Redefinir();
        if (!Interrompivel) {
            QCOMPARE(Saida, QStringLiteral("fim\n"));
            QVERIFY(QFile::exists(Marca));
            return;
        }
        QCOMPARE(Saida, QStringLiteral("<cancelado>"));
        // ExecuteAndWait returns only once its child has ended: killed before its last commands,
        // or never started.
        QVERIFY(!QFile::exists(Marca));
        QCOMPARE(QFile::exists(Pid), !Antes);
        if (!Antes)
            QVERIFY(
                !QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(TesteLerTexto(Pid))));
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
        QTest::addColumn<QString>("Script");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<QString>("Inicio");
        QTest::addColumn<QString>("Fim");
        QTest::newRow("cabe inteira") << "head -c 1536 /dev/zero | tr '\\0' x" << qint64(1536)
                                      << QString(1536, QLatin1Char('x')) << QString();
        // Byte 1024 is the first byte of an "é"; the end starts on the second byte of one.
        QTest::newRow("utf-8 nos cortes")
            << "printf a; i=0; while [ $i -lt 2000 ]; do printf 'é'; i=$((i+1)); done; printf b"
            << qint64(4002) << QStringLiteral("a") + QString(511, QChar(0xE9))
            << QString(255, QChar(0xE9)) + QStringLiteral("b");
        // One 300 MB line, as a single huge SQL statement echoed back in an error.
        QTest::newRow("300 MB") << "head -c 300000000 /dev/zero | tr '\\0' x" << qint64(300000000)
                                << QString(1024, QLatin1Char('x'))
                                << QString(512, QLatin1Char('x'));
    }
    void SaidaLimitada()
    {
        QFETCH(QString, Script);
        QFETCH(qint64, Total);
        QFETCH(QString, Inicio);
        QFETCH(QString, Fim);
        qint64 Vistos = 0;
        TExecOpcoes Opcoes;
        Opcoes.Saida = [&](const QByteArray &Bloco) { Vistos += Bloco.size(); };
        const TExecResultado r = Sh(Script, Opcoes);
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

    // A stop kills what the child started too: its process group goes with it.
    void PararMataNetos()
    {
        TEstado::Redefinir();
        QTemporaryDir Pasta;
        const QString Neto = Pasta.filePath(QStringLiteral("neto"));
        QTimer::singleShot(300, [] { TEstado::CancelamentoPedir(); });
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado,
                                 Sh(QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(Neto)));
        TEstado::Redefinir();
        const QByteArray Pid = TesteLerTexto(Neto);
        QVERIFY(!Pid.isEmpty());
        QTRY_VERIFY(!Vivo(Pid));
    }

    // The program killed with SIGKILL in the middle of a run: its child dies with it, and its
    // private folder stays until the next start removes it; a run still going is left alone.
    void MorteDoPrograma()
    {
        QProcess Pai;
        QProcessEnvironment Ambiente = QProcessEnvironment::systemEnvironment();
        Ambiente.insert(QStringLiteral("ORVA_TESTE_PAI"), QStringLiteral("1"));
        Pai.setProcessEnvironment(Ambiente);
        Pai.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(Pai.waitForReadyRead(10000));
        const QString Pasta = QString::fromLocal8Bit(Pai.readLine()).trimmed();
        QVERIFY2(Pasta.startsWith(fCasa.path()), qPrintable(Pasta));
        QTRY_VERIFY(!TesteLerTexto(Pasta + QStringLiteral("/filho")).isEmpty());
        const QByteArray Filho = TesteLerTexto(Pasta + QStringLiteral("/filho"));
        QCOMPARE(QDir(Pasta).entryList({QStringLiteral("~ORV*.tmp")}, QDir::Files).size(), 1);

        TExecUtils::ExecucoesAbandonadasRemover();
        QVERIFY(QFileInfo(Pasta).isDir());

        ::kill(pid_t(Pai.processId()), SIGKILL);
        QVERIFY(Pai.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!Vivo(Filho), 3000);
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
        const TExecResultado Resultado = Sh(QStringLiteral("sleep 0.5; echo fim"));
        QCOMPARE(Resultado.Saida, QStringLiteral("fim\n"));
        QVERIFY(Relogio.elapsed() >= 450);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("ORVA_TESTE_PAI"))
        return PaiExecutar(argc, argv);
    QCoreApplication Aplicacao(argc, argv);
    tst_UExecUtils Teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Teste, argc, argv);
}
#include "tst_UExecUtils.moc"
