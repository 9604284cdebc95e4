#include "U7Zip.h"
#include "UAplicacao.h"
#include "UBDProgramasTeste.h"
#include "UChaveBackup.h"
#include "UChaveTeste.h"
#include "UCodigoRecuperacao.h"
#include "UConfiguracao.h"
#include "UMariaDBTeste.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "USSHDTeste.h"
#include "UTarefas.h"
#include "UTesteShell.h"
#include "UTrabalhoBackup.h"
#include "fArquivosBackup.h"
#include "fInicio.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"
#include "fOpcoes.h"
#include "fProgressoBackup.h"
#include "fTerminoBackup.h"

#include "UCofre.h"
#include "ULoginsSalvos.h"

#include "UEstado.h"
#include "UExecUtils.h"
#include "UProxyTeste.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

class tst_TarefaBackup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    std::unique_ptr<TfrmInicio> fInicio;
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    QString fArquivo, fPasta;
    QStringList fTemporarios;

    enum
    {
        SenhaBD,
        PortaBD,
        SenhaBackup,
        PortaBackup
    };
    enum
    {
        Cortada,
        CopiaErrada,
        DiscoCheio
    };

    // A tiny file system, filled up, where the program keeps its dumps while it lives.
    class TDiscoCheio
    {
    public:
        explicit TDiscoCheio(const QString &Pasta) : fPasta(Pasta), fDados(qgetenv("XDG_DATA_HOME"))
        {
            QDir().mkpath(Pasta);
            fMontado = QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                          QStringLiteral("-o"), QStringLiteral("size=256k"),
                                          QStringLiteral("orva-teste"), Pasta}) == 0;
            if (!fMontado)
                return;
            QFile Enchimento(Pasta + QStringLiteral("/enchimento"));
            if (Enchimento.open(QIODevice::WriteOnly))
                while (Enchimento.write(QByteArray(4096, 'x')) == 4096 && Enchimento.flush()) {
                }
            // Room for the lock file and a small dump; not for the archive.
            Enchimento.resize(std::max<qint64>(0, Enchimento.size() - 16384));
            qputenv("XDG_DATA_HOME", QFile::encodeName(Pasta));
        }
        ~TDiscoCheio()
        {
            qputenv("XDG_DATA_HOME", fDados);
            if (fMontado)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), fPasta});
        }
        bool Montado() const { return fMontado; }

    private:
        QString fPasta;
        QByteArray fDados;
        bool fMontado = false;
    };

    struct TLogins
    {
        QString SenhaBD;
        QString PortaBD;
        QString HostBackup;
        QString PortaBackup;
        QString SenhaBackup;
    };

    // From the start to the database login page of the backup task.
    TfrmLoginBD *Comecar()
    {
        TestePassosReiniciar(fInicio.get());
        auto *Opcoes = new TfrmOpcoes(fInicio.get());
        Opcoes->show();
        auto *Backup = Opcoes->findChild<QRadioButton *>(QStringLiteral("radBackup"));
        if (!Backup || !Backup->isVisible())
            return nullptr;
        // On the button's circle: a radio button takes clicks on its circle and text only.
        QTest::mouseClick(Backup, Qt::LeftButton, {}, QPoint(6, Backup->height() / 2));
        if (!Backup->isChecked())
            return nullptr;
        QTest::mouseClick(Opcoes->btnAvancar, Qt::LeftButton);
        auto *LoginBD = TPassos::PassoObter<TfrmLoginBD>();
        return LoginBD->isVisible() ? LoginBD : nullptr;
    }

    // Types the logins as a user would and presses "Avançar"; true when the page moved on.
    bool LoginBDPreencher(TfrmLoginBD *LoginBD, const TLogins &L)
    {
        TesteDigitar(LoginBD, "edtEmpresa", QStringLiteral("Minha Empresa"), true);
        TesteDigitar(LoginBD, "edtBD", fBD, true);
        TesteDigitar(LoginBD, "edtHost", fBanco->Host(), true);
        TesteDigitar(LoginBD, "edtPorta", L.PortaBD, true);
        TesteDigitar(LoginBD, "edtUsuario", fBanco->Usuario(), true);
        TesteDigitar(LoginBD, "edtSenha", L.SenhaBD, true);
        QTest::mouseClick(LoginBD->btnAvancar, Qt::LeftButton);
        return !LoginBD->isVisible();
    }
    bool LoginBackupPreencher(TfrmLoginBackup *LoginBackup, const TLogins &L)
    {
        TesteDigitar(LoginBackup, "edtHost", L.HostBackup, true);
        TesteDigitar(LoginBackup, "edtPorta", L.PortaBackup, true);
        TesteDigitar(LoginBackup, "edtUsuario", TSSHDTeste::Usuario(), true);
        TesteDigitar(LoginBackup, "edtSenha", L.SenhaBackup, true);
        QTest::mouseClick(LoginBackup->btnAvancar, Qt::LeftButton);
        return !LoginBackup->isVisible();
    }

    // Walks the wizard as a user would, up to the run page, and returns it.
    TfrmProgressoBackup *Percorrer(const TLogins &L)
    {
        TfrmLoginBD *LoginBD = Comecar();
        if (!LoginBD || !LoginBDPreencher(LoginBD, L))
            return nullptr;
        if (!LoginBackupPreencher(TPassos::PassoObter<TfrmLoginBackup>(), L))
            return nullptr;

        auto *Extras = TPassos::PassoObter<TfrmArquivosBackup>();
        QMimeData Dados;
        Dados.setUrls({QUrl::fromLocalFile(fArquivo), QUrl::fromLocalFile(fPasta)});
        QDragEnterEvent Entrada(QPoint(200, 150), Qt::CopyAction, &Dados, Qt::LeftButton,
                                Qt::NoModifier);
        QCoreApplication::sendEvent(Extras, &Entrada);
        QDropEvent Soltura(QPointF(200, 150), Qt::CopyAction, &Dados, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(Extras, &Soltura);
        QTest::mouseClick(Extras->btnAvancar, Qt::LeftButton);
        return TPassos::PassoObter<TfrmProgressoBackup>();
    }

    // Waits up to a minute for the run to end well, then forgets its files: the dump and the
    // archive here at the case's end, the server's copy at once. Whether it ended well.
    bool SucessoEsperar(TfrmProgressoBackup *Run)
    {
        const bool Sucesso = QTest::qWaitFor(
            [Run] {
                return Run->lblSituacaoGeral()->text() ==
                       QStringLiteral("O backup foi enviado com sucesso");
            },
            60000);
        const QString Arquivo = TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome());
        fTemporarios << Run->DumpNome() << Arquivo;
        QFile::remove(TSSHDTeste::Home() + QStringLiteral("/backup/") +
                      QFileInfo(Arquivo).fileName());
        return Sucesso;
    }

    TLogins Certos() const
    {
        return {fBanco->Senha(), fBanco->Porta(), TSSHDTeste::Host(),
                QString::number(TSSHDTeste::Porta()), TSSHDTeste::Senha()};
    }

    // How many times the dump tool ran since the test began.
    int Dumps() const
    {
        QFile Registro(fDir.filePath(QStringLiteral("bin/mysqldump.log")));
        return Registro.open(QIODevice::ReadOnly) ? int(Registro.readAll().count('\n')) : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every case goes through the dump tool (wrapped here) or a database the client seeds.
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fDir.isValid());
        TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("sem.ini")));
        // The schedule's files and the user's settings land here; a systemctl that only notes
        // what it was asked stands first on PATH, so nothing is really scheduled.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("config"))));
        const QString Bin = fDir.filePath(QStringLiteral("bin"));
        TesteGravar(Bin + QStringLiteral("/systemctl"),
                    "#!/bin/sh\necho \"$*\" >> '" + Bin.toUtf8() + "/systemctl.log'\n");
        // The dump tool notes each run, so a retry can show it was not run again.
        const QString Dump = TExecUtils::ProgramaLocalizar(
            {QStringLiteral("mysqldump"), QStringLiteral("mariadb-dump")});
        QVERIFY(!Dump.isEmpty());
        TesteGravar(Bin + QStringLiteral("/mysqldump"), "#!/bin/sh\necho >> '" + Bin.toUtf8() +
                                                            "/mysqldump.log'\nexec '" +
                                                            QFile::encodeName(Dump) + "' \"$@\"\n");
        for (const char *Programa : {"/systemctl", "/mysqldump"})
            QFile::setPermissions(Bin + QLatin1String(Programa),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(Bin) + ':' + qgetenv("PATH"));
        // Dumps and archives in a private folder of this test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("dados"))));
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        TarefasRegistrar();
        fInicio = std::make_unique<TfrmInicio>();

        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("backup"));
        fBanco->AdminExecutar(
            QStringLiteral("CREATE TABLE cliente (id INT PRIMARY KEY, nome VARCHAR(80));"
                           "INSERT INTO cliente VALUES (1, 'Açougue São João');"),
            fBD);

        fArquivo = fDir.filePath(QStringLiteral("extras/contrato assinado.pdf"));
        // Does not pack small: the send lasts long enough to be cut in the middle.
        TesteGravar(fArquivo, TesteAleatorio(400000));
        fPasta = fDir.filePath(QStringLiteral("extras/Notas Fiscais"));
        TesteGravar(fPasta + QStringLiteral("/2024/03/nf-1.xml"), "<nf>1</nf>");
        TesteGravar(fPasta + QStringLiteral("/leia.txt"), "notas\n");
    }

    void cleanup()
    {
        for (TfrmPasso *Pagina : fInicio->findChildren<TfrmPasso *>(Qt::FindDirectChildrenOnly))
            delete Pagina;
        TEstado::Redefinir();
        // Runs within the same second make the same names: each test starts without them.
        for (const QString &Arquivo : std::as_const(fTemporarios))
            QFile::remove(Arquivo);
        fTemporarios.clear();
    }

    void cleanupTestCase()
    {
        if (fBanco)
            fBanco->BancoRemover(fBD);
        TConfiguracao::ArquivoDefinir(QString());
    }

    void backupCompleto()
    {
        TTesteRespostas Respostas;
        Respostas.ModaisFechar(true);
        TfrmProgressoBackup *Run = Percorrer(Certos());
        QVERIFY(Run);
        QVERIFY2(SucessoEsperar(Run), qPrintable(Run->lblSituacaoGeral()->text()));
        QVERIFY2(Respostas.Mensagens.isEmpty(), qPrintable(Respostas.Mensagens.value(0).Texto));
        QCOMPARE(Run->lblSituacaoAtual()->text(), QString());
        QVERIFY(Run->btnAvancar->isEnabled());
        QCOMPARE(Respostas.ModaisFechados.size(), 1); // the dump was shown

        const QString Dump = Run->DumpNome();
        QCOMPARE(TEstado::DumpNome(), Dump);
        const QString Arquivo = TTrabalhoBackup::ArquivoCompactadoNome(Dump);
        // What was dropped on the extras page went into the archive; the archive itself, the
        // copy and the restore are the job's test (tst_UTrabalhoBackup).
        const QString Extraido = fDir.filePath(QStringLiteral("extraido"));
        T7Zip().Extrair(Arquivo, Extraido);
        QCOMPARE(QDir(Extraido).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({QStringLiteral("Notas Fiscais"), QFileInfo(Dump).fileName(),
                              QStringLiteral("contrato assinado.pdf")}));
    }

    // "Cancelar" while the dump is on screen stops the run there, and no error is shown.
    void cancelarDuranteORun()
    {
        TTesteRespostas Respostas;
        QTimer Usuario;
        Usuario.setInterval(20);
        QObject::connect(&Usuario, &QTimer::timeout, [] {
            if (QWidget *Visor = QApplication::activeModalWidget()) {
                TAplicacao::Terminar();
                Visor->close();
            }
        });
        Usuario.start();
        TfrmProgressoBackup *Run = Percorrer(Certos());
        QVERIFY(Run);
        QTRY_VERIFY_WITH_TIMEOUT(
            TEstado::CancelamentoPedido() && !QApplication::activeModalWidget(), 60000);
        QTest::qWait(300);
        const QString Dump = Run->DumpNome();
        QVERIFY(!Dump.isEmpty());
        fTemporarios << Dump << TTrabalhoBackup::ArquivoCompactadoNome(Dump);
        QVERIFY(Respostas.Mensagens.isEmpty()); // cancelling is not an error
        QVERIFY(!Run->btnAvancar->isEnabled());
        QCOMPARE(Run->lblSituacaoAtual()->text(), QStringLiteral("Criando o backup"));
    }

    // A login typed wrong is told on its own page, in words, before any long work: no box, no
    // dump. Mended there, the walk goes on with every other field as it was typed.
    void falhasNosLogins_data()
    {
        QTest::addColumn<int>("Campo"); // the field typed wrong
        QTest::addColumn<QString>("Explicacao");
        QTest::addColumn<QString>("Original"); // the tool's own words, kept after ours
        QTest::newRow("senha do banco")
            << int(SenhaBD) << QStringLiteral("O banco de dados recusou o usuário ou a senha.")
            << QStringLiteral("Access denied");
        QTest::newRow("banco desligado")
            << int(PortaBD)
            << QStringLiteral("Não foi possível falar com o servidor do banco de dados.")
            << QStringLiteral("connect");
        QTest::newRow("senha do servidor")
            << int(SenhaBackup)
            << QStringLiteral("O servidor de backup recusou o usuário ou a senha.")
            << QStringLiteral("senha");
        QTest::newRow("servidor desligado")
            << int(PortaBackup)
            << QStringLiteral("Não foi possível conectar ao servidor de backup.")
            << QStringLiteral("conect");
    }
    void falhasNosLogins()
    {
        QFETCH(int, Campo);
        QFETCH(QString, Explicacao);
        QFETCH(QString, Original);
        TTesteRespostas Respostas;
        const TLogins Certo = Certos();
        TLogins L = Certo;
        // Port 1 of the loopback: nothing listens there.
        switch (Campo) {
        case SenhaBD:
            L.SenhaBD = QStringLiteral("errada");
            break;
        case PortaBD:
            L.PortaBD = QStringLiteral("1");
            break;
        case SenhaBackup:
            L.SenhaBackup = QStringLiteral("errada");
            break;
        case PortaBackup:
            L.PortaBackup = QStringLiteral("1");
            break;
        }
        const int DumpsAntes = Dumps();

        TfrmLoginBD *LoginBD = Comecar();
        QVERIFY(LoginBD);
        TfrmPasso *Pagina = LoginBD;
        const bool NoBanco = Campo == SenhaBD || Campo == PortaBD;
        QCOMPARE(LoginBDPreencher(LoginBD, L), !NoBanco);
        if (!NoBanco) {
            Pagina = TPassos::PassoObter<TfrmLoginBackup>();
            QVERIFY(!LoginBackupPreencher(static_cast<TfrmLoginBackup *>(Pagina), L));
        }
        QVERIFY(Pagina->isVisible());
        auto *Aviso = TesteCampo<QLabel>(Pagina, "lblFalha");
        QVERIFY(Aviso->isVisible());
        QVERIFY2(TesteTexto(Aviso).startsWith(Explicacao), qPrintable(TesteTexto(Aviso)));
        QVERIFY2(TesteTexto(Aviso).contains(Original, Qt::CaseInsensitive),
                 qPrintable(TesteTexto(Aviso)));
        QVERIFY2(Respostas.Mensagens.isEmpty(), qPrintable(Respostas.Mensagens.value(0).Texto));

        switch (Campo) {
        case SenhaBD:
            TesteDigitar(Pagina, "edtSenha", Certo.SenhaBD, true);
            break;
        case PortaBD:
            TesteDigitar(Pagina, "edtPorta", Certo.PortaBD, true);
            break;
        case SenhaBackup:
            TesteDigitar(Pagina, "edtSenha", Certo.SenhaBackup, true);
            break;
        case PortaBackup:
            TesteDigitar(Pagina, "edtPorta", Certo.PortaBackup, true);
            break;
        }
        QTest::mouseClick(Pagina->btnAvancar, Qt::LeftButton);
        QVERIFY(!Pagina->isVisible());
        if (NoBanco) {
            QVERIFY(TPassos::PassoObter<TfrmLoginBackup>()->isVisible());
            QCOMPARE(TesteCampo<QLineEdit>(Pagina, "edtEmpresa")->text(),
                     QStringLiteral("Minha Empresa"));
        } else {
            QVERIFY(TPassos::PassoObter<TfrmArquivosBackup>()->isVisible());
            QCOMPARE(TesteCampo<QLineEdit>(Pagina, "edtUsuario")->text(), TSSHDTeste::Usuario());
        }
        QCOMPARE(Dumps(), DumpsAntes);
    }

    // A run that fails says so on its page, in words, and in the error box; "Avançar" stays
    // off. "Tentar novamente" leads to where the cause is mended: after a cut link, the server
    // login, with what was typed and dropped kept, and the send is made again from the archive
    // already made: the dump tool does not run again.
    void falhasNaExecucao_data()
    {
        QTest::addColumn<int>("Caso");
        QTest::addColumn<QString>("Explicacao");
        QTest::addColumn<QString>("Original");
        QTest::newRow("conexão cortada")
            << int(Cortada) << QStringLiteral("A conexão com o servidor de backup caiu.")
            << QString();
        QTest::newRow("cópia não confere")
            << int(CopiaErrada) << QString()
            << QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente");
        QTest::newRow("disco cheio")
            << int(DiscoCheio)
            << QStringLiteral("Não há espaço livre suficiente no disco deste computador.")
            << QString();
    }
    void falhasNaExecucao()
    {
        QFETCH(int, Caso);
        QFETCH(QString, Explicacao);
        QFETCH(QString, Original);
        TLogins L = Certos();
        TTesteRespostas Respostas;
        std::unique_ptr<TProxyTeste> Proxy;
        // A second server whose sha512sum reports another digest.
        std::unique_ptr<TSSHDFalso> Falso;
        std::unique_ptr<TDiscoCheio> Disco;
        if (Caso == Cortada) {
            TProxyTeste::TOpcoes Opcoes;
            Opcoes.Taxa = 200000; // the send lasts about two seconds
            Proxy = std::make_unique<TProxyTeste>(TSSHDTeste::Porta(), Opcoes);
            L.HostBackup = QStringLiteral("127.0.0.1");
            L.PortaBackup = QString::number(Proxy->Porta());
        } else if (Caso == CopiaErrada) {
            SSHD_EXTRA_EXIGIR();
            Falso = std::make_unique<TSSHDFalso>(QStringLiteral("sha512sum"), Sha512Errado);
            L.PortaBackup = QString::number(Falso->Porta());
        } else {
            Disco = std::make_unique<TDiscoCheio>(fDir.filePath(QStringLiteral("cheio")));
            if (!Disco->Montado())
                QSKIP("sem como montar uma pasta pequena aqui (tmpfs exige root)");
        }
        // A new server port: its key is asked on the login page, and trusted.
        if (Caso != DiscoCheio)
            Respostas.Responder(IDYES);
        Respostas.ModaisFechar(true);
        const int DumpsAntes = Dumps();

        QTimer Corte;
        TfrmProgressoBackup *Run = Percorrer(L);
        QVERIFY(Run);
        if (Caso != DiscoCheio)
            QVERIFY(Respostas.Mensagens.takeFirst().Texto.contains(QStringLiteral("SHA256:")));
        if (Proxy) {
            Corte.setInterval(10);
            QObject::connect(&Corte, &QTimer::timeout, [&] {
                if (Run->lblSituacaoAtual()->text().startsWith(QStringLiteral("Enviando"))) {
                    Proxy->Cortar();
                    Corte.stop();
                }
            });
            Corte.start();
        }
        QTRY_VERIFY_WITH_TIMEOUT(Run->lblFalha()->isVisible(), 60000);
        const QString Texto = TesteTexto(Run->lblFalha());
        QVERIFY2(Texto.startsWith(Explicacao) && Texto.contains(Original), qPrintable(Texto));
        QVERIFY(!Texto.contains(QStringLiteral("ERROR -"))); // no library code alone
        // The link's detail in words, with the code for support; not libssh2's own phrase.
        QVERIFY2(Caso != Cortada || Texto.contains(QStringLiteral("(código SSH -")),
                 qPrintable(Texto));
        // Said once, on the page: the only box is the offer of the dump, naming the backup.
        QCOMPARE(Respostas.Mensagens.size(), 1);
        QCOMPARE(Respostas.Mensagens.first().Texto,
                 QStringLiteral("Ocorreu um erro durante o backup, mas há um arquivo de dump "
                                "disponível. Você deseja exibi-lo?"));
        QVERIFY(Run->isVisible());
        QVERIFY(!Run->btnAvancar->isEnabled());
        QVERIFY(Run->btnTentarNovamente()->isVisible());
        QCOMPARE(Dumps(), DumpsAntes + 1);
        if (!Run->DumpNome().isEmpty())
            fTemporarios << Run->DumpNome()
                         << TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome());
        if (Caso == CopiaErrada) {
            QFile::remove(
                TSSHDTeste::Home() + QStringLiteral("/backup/") +
                QFileInfo(TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome())).fileName());
            return;
        }
        if (Caso == DiscoCheio)
            return; // mended outside the program; the run starts again on this page

        QTest::mouseClick(Run->btnTentarNovamente(), Qt::LeftButton);
        QVERIFY(!Run->isVisible());
        auto *LoginBackup = TPassos::PassoObter<TfrmLoginBackup>();
        QVERIFY(LoginBackup->isVisible());
        QCOMPARE(TesteCampo<QLineEdit>(LoginBackup, "edtPorta")->text(), L.PortaBackup);
        QCOMPARE(TesteCampo<QLineEdit>(LoginBackup, "edtSenha")->text(), L.SenhaBackup);
        QTest::mouseClick(LoginBackup->btnAvancar, Qt::LeftButton);
        auto *Extras = TPassos::PassoObter<TfrmArquivosBackup>();
        QVERIFY(Extras->isVisible());
        QStringList Listados;
        Extras->ArquivosObter(Listados);
        QCOMPARE(Listados.size(), 2);
        QTest::mouseClick(Extras->btnAvancar, Qt::LeftButton);
        QVERIFY(Run->isVisible());
        QVERIFY2(SucessoEsperar(Run), qPrintable(Run->lblSituacaoGeral()->text()));
        QVERIFY(!Run->lblFalha()->isVisible());
        QCOMPARE(Dumps(), DumpsAntes + 1);
    }

    // "Agendar este backup" on the final page: the logins saved where the settings can be
    // written, the passwords only in the credential store, the daily run registered; without a
    // store the user is told and nothing is scheduled.
    void agendar_data()
    {
        QTest::addColumn<bool>("Cofre");
        QTest::addColumn<bool>("Protegida"); // the program's settings cannot be written
        // Without a session bus first: once one was reached, the process keeps it.
        QTest::newRow("sem cofre") << false << false;
        QTest::newRow("cofre") << true << false;
        QTest::newRow("configuração do programa protegida") << true << true;
    }
    void agendar()
    {
        QFETCH(bool, Cofre);
        QFETCH(bool, Protegida);
        if (Cofre && qEnvironmentVariable("ORVA_COFRE_TESTE") != QLatin1String("1"))
            QSKIP("sem um Secret Service (dbus-run-session e gnome-keyring)");
        const QByteArray Sessao = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray Tela = qgetenv("DISPLAY");
        const auto Restaurar = qScopeGuard([&] {
            if (!Sessao.isEmpty())
                qputenv("DBUS_SESSION_BUS_ADDRESS", Sessao);
            if (!Tela.isEmpty())
                qputenv("DISPLAY", Tela);
            TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("sem.ini")));
        });
        if (!Cofre) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            qunsetenv("DISPLAY");
        }
        const QString Programa = Protegida
                                     ? fDir.filePath(QStringLiteral("sem-pasta/OrvaSuporte.ini"))
                                     : fDir.filePath(QStringLiteral("sem.ini"));
        TConfiguracao::ArquivoDefinir(Programa);
        const QString Ini = Protegida ? TConfiguracao::UsuarioArquivo() : Programa;
        const QString Unidades = fDir.filePath(QStringLiteral("config/systemd/user"));
        const auto Limpar = qScopeGuard([&] {
            QFile::remove(Ini);
            QDir(Unidades).removeRecursively();
            QFile::remove(fDir.filePath(QStringLiteral("bin/systemctl.log")));
        });

        TTesteRespostas Respostas;
        Respostas.ModaisFechar(true);
        TfrmProgressoBackup *Run = Percorrer(Certos());
        QVERIFY(Run);
        QVERIFY2(SucessoEsperar(Run), qPrintable(Run->lblSituacaoGeral()->text()));
        QVERIFY(Run->btnAvancar->isEnabled());
        QTest::mouseClick(Run->btnAvancar, Qt::LeftButton);
        TfrmTerminoBackup *Termino = nullptr;
        QCOMPARE(TesteErro([&] { Termino = TPassos::PassoObter<TfrmTerminoBackup>(); }), QString());
        QVERIFY(Termino->isVisible());
        QCOMPARE(Termino->Titulo(), QStringLiteral("O backup foi realizado com sucesso!"));
        TesteCampo<QTimeEdit>(Termino, "edtHora")->setTime(QTime(3, 15));
        QTest::mouseClick(TesteCampo<QPushButton>(Termino, "btnAgendar"), Qt::LeftButton);

        QCOMPARE(Respostas.Mensagens.size(), 1);
        const TTesteRespostas::TMensagem Aviso = Respostas.Mensagens.first();
        // The logins are saved, never a password.
        const QByteArray Salvo = TesteLer(Ini);
        for (const QString &Linha :
             {QStringLiteral("Empresa=Minha Empresa"), QStringLiteral("BancoDados=") + fBD,
              QStringLiteral("BDUsuario=") + fBanco->Usuario(),
              QStringLiteral("ServidorBackupUsuario=") + TSSHDTeste::Usuario(),
              QStringLiteral("ArquivosExtras=") + fArquivo + QLatin1Char(';') + fPasta})
            QVERIFY2(Salvo.contains(Linha.toUtf8()), Salvo.constData());
        QVERIFY(!Salvo.contains(fBanco->Senha().toUtf8()));
        QVERIFY(!Salvo.contains(TSSHDTeste::Senha().toUtf8()));
        QVERIFY2(Aviso.Texto.contains(QDir::toNativeSeparators(Ini)), qPrintable(Aviso.Texto));
        QCOMPARE(Aviso.Texto.contains(QStringLiteral("não pode ser alterado")), Protegida);
        const QString Servico = Unidades + QStringLiteral("/orvasuporte-backup.service");
        if (!Cofre) {
            QCOMPARE(Aviso.Flags, int(MB_ICONWARNING));
            QVERIFY2(Aviso.Texto.contains(QStringLiteral("As senhas não foram guardadas")) &&
                         Aviso.Texto.contains(QStringLiteral("não foi agendado")),
                     qPrintable(Aviso.Texto));
            QVERIFY(!QFile::exists(Servico));
            return;
        }

        QCOMPARE(Aviso.Flags, int(MB_ICONINFORMATION));
        QVERIFY2(
            Aviso.Texto.contains(QStringLiteral("Backup agendado para todos os dias às 03:15")),
            qPrintable(Aviso.Texto));
        QCOMPARE(TesteCampo<QLabel>(Termino, "lblAgenda")->text(),
                 QStringLiteral("Backup agendado para todos os dias às 03:15."));
        QVERIFY2(TesteLer(Servico).contains(" backup --ini \"" + Ini.toUtf8() + '"'),
                 TesteLer(Servico).constData());
        QVERIFY(TesteLer(Unidades + QStringLiteral("/orvasuporte-backup.timer"))
                    .contains("OnCalendar=*-*-* 03:15:00\n"));
        QVERIFY(TesteLer(fDir.filePath(QStringLiteral("bin/systemctl.log")))
                    .contains("--user enable --now orvasuporte-backup.timer"));
        const TLoginsSalvos Logins = TLoginsSalvos::De(
            TBDUsuario(QStringLiteral("Minha Empresa"), fBD, fBanco->Host(), fBanco->Porta(),
                       fBanco->Usuario(), QString()),
            TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                           TSSHDTeste::Usuario(), QString()),
            {});
        const std::unique_ptr<TCofre> Senhas = TCofre::Sistema(30);
        const auto Esquecer = qScopeGuard([&] {
            Senhas->Remover(Logins.BDSenhaChave());
            Senhas->Remover(Logins.ServidorSenhaChave());
        });
        QCOMPARE(Senhas->Ler(Logins.BDSenhaChave()), std::optional<QString>(fBanco->Senha()));
        QCOMPARE(Senhas->Ler(Logins.ServidorSenhaChave()),
                 std::optional<QString>(TSSHDTeste::Senha()));
    }

    // The first encrypted backup shows its new recovery code on the final page, once, with the
    // warning that nothing else but the maker opens the backups; the next one shows none.
    void codigoNaPaginaFinal()
    {
        if (qEnvironmentVariable("ORVA_COFRE_TESTE") != QLatin1String("1"))
            QSKIP("sem um Secret Service (dbus-run-session e gnome-keyring)");
        const TParRecuperacao Par = ParRecuperacaoCriar(fDir.path(), QStringLiteral("orva"));
        QVERIFY(!Par.Certificado.isEmpty());
        const QString Ini = fDir.filePath(QStringLiteral("cifra.ini"));
        TesteGravar(Ini, "[OrvaSuporte]\nChaveRecuperacao=orva.crt\n");
        TConfiguracao::ArquivoDefinir(Ini);
        const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(30);
        const QString Chave = QString::fromLatin1(TCodigoRecuperacao::Chave);
        Cofre->Remover(Chave);
        const auto Repor = qScopeGuard([&] {
            Cofre->Remover(Chave);
            TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("sem.ini")));
        });
        for (const bool Primeiro : {true, false}) {
            TTesteRespostas Respostas;
            Respostas.ModaisFechar(true);
            TfrmProgressoBackup *Run = Percorrer(Certos());
            QVERIFY(Run);
            QVERIFY2(SucessoEsperar(Run), qPrintable(Run->lblSituacaoGeral()->text()));
            fTemporarios << TChaveBackup::Nome(TSSHDTeste::Home() + QStringLiteral("/backup/") +
                                               QFileInfo(Run->Trabalho()->ArquivoNome()).fileName())
                         << TSSHDTeste::Home() + QStringLiteral("/backup/") +
                                QFileInfo(Run->Trabalho()->ArquivoNome()).fileName();
            QTest::mouseClick(Run->btnAvancar, Qt::LeftButton);
            auto *Termino = TPassos::PassoObter<TfrmTerminoBackup>();
            QVERIFY(Termino->isVisible());
            const std::optional<QString> Codigo = TCodigoRecuperacao::Ler(*Cofre);
            QVERIFY(Codigo);
            QString Mostrado;
            QTRY_VERIFY([&] {
                for (const QLabel *Rotulo : Termino->findChildren<QLabel *>())
                    if (Rotulo->isVisible() && Rotulo->text().contains(*Codigo))
                        Mostrado = Rotulo->text();
                return !Primeiro || !Mostrado.isEmpty();
            }());
            QCOMPARE(Mostrado.isEmpty(), !Primeiro);
            QCOMPARE(TesteCampo<QLabel>(Termino, "lblAgenda")->isVisible(), !Primeiro);
            if (Primeiro)
                QVERIFY2(Mostrado.contains(QStringLiteral("Sem este código e sem a Orva Sistemas, "
                                                          "os backups não podem ser abertos")),
                         qPrintable(Mostrado));
            cleanup();
        }
    }
};

QTEST_MAIN(tst_TarefaBackup)
#include "tst_TarefaBackup.moc"
