#include "U7Zip.h"
#include "UAplicacao.h"
#include "UBDUtils.h"
#include "UBackup.h"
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

#include "UEstado.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A local port nobody listens on.
int PortaFechada()
{
    const int Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Endereco{};
    Endereco.sin_family = AF_INET;
    Endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Tamanho = sizeof Endereco;
    bind(Socket, reinterpret_cast<sockaddr *>(&Endereco), Tamanho);
    getsockname(Socket, reinterpret_cast<sockaddr *>(&Endereco), &Tamanho);
    close(Socket); // bound, never listened: connections are refused
    return ntohs(Endereco.sin_port);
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
        QTest::mouseClick(Backup, Qt::LeftButton);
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
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        TarefasRegistrar();
        fInicio = std::make_unique<TfrmInicio>();

        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("backup"));
        fBanco->AdminExecutar(
            QStringLiteral(
                "CREATE TABLE cliente (id INT PRIMARY KEY AUTO_INCREMENT, nome VARCHAR(80), "
                "saldo DECIMAL(12,2)) ENGINE=InnoDB;"
                "INSERT INTO cliente (nome, saldo) VALUES ('Açougue São João', 10.50), "
                "('Padaria \"Pão\"', -3.25), ('O''Brien', 0);"
                "CREATE TABLE pedido (id INT PRIMARY KEY, cliente_id INT, obs TEXT, "
                "FOREIGN KEY (cliente_id) REFERENCES cliente(id)) ENGINE=InnoDB;"
                "INSERT INTO pedido VALUES (1, 1, 'linha1\\nlinha2'), (2, 2, NULL);"
                "CREATE TABLE log (msg VARCHAR(200)) ENGINE=MyISAM;"
                "CREATE TRIGGER pedido_log AFTER INSERT ON pedido FOR EACH ROW "
                "INSERT INTO log VALUES (CONCAT('pedido ', NEW.id));"
                "CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;"),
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
        const QString Nome = QFileInfo(Arquivo).fileName();
        QVERIFY2(QRegularExpression(
                     QStringLiteral(
                         "^backup_minha_empresa_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.7z$"))
                     .match(Nome)
                     .hasMatch(),
                 qPrintable(Nome));
        QVERIFY(Nome.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        const QString Remoto = TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
        QVERIFY(QFile::exists(Remoto));

        // Fetched back and unpacked: the dropped file, the folder tree and the dump.
        const QString Baixado = fDir.filePath(QStringLiteral("baixado.7z"));
        {
            TPerguntasTeste Perguntas;
            TRelatoNulo Relato;
            TBackup Backup(Perguntas, Relato);
            Backup.Login(TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                                        TSSHDTeste::Usuario(), TSSHDTeste::Senha()));
            Backup.Download(QStringLiteral("./backup/") + Nome, Baixado);
        }
        QFile::remove(Remoto);
        const QString Extraido = fDir.filePath(QStringLiteral("extraido"));
        T7Zip().Extrair(Baixado, Extraido);
        QStringList Itens;
        QDirIterator It(Extraido, QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext())
            Itens << QDir(Extraido).relativeFilePath(It.next());
        Itens.sort();
        QCOMPARE(Itens,
                 QStringList({QStringLiteral("Notas Fiscais/2024/03/nf-1.xml"),
                              QStringLiteral("Notas Fiscais/leia.txt"), QFileInfo(Dump).fileName(),
                              QStringLiteral("contrato assinado.pdf")}));
        QCOMPARE(TesteLer(Extraido + QStringLiteral("/contrato assinado.pdf")), TesteLer(fArquivo));
        QCOMPARE(TesteLer(Extraido + QStringLiteral("/Notas Fiscais/2024/03/nf-1.xml")),
                 QByteArray("<nf>1</nf>"));
        const QString DumpExtraido = Extraido + QLatin1Char('/') + QFileInfo(Dump).fileName();
        QCOMPARE(TesteLer(DumpExtraido), TesteLer(Dump));

        // The dump restores into a fresh database with the same contents and objects.
        const QString Restaurado = fBanco->BancoCriar(QStringLiteral("restaurado"));
        TBDUtils(fBanco->Login(Restaurado)).ExecutarArquivo(DumpExtraido);
        const auto Original = fBanco->Checksums(fBD);
        QCOMPARE(Original.size(), 3);
        QCOMPARE(fBanco->Checksums(Restaurado), Original);
        QCOMPARE(fBanco->Objetos(Restaurado).size(), fBanco->Objetos(fBD).size());
        QVERIFY(!fBanco->Objetos(fBD).isEmpty());
        fBanco->BancoRemover(Restaurado);
    }

    // "Cancelar" while the dump is on screen: the run stops there, nothing is packed or sent.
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
        const QString Arquivo = TTrabalhoBackup::ArquivoCompactadoNome(Dump);
        fTemporarios << Dump << Arquivo;
        QVERIFY(!QFile::exists(Arquivo));
        QVERIFY(!QFile::exists(TSSHDTeste::Home() + QStringLiteral("/backup/") +
                               QFileInfo(Arquivo).fileName()));
        QVERIFY(Respostas.Mensagens.isEmpty()); // cancelling is not an error
        QVERIFY(!Run->btnAvancar->isEnabled());
        QCOMPARE(Run->lblSituacaoAtual()->text(), QStringLiteral("Criando o backup"));
    }

    void falhas_data()
    {
        QTest::addColumn<int>("Caso");
        QTest::addColumn<QString>("Mensagem"); // part of the error box's text
        QTest::addColumn<bool>("DumpFeito");
        QTest::newRow("senha do banco") << 0 << QStringLiteral("Access denied") << false;
        QTest::newRow("senha do servidor") << 1 << QStringLiteral("uth") << true;
        QTest::newRow("servidor inacessível") << 2 << QStringLiteral("onnect") << true;
        QTest::newRow("porta inválida") << 3 << QStringLiteral("porta") << true;
        QTest::newRow("cópia não confere")
            << 4 << QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente")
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
        else if (Caso == 2)
            L.PortaBackup = QString::number(PortaFechada());
        else if (Caso == 3)
            L.PortaBackup = QStringLiteral("70000");

        TTesteRespostas Respostas;
        // A second server whose sha512sum reports another digest; its key is accepted.
        std::unique_ptr<QTemporaryDir> Falso;
        std::unique_ptr<TSSHDExtra> Extra;
        if (Caso == 4) {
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
        if (Caso == 4) {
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
        if (Caso == 4) {
            // Nothing is removed: the archive stays on the server and beside the dump.
            const QString Arquivo = TTrabalhoBackup::ArquivoCompactadoNome(Run->DumpNome());
            QVERIFY(QFile::exists(Run->DumpNome()));
            QVERIFY(QFile::exists(Arquivo));
            const QString Remoto =
                TSSHDTeste::Home() + QStringLiteral("/backup/") + QFileInfo(Arquivo).fileName();
            QCOMPARE(TesteLer(Remoto), TesteLer(Arquivo));
            QFile::remove(Remoto);
        }
    }
};

QTEST_MAIN(tst_TarefaBackup)
#include "tst_TarefaBackup.moc"
