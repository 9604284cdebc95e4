#include "U7Zip.h"
#include "UAplicacao.h"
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

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {
void Digitar(QWidget *Pagina, const char *Nome, const QString &Texto)
{
    QWidget *Campo = Pagina->findChild<QWidget *>(QString::fromLatin1(Nome));
    QVERIFY2(Campo, Nome);
    if (auto *Combo = qobject_cast<QComboBox *>(Campo))
        Campo = Combo->lineEdit();
    auto *Edit = qobject_cast<QLineEdit *>(Campo);
    QVERIFY2(Edit, Nome);
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    // keyClicks takes ASCII only; other letters arrive as typed text.
    for (const QChar Letra : Texto) {
        if (Letra.unicode() < 128)
            QTest::keyClick(Edit, Letra.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(Letra),
                                Qt::NoModifier);
    }
    QCOMPARE(Edit->text(), Texto);
    QTest::keyClick(Edit, Qt::Key_Return);
}
} // namespace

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

    struct TLogins
    {
        QString SenhaBD;
        QString HostBackup;
        QString PortaBackup;
        QString SenhaBackup;
    };

    // Walks the wizard as a user would, up to the run page, and returns it.
    TfrmProgressoBackup *Percorrer(const TLogins &L)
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
        if (!LoginBD->isVisible())
            return nullptr;
        Digitar(LoginBD, "edtEmpresa", QStringLiteral("Minha Empresa"));
        Digitar(LoginBD, "edtBD", fBD);
        Digitar(LoginBD, "edtHost", fBanco->Host());
        Digitar(LoginBD, "edtPorta", fBanco->Porta());
        Digitar(LoginBD, "edtUsuario", fBanco->Usuario());
        Digitar(LoginBD, "edtSenha", L.SenhaBD);
        QTest::mouseClick(LoginBD->btnAvancar, Qt::LeftButton);

        auto *LoginBackup = TPassos::PassoObter<TfrmLoginBackup>();
        if (!LoginBackup->isVisible())
            return nullptr;
        Digitar(LoginBackup, "edtHost", L.HostBackup);
        Digitar(LoginBackup, "edtPorta", L.PortaBackup);
        Digitar(LoginBackup, "edtUsuario", TSSHDTeste::Usuario());
        Digitar(LoginBackup, "edtSenha", L.SenhaBackup);
        QTest::mouseClick(LoginBackup->btnAvancar, Qt::LeftButton);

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

    TLogins Certos() const
    {
        return {fBanco->Senha(), TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                TSSHDTeste::Senha()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("sem.ini")));
        // The schedule's files and the user's settings land here; a systemctl that only notes
        // what it was asked stands first on PATH, so nothing is really scheduled.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("config"))));
        const QString Bin = fDir.filePath(QStringLiteral("bin"));
        TesteGravar(Bin + QStringLiteral("/systemctl"),
                    "#!/bin/sh\necho \"$*\" >> '" + Bin.toUtf8() + "/systemctl.log'\n");
        QFile::setPermissions(Bin + QStringLiteral("/systemctl"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(Bin) + ':' + qgetenv("PATH"));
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
        TesteGravar(fArquivo, QByteArray(70000, 'p') + "fim");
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
        QTRY_COMPARE_WITH_TIMEOUT(Run->lblSituacaoGeral()->text(),
                                  QStringLiteral("O backup foi enviado com sucesso"), 60000);
        QVERIFY2(Respostas.Mensagens.isEmpty(), qPrintable(Respostas.Mensagens.value(0).Texto));
        QCOMPARE(Run->lblSituacaoAtual()->text(), QString());
        QVERIFY(Run->btnAvancar->isEnabled());
        QCOMPARE(Respostas.ModaisFechados.size(), 1); // the dump was shown

        const QString Dump = Run->DumpNome();
        QCOMPARE(TEstado::DumpNome(), Dump);
        const QString Arquivo = TTrabalhoBackup::ArquivoCompactadoNome(Dump);
        fTemporarios << Dump << Arquivo;
        QFile::remove(TSSHDTeste::Home() + QStringLiteral("/backup/") +
                      QFileInfo(Arquivo).fileName());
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

    // The error box, then the offer to show the dump once it exists; "Avançar" stays off even
    // when the last step failed. The job's failures themselves: tst_UTrabalhoBackup.
    void falhas_data()
    {
        QTest::addColumn<int>("Caso");
        QTest::addColumn<QString>("Mensagem"); // part of the error box's text
        QTest::addColumn<bool>("DumpFeito");
        QTest::newRow("senha do banco") << 0 << QStringLiteral("Access denied") << false;
        QTest::newRow("senha do servidor") << 1 << QStringLiteral("uth") << true;
        QTest::newRow("cópia não confere")
            << 2 << QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente")
            << true;
    }
    void falhas()
    {
        QFETCH(int, Caso);
        QFETCH(QString, Mensagem);
        QFETCH(bool, DumpFeito);
        TLogins L = Certos();
        if (Caso == 0)
            L.SenhaBD = QStringLiteral("errada");
        else if (Caso == 1)
            L.SenhaBackup = QStringLiteral("errada");

        TTesteRespostas Respostas;
        // A second server whose sha512sum reports another digest; its key is accepted.
        std::unique_ptr<QTemporaryDir> Falso;
        std::unique_ptr<TSSHDExtra> Extra;
        if (Caso == 2) {
            Falso = std::make_unique<QTemporaryDir>(TSSHDTeste::Home() +
                                                    QStringLiteral("/falso-XXXXXX"));
            QFile Programa(Falso->filePath(QStringLiteral("sha512sum")));
            QVERIFY(Programa.open(QIODevice::WriteOnly));
            Programa.write("#!/bin/sh\necho \"$(printf '0%.0s' $(seq 128))  $1\"\n");
            Programa.close();
            Programa.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther);
            TSSHDTeste::Possuir(Falso->path());
            Extra = std::make_unique<TSSHDExtra>(
                QStringList{QStringLiteral("SetEnv PATH=%1:/usr/bin:/bin").arg(Falso->path())});
            L.PortaBackup = QString::number(Extra->Porta());
            Respostas.Responder(IDYES);
        }
        Respostas.ModaisFechar(true);
        TfrmProgressoBackup *Run = Percorrer(L);
        QVERIFY(Run);
        if (Caso == 2) {
            QTRY_VERIFY_WITH_TIMEOUT(Respostas.Mensagens.size() > 1, 60000);
            QVERIFY(Respostas.Mensagens.takeFirst().Texto.contains(QStringLiteral("SHA256:")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Respostas.Mensagens.isEmpty(), 60000);
        const TTesteRespostas::TMensagem Erro = Respostas.Mensagens.first();
        QVERIFY2(Erro.Texto.contains(Mensagem, Qt::CaseInsensitive), qPrintable(Erro.Texto));
        QCOMPARE(Erro.Flags, int(MB_ICONERROR));
        QCOMPARE(Run->DumpNome().isEmpty(), !DumpFeito);
        if (DumpFeito) {
            fTemporarios << Run->DumpNome()
                         << TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome());
            QCOMPARE(Respostas.Mensagens.size(), 2); // then the offer to show the dump
            QCOMPARE(Respostas.Mensagens[1].Flags & 0xF, int(MB_YESNO));
        } else {
            QCOMPARE(Respostas.Mensagens.size(), 1);
        }
        QVERIFY(Run->isVisible());
        QVERIFY(!Run->btnAvancar->isEnabled());
        QVERIFY(Run->lblSituacaoGeral()->text() !=
                QStringLiteral("O backup foi enviado com sucesso"));
        QVERIFY(Respostas.PastasExibidas.isEmpty()); // the user said No
        if (Caso == 2)
            QFile::remove(
                TSSHDTeste::Home() + QStringLiteral("/backup/") +
                QFileInfo(TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome())).fileName());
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
        QTRY_COMPARE_WITH_TIMEOUT(Run->lblSituacaoGeral()->text(),
                                  QStringLiteral("O backup foi enviado com sucesso"), 60000);
        QVERIFY(Run->btnAvancar->isEnabled());
        fTemporarios << Run->DumpNome() << TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome());
        QFile::remove(
            TSSHDTeste::Home() + QStringLiteral("/backup/") +
            QFileInfo(TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome())).fileName());
        QTest::mouseClick(Run->btnAvancar, Qt::LeftButton);
        TfrmTerminoBackup *Termino = nullptr;
        QCOMPARE(TesteErro([&] { Termino = TPassos::PassoObter<TfrmTerminoBackup>(); }), QString());
        QVERIFY(Termino->isVisible());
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
};

QTEST_MAIN(tst_TarefaBackup)
#include "tst_TarefaBackup.moc"
