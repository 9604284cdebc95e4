#include "UAtualizacao.h"
#include "UBDProgramasTeste.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UMariaDBTeste.h"
#include "UPacote.h"
#include "UPacoteHostilTeste.h"
#include "UPastaPacote.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

class tst_UPacoteHostil : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;
    QString fTemp;
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    TChavesTeste fConfiavel;
    QString fIni;
    int fPacotes = 0;

    QString NovoNome(const QString &Base)
    {
        return fPasta.filePath(QStringLiteral("%1-%2.7z").arg(Base).arg(++fPacotes));
    }

    // Package folders left in the private folders (this test's and the program's, under the
    // same XDG_DATA_HOME), and anything at all in the temporary one.
    QStringList Sobras() const
    {
        QStringList Achadas;
        QDirIterator Item(fPasta.filePath(QStringLiteral("dados")),
                          QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (Item.hasNext())
            if (Item.next(), Item.fileName().startsWith(QStringLiteral("pacote_")))
                Achadas << Item.fileName();
        return Achadas +
               QDir(fTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The package folder of the run going on.
    QString PastaDaExecucao() const
    {
        const QStringList Pastas =
            QDir(TPastaPacote::Base()).entryList({QStringLiteral("pacote_*")}, QDir::Dirs);
        return Pastas.size() == 1 ? TPastaPacote::Base() + QLatin1Char('/') + Pastas.constFirst() +
                                        QStringLiteral("/pacote/")
                                  : QString();
    }

    // Opens the package and runs its tasks; the error's text, "" when all ran.
    QString AbrirEExecutar(const QString &Arquivo)
    {
        return TesteErro([&] {
            TPerguntasTeste Perguntas;
            TRelatoTeste Relato;
            const auto Pacote = TAtualizacao::Abrir(Arquivo, fBanco->Login(fBD), Perguntas);
            TAtualizacao::Executar(*Pacote, Pacote->Tarefas, fBanco->Login(fBD), Perguntas, Relato);
        });
    }

#ifndef Q_OS_WIN
    // Folders another account can reach: the shared one, sticky and open to all, and the
    // parents of the private folder; only the private folder's own mode keeps it out.
    bool Alcancaveis(const QString &Compartilhada) const
    {
        bool Ok = QDir().mkpath(Compartilhada) &&
                  ::chmod(QFile::encodeName(Compartilhada).constData(), 01777) == 0;
        for (QString Pasta = QFileInfo(TPastaPacote::Base()).path();
             Pasta.startsWith(fPasta.path()); Pasta = QFileInfo(Pasta).path())
            Ok = Ok && ::chmod(QFile::encodeName(Pasta).constData(), 0755) == 0;
        return Ok;
    }

    // The names the old updater unpacked into, pre-created by Conta in Pasta: this second and
    // the next nine, to the millisecond.
    static QStringList ArmadilhasCriar(const QString &Conta, const QString &Pasta)
    {
        ComoConta(Conta,
                  QStringLiteral("cd \"$1\" && for s in 0 1 2 3 4 5 6 7 8 9; do "
                                 "p=$(date -d \"+$s sec\" +%Y-%m-%d_%H-%M-%S); "
                                 "mkdir -p $(seq -f \"${p}_%03g\" 0 999) || exit 1; done"),
                  {Pasta});
        return QDir(Pasta).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
#endif

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        fTemp = fPasta.filePath(QStringLiteral("tmp"));
        QVERIFY(TesteTemporariaDefinir(fTemp));
        qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
        fConfiavel = ChavesCriar(fPasta.filePath(QStringLiteral("chaves")), "orva-teste");
        fIni = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        TesteGravar(fIni, "[OrvaSuporte]\nChavesPacotes=" + fConfiavel.Publica.toUtf8() + '\n');
        TConfiguracao::ArquivoDefinir(fIni);
        // Opening a package asks the database for the installed version.
        if (!BDProgramasAusentes().isEmpty())
            return;
        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("hostil"));
    }

    void init()
    {
        // Only the signing tool's own cases run without the MySQL programs.
        const QByteArray Caso = QTest::currentTestFunction();
        if (!fBanco && Caso != "AssinarTarefaFora" && Caso != "SinalNoComando")
            ORVA_BD_PROGRAMAS_EXIGIR();
        if (fBanco) {
            fBanco->AdminExecutar(QStringLiteral("DROP TABLE IF EXISTS assinada, invasor;"), fBD);
            fBanco->LicencaDefinir(QStringLiteral("('4.0.2')"), fBD);
        }
        TEstado::Redefinir();
        QDir(fTemp).removeRecursively();
        QDir().mkpath(fTemp);
    }

    void cleanupTestCase()
    {
        if (fBanco && !fBD.isEmpty())
            fBanco->BancoRemover(fBD);
        TConfiguracao::ArquivoDefinir(QString());
    }

    // A signed package carrying, one level below its root, a name that is not UTF-8: a file,
    // a folder with a program in it, a link to /etc. Refused before anything runs, by the
    // wizard's opening and by "pacote verificar", and nothing of it stays on disk.
    void NomesNaoUtf8_data()
    {
        QTest::addColumn<QByteArray>("Nome");
        QTest::addColumn<QByteArray>("Tipo");
        QTest::addColumn<QString>("Onde");
        QTest::newRow("arquivo") << QByteArray("ruim\xff.sql") << QByteArray("f") << "scripts";
        QTest::newRow("pasta com exe") << QByteArray("pasta\xfe") << QByteArray("d") << "scripts";
        QTest::newRow("link para /etc") << QByteArray("etc\xfd") << QByteArray("l") << "scripts";
        // At the root, where unpacking moves items by name and Qt cannot see this one.
        QTest::newRow("arquivo na raiz") << QByteArray("ruim\xff.exe") << QByteArray("f") << "";
    }

    void NomesNaoUtf8()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps names in UTF-16: no name there is bytes that are not UTF-8");
#else
        QFETCH(QByteArray, Nome);
        QFETCH(QByteArray, Tipo);
        QFETCH(QString, Onde);
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        // Qt's own removal skips the names this test makes.
        Pasta.setAutoRemove(false);
        const auto Apagar = qScopeGuard([&] { TesteExecutar("rm", {"-rf", Pasta.path()}); });
        PastaPreencher(Pasta.path(), Conteudo);
        PastaAssinar(Pasta.path(), fConfiavel.PrivadaPem());
        const QString Scripts = Onde.isEmpty() ? Pasta.path() : Pasta.filePath(Onde);
        QVERIFY(BrutoCriar(Scripts, Nome, Tipo.at(0)));
        if (Tipo == "d")
            QVERIFY(BrutoCriar(Scripts, Nome + "/mal.exe", 'f'));
        const QString Arquivo = NovoNome(QStringLiteral("nao-utf8"));
        QVERIFY(PastaCompactar(Pasta.path(), Arquivo, TPacote::Senha()));

        QString Legivel = Onde.isEmpty() ? QString() : Onde + QLatin1Char('/');
        for (const char C : Nome)
            Legivel += uchar(C) < 0x80 ? QString(QLatin1Char(C))
                                       : QStringLiteral("\\x%1").arg(uchar(C), 2, 16);
        // At the root unpacking itself refuses it, before the package's own check.
        const auto Recusado = [&](const QString &Texto) {
            if (Onde.isEmpty())
                return Texto.contains(QStringLiteral("o item ") + Legivel +
                                      QStringLiteral(", cujo nome não é um texto UTF-8 válido"));
            return Texto.startsWith(
                       QStringLiteral("O pacote de atualização foi recusado: o nome ")) &&
                   Texto.contains(Legivel + QStringLiteral(" não é um texto UTF-8 válido"));
        };
        const QString Mensagem = AbrirEExecutar(Arquivo);
        QVERIFY2(Recusado(Mensagem), qPrintable(Mensagem));
        const TSaidaPrograma R = Programa({"pacote", "verificar", "--ini", fIni, Arquivo});
        QCOMPARE(R.Codigo, 1);
        QVERIFY2(Recusado(R.Erro.mid(R.Erro.indexOf(QStringLiteral("O pacote de atualização")))),
                 qPrintable(R.Erro));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("assinada"), fBD));
        QCOMPARE(Sobras(), QStringList());
#endif
    }

    // The signed list of the fuzzing finding: four entries that are one file on Windows. The
    // wizard refuses the package and the signing tool the folder.
    void NomesWindowsNoPacote_data()
    {
        QTest::addColumn<QStringList>("Nomes");
        QTest::addColumn<QString>("Motivo");
        QTest::newRow("quatro manifestos")
            << QStringList{"Manifesto.txt", "manifesto.txt.", "manifesto.txt "}
            << "termina em ponto ou espaço";
        QTest::newRow("so a caixa")
            << QStringList{"Manifesto.txt"} << "são o mesmo nome no Windows";
        QTest::newRow("pasta") << QStringList{"Scripts/x.sql"} << "são o mesmo nome no Windows";
    }

    void NomesWindowsNoPacote()
    {
        QFETCH(QStringList, Nomes);
        QFETCH(QString, Motivo);
#ifdef Q_OS_WIN
        QSKIP("a Windows folder cannot hold these names side by side; unpacking them is "
              "tst_UArvorePacote's NomesWindowsDesempacotados");
#endif
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        QStringList Todos{"manifesto.txt", "cria.sql", "scripts/dados.sql"};
        for (const QString &Nome : Nomes)
            TesteGravar(Pasta.filePath(Nome), "DROP DATABASE x;\n");
        Todos << Nomes;
        QString Mensagem = TesteErro([&] { TAssinatura::ListaMontar(Pasta.path()); });
        QVERIFY2(Mensagem.contains(Motivo), qPrintable(Mensagem));

        const QByteArray Lista = ListaManual(Pasta.path(), Todos);
        TesteGravar(Pasta.filePath(QLatin1String(TAssinatura::ListaNome)), Lista);
        TesteGravar(Pasta.filePath(QLatin1String(TAssinatura::AssinaturaNome)),
                    TAssinatura::Assinar(Lista, fConfiavel.PrivadaPem()));
        const QString Arquivo = NovoNome(QStringLiteral("windows"));
        QVERIFY(PastaCompactar(Pasta.path(), Arquivo, TPacote::Senha()));
        Mensagem = AbrirEExecutar(Arquivo);
        QVERIFY2(Mensagem.startsWith(QStringLiteral("O pacote de atualização foi recusado: a "
                                                    "lista assinada está malformada")) &&
                     Mensagem.contains(Motivo),
                 qPrintable(Mensagem));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("assinada"), fBD));
        QCOMPARE(Sobras(), QStringList());
    }

    // "pacote assinar" refuses a manifest line that leaves the folder, whatever version it is
    // for, as opening refuses it; nothing is made.
    void AssinarTarefaFora_data()
    {
        QTest::addColumn<QByteArray>("Manifesto");
        QTest::addColumn<QString>("Motivo");
        QTest::newRow("sem versoes") << QByteArray("cria.sql\r\n..\\instala.exe\r\n")
                                     << "linha 2 do manifesto: A tarefa \"..\\instala.exe\"";
        QTest::newRow("versao antiga")
            << QByteArray("#4.0.0#\n* cria.sql\n3.0 scripts\\..\\..\\x.sql\n")
            << "linha 3 do manifesto: A tarefa \"scripts\\..\\..\\x.sql\"";
        QTest::newRow("caminho absoluto")
            << QByteArray("#4.0.0#\n* /etc/passwd.config\n")
            << "linha 2 do manifesto: A tarefa \"/etc/passwd.config\"";
    }

    void AssinarTarefaFora()
    {
        QFETCH(QByteArray, Manifesto);
        QFETCH(QString, Motivo);
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        TesteGravar(Pasta.filePath(QStringLiteral("manifesto.txt")), Manifesto);
        const QString Saida = NovoNome(QStringLiteral("fora"));
        const TSaidaPrograma R = Programa({"pacote", "assinar", "--chave", fConfiavel.Privada,
                                           "--ini", fIni, Pasta.path(), Saida});
        QCOMPARE(R.Codigo, 1);
        QVERIFY2(R.Erro.startsWith(QStringLiteral("O pacote não foi criado: ") + Motivo +
                                   QStringLiteral(" aponta para fora da pasta do pacote")),
                 qPrintable(R.Erro));
        QVERIFY(!QFileInfo::exists(Saida));
        QCOMPARE(Sobras(), QStringList());
    }

    // SIGTERM while the signing tool packs its copy, or while "verificar" unpacks: exit 130, no
    // copy, no package and no 7-Zip left. A 7-Zip that takes its time stands in for 400 MB.
    void SinalNoComando_data()
    {
        QTest::addColumn<QString>("Acao");
        QTest::addColumn<int>("Sinal");
#ifdef Q_OS_WIN
        // The rows name what is skipped there.
        constexpr int Termo = 15, Matar = 9;
#else
        constexpr int Termo = SIGTERM, Matar = SIGKILL;
#endif
        QTest::newRow("assinar") << "assinar" << Termo;
        QTest::newRow("verificar") << "verificar" << Termo;
        QTest::newRow("assinar, kill -9") << "assinar" << Matar;
    }

    void SinalNoComando()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX signals, and the slow 7-Zip stand-in is a shell script; a run killed by "
              "TerminateProcess and the next start's cleaning: tst_UArvorePacote's PastaMorta");
#else
        QFETCH(QString, Acao);
        QFETCH(int, Sinal);
        const QString Real = QStandardPaths::findExecutable(QStringLiteral("7zz"));
        QVERIFY(!Real.isEmpty());
        const QByteArray Marca = "orva-7zz-lento-" + QByteArray::number(qApp->applicationPid());
        const QString Falso = fPasta.filePath(QStringLiteral("lento"));
        TesteGravar(Falso + QStringLiteral("/7zz"), "#!/bin/bash\ncase \"$1\" in a|x) exec -a " +
                                                        Marca + " sleep 60 ;; esac\nexec '" +
                                                        QFile::encodeName(Real) + "' \"$@\"\n");
        QFile::setPermissions(Falso + QStringLiteral("/7zz"), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        const QString Saida = NovoNome(QStringLiteral("sinal"));
        QStringList Argumentos{"pacote", Acao, "--ini", fIni};
        if (Acao == QLatin1String("assinar")) {
            Argumentos << "--chave" << fConfiavel.Privada << Pasta.path() << Saida;
        } else {
            QVERIFY(
                PacoteAssinadoCriar(Saida, Conteudo, TPacote::Senha(), fConfiavel.PrivadaPem()));
            Argumentos << Saida;
        }

        QProcess Processo;
        QProcessEnvironment Ambiente = QProcessEnvironment::systemEnvironment();
        Ambiente.insert(QStringLiteral("PATH"),
                        Falso + QLatin1Char(':') + Ambiente.value(QStringLiteral("PATH")));
        Processo.setProcessEnvironment(Ambiente);
        Processo.start(QStringLiteral(ORVA_PROGRAMA), Argumentos);
        QTRY_VERIFY_WITH_TIMEOUT(Processos(Marca) == 1, 20000);
        // The copy (or the unpacking folder) is there when the signal comes.
        QCOMPARE(Sobras().filter(QStringLiteral("pacote_")).size(), 1);
        ::kill(pid_t(Processo.processId()), Sinal);
        QVERIFY(Processo.waitForFinished(20000));
        if (Sinal == SIGKILL) {
            // Nothing runs at a kill -9: the copy stays until the next run makes its own folder.
            QCOMPARE(Processo.exitStatus(), QProcess::CrashExit);
            QCOMPARE(Sobras().filter(QStringLiteral("pacote_")).size(), 1);
            Processos(Marca, true);
            for (const QString &Resto :
                 QDir(fPasta.path())
                     .entryList({QStringLiteral(".orv7z-*")}, QDir::Dirs | QDir::Hidden))
                QDir(fPasta.filePath(Resto)).removeRecursively();
            const QString Bom = NovoNome(QStringLiteral("bom"));
            QVERIFY(PacoteAssinadoCriar(Bom, Conteudo, TPacote::Senha(), fConfiavel.PrivadaPem()));
            QCOMPARE(Programa({"pacote", "verificar", "--ini", fIni, Bom}).Codigo, 0);
            QCOMPARE(Sobras(), QStringList());
            return;
        }
        QCOMPARE(Processo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Processo.exitCode(), 130);
        QVERIFY(QString::fromUtf8(Processo.readAllStandardError())
                    .startsWith(QStringLiteral("Interrompido")));
        QCOMPARE(Sobras(), QStringList());
        QCOMPARE(Processos(Marca), 0);
        QCOMPARE(QFileInfo::exists(Saida), Acao == QLatin1String("verificar"));
        QCOMPARE(QDir(fPasta.path())
                     .entryList({QStringLiteral(".orv7z-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
#endif
    }

    // What was opened is what runs: the package file replaced by another one the same key
    // signed (an older package, say) or by an unsigned one runs nothing; a file changed in the
    // run's folder after unpacking, or by an earlier task, is not run either.
    void ConferidoAteExecutar()
    {
        const QString Arquivo = NovoNome(QStringLiteral("aberto"));
        QVERIFY(PacoteAssinadoCriar(Arquivo, Conteudo, TPacote::Senha(), fConfiavel.PrivadaPem()));
        const QString Original = Arquivo + QStringLiteral(".original");
        QVERIFY(QFile::copy(Arquivo, Original));
        const TBDUsuario Login = fBanco->Login(fBD);
        TPerguntasTeste Perguntas;
        TRelatoTeste Relato;
        const auto Pacote = TAtualizacao::Abrir(Arquivo, Login, Perguntas);
        QVERIFY(Pacote);
        const auto Trocar = [&](bool Assinado) {
            QFile::remove(Arquivo);
            return Assinado ? PacoteAssinadoCriar(Arquivo, Hostil(), TPacote::Senha(),
                                                  fConfiavel.PrivadaPem())
                            : PacoteCriar(Arquivo, Hostil(), TPacote::Senha());
        };
        for (const bool Assinado : {true, false}) {
            QVERIFY(Trocar(Assinado));
            const QString Mensagem = TesteErro([&] {
                TAtualizacao::Executar(*Pacote, Pacote->Tarefas, Login, Perguntas, Relato);
            });
            QVERIFY2(Mensagem.contains(QStringLiteral("mudou depois de aberto; nenhuma tarefa foi "
                                                      "executada")),
                     qPrintable(Mensagem));
            QVERIFY(Relato.Etapas.isEmpty());
        }

        QVERIFY(QFile::remove(Arquivo) && QFile::copy(Original, Arquivo));
        TAtualizacao::TCopiaSeguranca Copia;
        Copia.Arquivo = fPasta.filePath(QStringLiteral("backup_anterior.sql"));
        Copia.Pronta = [&](const QString &) {
            TesteGravar(PastaDaExecucao() + QStringLiteral("cria.sql"),
                        "CREATE TABLE invasor (id INT);\n");
        };
        QString Mensagem = TesteErro([&] {
            TAtualizacao::Executar(*Pacote, Pacote->Tarefas, Login, Perguntas, Relato, Copia);
        });
        QVERIFY2(Mensagem.startsWith(QStringLiteral("O pacote de atualização foi recusado: o "
                                                    "arquivo cria.sql foi alterado")),
                 qPrintable(Mensagem));
        QVERIFY(Relato.Etapas.isEmpty());

        // A task that changes the next one's file after the whole check.
        TPacoteConteudo Mexe = Conteudo;
        Mexe[0].second = "altera.exe\ncria.sql\n";
        Mexe << qMakePair(QStringLiteral("altera.exe"),
                          QByteArray("#!/bin/sh\necho 'CREATE TABLE invasor (id INT);' > "
                                     "\"$(dirname \"$0\")/cria.sql\"\n"));
        const QString Segundo = NovoNome(QStringLiteral("mexe"));
        QVERIFY(PacoteAssinadoCriar(Segundo, Mexe, TPacote::Senha(), fConfiavel.PrivadaPem()));
        Mensagem = AbrirEExecutar(Segundo);
        QVERIFY2(Mensagem.contains(QStringLiteral("O arquivo da tarefa \"cria.sql\" foi alterado "
                                                  "depois de conferido e não foi executado")),
                 qPrintable(Mensagem));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("invasor"), fBD));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("assinada"), fBD));
        QCOMPARE(Sobras(), QStringList());
    }

    // The reported attack, by a real second account sharing the machine: it owns the package
    // in a shared temporary folder and has pre-created the folder names the old updater used.
    // Its replacement of the package after "Pacote assinado por:" runs nothing; it cannot
    // enter the run's private folder while the tasks are about to run; nothing in the shared
    // folder is used or touched, and nothing of the run stays behind.
    void OutraConta()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX accounts and folder modes: runuser, chmod and a second uid");
#else
        if (::geteuid() != 0)
            QSKIP("making an account needs root");
        const QString Conta =
            QStringLiteral("orvapk%1").arg(QCoreApplication::applicationPid() % 1000000);
        QVERIFY(ContaComando(QStringLiteral("conta_livre \"$2\" && conta_criar"), Conta));
        const auto Remover =
            qScopeGuard([&] { ContaComando(QStringLiteral("conta_remover"), Conta); });

        const QString Compartilhada = fPasta.filePath(QStringLiteral("compartilhada"));
        QVERIFY(Alcancaveis(Compartilhada));
        qputenv("TMPDIR", QFile::encodeName(Compartilhada));
        const auto Temporaria = qScopeGuard([&] { qputenv("TMPDIR", QFile::encodeName(fTemp)); });
        const QString Base = TPastaPacote::Base();

        const QString Bom = Compartilhada + QStringLiteral("/bom.7z");
        const QString Mau = Compartilhada + QStringLiteral("/mau.7z");
        QVERIFY(PacoteAssinadoCriar(Bom, Conteudo, TPacote::Senha(), fConfiavel.PrivadaPem()));
        // An older package the same key signed, turned against the customer by its tasks.
        QVERIFY(PacoteAssinadoCriar(Mau, Hostil(), TPacote::Senha(), fConfiavel.PrivadaPem()));
        QFile::setPermissions(Bom, QFile::permissions(Bom) | QFileDevice::ReadOther);
        QFile::setPermissions(Mau, QFile::permissions(Mau) | QFileDevice::ReadOther);
        const QString Pacote = Compartilhada + QStringLiteral("/atualizacao.7z");
        QVERIFY(ComoConta(Conta, QStringLiteral("cp \"$1\" \"$2\""), {Bom, Pacote}));
        const QStringList Armadilhas = ArmadilhasCriar(Conta, Compartilhada);
        QVERIFY(Armadilhas.size() >= 9000);

        const TBDUsuario Login = fBanco->Login(fBD);
        TPerguntasTeste Perguntas;
        TRelatoTeste Relato;
        const auto Aberto = TAtualizacao::Abrir(Pacote, Login, Perguntas);
        QVERIFY(Aberto);
        QCOMPARE(Aberto->Assinante, QStringLiteral("orva-teste"));

        // After "Pacote assinado por:", the other account swaps the package.
        QVERIFY(ComoConta(Conta, QStringLiteral("cp \"$1\" \"$2\""), {Mau, Pacote}));
        QString Mensagem = TesteErro(
            [&] { TAtualizacao::Executar(*Aberto, Aberto->Tarefas, Login, Perguntas, Relato); });
        QVERIFY2(Mensagem.contains(QStringLiteral("mudou depois de aberto")), qPrintable(Mensagem));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("invasor"), fBD));

        // Put back, the package runs; right before its tasks the other account tries the run's
        // folder: it can neither change a task, nor add a file, nor even look.
        QVERIFY(ComoConta(Conta, QStringLiteral("cp \"$1\" \"$2\""), {Bom, Pacote}));
        QStringList Tentativas;
        TAtualizacao::TCopiaSeguranca Copia;
        Copia.Arquivo = fPasta.filePath(QStringLiteral("backup_anterior.sql"));
        Copia.Pronta = [&](const QString &) {
            const QString Pasta = PastaDaExecucao();
            Tentativas << QString::number(!Pasta.isEmpty())
                       << QString::number(ComoConta(
                              Conta,
                              QStringLiteral("echo 'CREATE TABLE invasor (id INT);' > \"$1\""),
                              {Pasta + QStringLiteral("cria.sql")}))
                       << QString::number(
                              ComoConta(Conta, QStringLiteral("touch \"$1/x.exe\""), {Base}))
                       << QString::number(ComoConta(Conta, QStringLiteral("ls \"$1\""), {Base}));
        };
        Mensagem = TesteErro([&] {
            TAtualizacao::Executar(*Aberto, Aberto->Tarefas, Login, Perguntas, Relato, Copia);
        });
        QCOMPARE(Mensagem, QString());
        QCOMPARE(Tentativas, QStringList({"1", "0", "0", "0"}));
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("assinada"), fBD));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("invasor"), fBD));

        // The shared folder holds what the other account put there, untouched and unused.
        QStringList Agora =
            QDir(Compartilhada).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(Agora.size(), Armadilhas.size() + 3);
        for (const QString &Armadilha : Armadilhas)
            QVERIFY(QDir(Compartilhada + QLatin1Char('/') + Armadilha).isEmpty());
        QCOMPARE(Sobras(), QStringList());
#endif
    }
};

QTEST_GUILESS_MAIN(tst_UPacoteHostil)
#include "tst_UPacoteHostil.moc"
