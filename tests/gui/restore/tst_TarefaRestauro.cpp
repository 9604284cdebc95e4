/*
 * Walks the restore wizard through its real pages against the SSH and MariaDB test servers, as a
 * user would. initTestCase builds a small database, backs it up with TExecucaoBackup into the
 * server's backup folder, and plants a second archive with a long name. cleanupTestCase removes
 * these files and the database. Each test starts over with ListaAbrir, which resets the navigator,
 * picks the restore task, logs in to the server and waits for the filled list; after each click on
 * "Avançar" the next page is fetched with TPassos::PassoObter. A TTesteRespostas records the
 * messages and text questions raised while it lives and answers them with what Responder and
 * TextoResponder queued, or with the default button when nothing is queued.
 */
#include "U7Zip.h"
#include "UBDProgramasTeste.h"
#include "UChaveBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UExecucaoBackup.h"
#include "UMariaDBTeste.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "URestauro.h"
#include "USSHDTeste.h"
#include "UTarefas.h"
#include "UTesteShell.h"
#include "fBackupsRestauro.h"
#include "fDestinoRestauro.h"
#include "fInicio.h"
#include "fLoginBDRestauro.h"
#include "fLoginBackup.h"
#include "fOpcoes.h"
#include "fProgressoRestauro.h"
#include "fTermino.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The "Restauração" task walked as a user walks it, against the test servers.
class tst_TarefaRestauro : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file, the XDG folders, the known-hosts copy and the downloaded and
    // extracted archives. QTemporaryDir deletes it with the test object.
    QTemporaryDir fDir;
    // Passed to TestePassosReiniciar as the window the wizard pages are parented to, so every page
    // lives as long as the test object.
    std::unique_ptr<TfrmInicio> fInicio;
    // Made in initTestCase after checks that can end it early, which is why cleanupTestCase tests
    // it for null.
    std::unique_ptr<TMariaDBTeste> fBanco;
    // fBD is the database made by BancoCriar, the one backed up and the one the restored copies
    // are compared with. fArquivo is the bare file name of that backup, the newest archive on the
    // server.
    QString fBD, fArquivo;
    // Planted, never sent from here, and named as a long company name makes it.
    const QString fCifrado = QStringLiteral("backup_minha_empresa_2002-02-03_04-05-06.7z");
    // Only a name, with the text "antigo" as content. Its 2001 date puts it below fArquivo in the
    // newest-first list, and fCifrado (2002) falls between the two.
    const QString fAntigo =
        QStringLiteral("backup_minha_empresa_de_nome_fantasia_bem_comprido_2001-02-03_04-05-06.7z");

    // From the task choice to the backup list, filled; Host as typed on the login page.
    TfrmBackupsRestauro *ListaAbrir(const QString &Host = TSSHDTeste::Host())
    {
        // The navigator is shared state, so it is reset before each test: every test starts from
        // the task choice whatever the last one left open.
        TestePassosReiniciar(fInicio.get());
        auto *Opcoes = new TfrmOpcoes(fInicio.get());
        Opcoes->show();
        TesteMarcar(TesteCampo<QRadioButton>(Opcoes, "radRestauracao"));
        QTest::mouseClick(Opcoes->btnAvancar, Qt::LeftButton);
        auto *LoginBackup = TPassos::PassoObter<TfrmLoginBackup>();
        // If the click did not advance, the login page stays hidden. Returning null lets the
        // caller's QVERIFY fail instead of typing into a page nobody sees.
        if (!LoginBackup->isVisible())
            return nullptr;
        // Host may hold several servers separated by ";", as listaDeServidores uses.
        TesteDigitar(LoginBackup, "edtHost", Host);
        TesteDigitar(LoginBackup, "edtPorta", QString::number(TSSHDTeste::Porta()));
        TesteDigitar(LoginBackup, "edtUsuario", TSSHDTeste::Usuario());
        TesteDigitar(LoginBackup, "edtSenha", TSSHDTeste::Senha());
        QTest::mouseClick(LoginBackup->btnAvancar, Qt::LeftButton);
        auto *Lista = TPassos::PassoObter<TfrmBackupsRestauro>();
        auto *Grade = TesteCampo<QTableWidget>(Lista, "grdBackups");
        // The list is filled only after the server answers, so this polls, processing events, for
        // up to 30 s. Two rows are the least expected: fArquivo and fAntigo.
        if (!QTest::qWaitFor([&] { return Grade->rowCount() >= 2; }, 30000))
            return nullptr;
        // Checked again after the wait, because the page can be left while the grid still holds
        // rows.
        return Lista->isVisible() && Grade->rowCount() >= 2 ? Lista : nullptr;
    }

    // Shown whole, or cut in the middle so that it still fits: its start and end kept.
    static bool NomeMostrado(const QString &Texto, const QString &Nome)
    {
        // 0x2026 is the ellipsis the shortened text carries. Corte > 0 and Corte < size - 1
        // require at least one character kept on each side. For example, "backup_mi…05-06.7z"
        // matches fAntigo: "backup_mi" starts it and "05-06.7z" ends it. Text without an ellipsis
        // passes only when it equals Nome.
        const qsizetype Corte = Texto.indexOf(QChar(0x2026));
        return Texto == Nome ||
               (Corte > 0 && Corte < Texto.size() - 1 && Nome.startsWith(Texto.left(Corte)) &&
                Nome.endsWith(Texto.mid(Corte + 1)));
    }

    // The test server's database login, with Senha.
    void LoginBDDigitar(QWidget *LoginBD, const QString &Senha) const
    {
        // nomesCompridos types the same four fields inline.
        TesteDigitar(LoginBD, "edtHost", fBanco->Host());
        TesteDigitar(LoginBD, "edtPorta", fBanco->Porta());
        TesteDigitar(LoginBD, "edtUsuario", fBanco->Usuario());
        TesteDigitar(LoginBD, "edtSenha", Senha);
    }

    // A copy of the server's Nome in the test's folder.
    QString TesteBaixar(const QString &Nome) const
    {
        // The file is read straight from the server's home folder on the local file system, not
        // over SSH.
        const QString Local = fDir.filePath(Nome);
        TesteGravar(Local, TesteLer(TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome));
        return Local;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The backup restored here is made, and restored, by the MySQL programs.
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fDir.isValid());
        // The settings file and the XDG config and data homes all point inside fDir, so nothing
        // written in the run lands outside it.
        TConfiguracao::ArquivoDefinir(fDir.filePath(QStringLiteral("sem.ini")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("dados"))));
        // The client uses a copy of the known-hosts file in fDir, so whatever the run adds to it
        // stays in the temporary folder.
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        // The backup run uploads into this folder, so it must exist and belong to the server's
        // test user.
        QVERIFY(QDir().mkpath(TSSHDTeste::Home() + QStringLiteral("/backup")));
        TSSHDTeste::Possuir(TSSHDTeste::Home() + QStringLiteral("/backup"));
        TarefasRegistrar();
        fInicio = std::make_unique<TfrmInicio>();

        fBanco = std::make_unique<TMariaDBTeste>();
        // The two rows with accented text, the empty tables and the stored function are what the
        // restored copy's checksums and object list must reproduce. The two rows are also why the
        // report must read "cliente: 2 linha(s)".
        fBD = fBanco->BancoCriar(QStringLiteral("gui"));
        fBanco->AdminExecutar(
            QStringLiteral("CREATE TABLE cliente (id INT PRIMARY KEY, nome VARCHAR(80));"
                           "INSERT INTO cliente VALUES (1, 'Açougue São João'), (2, 'Pão');"
                           "CREATE TABLE produto (id INT PRIMARY KEY); CREATE TABLE pedido "
                           "(id INT PRIMARY KEY); CREATE TABLE pedido_item (id INT PRIMARY KEY);"
                           "CREATE TABLE estoque (id INT PRIMARY KEY);"
                           "CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC RETURN 2 * x;"),
            fBD);
        TPerguntasTeste Perguntas;
        TRelatoNulo Relato;
        TExecucaoBackup Execucao(Perguntas, Relato);
        // The backup is made without the wizard: TPerguntasTeste and TRelatoNulo take its
        // questions and reports. "Minha Empresa" reaches the archive name and the list's second
        // column as "minha_empresa".
        Execucao.Executar(fBanco->Login(fBD, QStringLiteral("Minha Empresa")),
                          TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                                         TSSHDTeste::Usuario(), TSSHDTeste::Senha()),
                          {});
        // Only the file name is kept, since the list tooltips and the server paths built here use
        // the bare name.
        fArquivo = QFileInfo(Execucao.Trabalho().ArquivoNome()).fileName();
        // Not a real archive. It is only listed, or followed as far as the target page, and never
        // restored.
        TSSHDTeste::Gravar(QStringLiteral("backup/") + fAntigo, "antigo");
    }

    void cleanupTestCase()
    {
        // A file that was never made, such as fCifrado when restaurarCifrado did not run, simply
        // fails to be removed.
        for (const QString &Nome : {fArquivo, fAntigo, fCifrado, TChaveBackup::Nome(fCifrado)})
            QFile::remove(TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome);
        if (fBanco)
            fBanco->BancoRemover(fBD);
        TConfiguracao::ArquivoDefinir(QString());
    }

    // Server login, the list newest first, the database login (a wrong password told on its
    // page), the target (replacing the original declined by the "Não" default), the run and
    // its report; the restored database equals the original.
    void restaurarPeloAssistente()
    {
        // Lives for the whole test, so messages are counted across pages: one at the list,
        // cleared, then one at the target page, and still one after the run.
        TTesteRespostas Respostas;
        auto *Lista = ListaAbrir();
        QVERIFY(Lista && Lista->isVisible());
        auto *Grade = TesteCampo<QTableWidget>(Lista, "grdBackups");
        // Column 0's tooltip holds the whole file name. Row 0 is the backup made today, newer than
        // the planted 2001 name.
        QCOMPARE(Grade->item(0, 0)->toolTip(), fArquivo);
        QCOMPARE(Grade->item(1, 0)->toolTip(), fAntigo);
        QCOMPARE(Grade->item(0, 1)->text(), QStringLiteral("minha_empresa"));
        // Before any selection, the chosen backup is the first row.
        QCOMPARE(Lista->Backup()->Nome, fArquivo);
        // An archive this computer never sent: asked first, "Não" the default, and it stays.
        Grade->selectRow(1);
        // No answer is queued, so the question is answered by its default, "Não", and the list
        // stays up.
        QTest::mouseClick(Lista->btnAvancar, Qt::LeftButton);
        QVERIFY(Lista->isVisible());
        QCOMPARE(Respostas.Mensagens.size(), 1);
        // MB_DEFBUTTON2 makes the second button, "Não" in a yes/no box, the default.
        QCOMPARE(Respostas.Mensagens.first().Flags & MB_DEFBUTTON2, int(MB_DEFBUTTON2));
        QVERIFY2(Respostas.Mensagens.first().Texto.contains(fAntigo) &&
                     Respostas.Mensagens.first().Texto.contains(QStringLiteral("não enviou")),
                 qPrintable(Respostas.Mensagens.first().Texto));
        Respostas.Mensagens.clear();
        Grade->selectRow(0);
        // fArquivo was sent by this computer's own run, so advancing asks nothing.
        QTest::mouseClick(Lista->btnAvancar, Qt::LeftButton);
        QCOMPARE(Respostas.Mensagens.size(), 0);

        auto *LoginBD = TPassos::PassoObter<TfrmLoginBDRestauro>();
        QVERIFY(LoginBD && LoginBD->isVisible());
        LoginBDDigitar(LoginBD, QStringLiteral("errada"));
        // With a wrong password the page stays up and lblFalha repeats the server's refusal.
        QTest::mouseClick(LoginBD->btnAvancar, Qt::LeftButton);
        QVERIFY(LoginBD->isVisible());
        QVERIFY(TesteCampo<QLabel>(LoginBD, "lblFalha")
                    ->text()
                    .contains(QStringLiteral("recusou o usuário ou a senha")));
        // Only the password is retyped; the other fields keep what LoginBDDigitar put there.
        TesteDigitar(LoginBD, "edtSenha", fBanco->Senha());
        QTest::mouseClick(LoginBD->btnAvancar, Qt::LeftButton);
        QVERIFY(!LoginBD->isVisible());

        auto *Destino = TPassos::PassoObter<TfrmDestinoRestauro>();
        QVERIFY(Destino && Destino->isVisible());
        // A name that fits is shown whole.
        QCOMPARE(TesteCampo<QLabel>(Destino, "lblBackup")->text(),
                 QStringLiteral("Onde restaurar o arquivo %1?").arg(fArquivo));
        QCOMPARE(TesteCampo<QLineEdit>(Destino, "edtDestino")->text(),
                 TRestauro::DestinoPadrao(*TRestauro::NomeLer(fArquivo)));
        // Replacing the original: the second confirmation, answered by its default.
        TesteMarcar(TesteCampo<QRadioButton>(Destino, "radOriginal"));
        // Substituir reports true as soon as radOriginal is checked, before anything is confirmed.
        QVERIFY(Destino->Substituir());
        TesteDigitar(Destino, "edtOriginal", fBD);
        // The confirmation names fBD and defaults to "Não", so the original is left alone and the
        // page stays.
        QTest::mouseClick(Destino->btnAvancar, Qt::LeftButton);
        QCOMPARE(Respostas.Mensagens.size(), 1);
        QCOMPARE(Respostas.Mensagens.first().Flags & MB_DEFBUTTON2, int(MB_DEFBUTTON2));
        QVERIFY(Respostas.Mensagens.first().Texto.contains(fBD));
        QVERIFY(Destino->isVisible());
        // A new database, named by the user.
        TesteMarcar(TesteCampo<QRadioButton>(Destino, "radNovo"));
        // The process id keeps runs from clashing on the name. The scope guard drops the database
        // even when a QVERIFY returns early.
        const QString Novo = QStringLiteral("orva_gui_restaurado_%1").arg(qApp->applicationPid());
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Novo); });
        // A name that is not a plain MySQL name, and one already taken: told on the page.
        auto *Falha = TesteCampo<QLabel>(Destino, "lblFalha");
        // "meu banco" fails because of its space, and fBD because it exists. Each is refused on
        // the page without leaving it.
        for (const auto &[Nome, Motivo] :
             {std::pair{QStringLiteral("meu banco"), QStringLiteral("só letras sem acento")},
              std::pair{fBD, QStringLiteral("já existe")}}) {
            TesteDigitar(Destino, "edtDestino", Nome);
            QTest::mouseClick(Destino->btnAvancar, Qt::LeftButton);
            QVERIFY(Destino->isVisible());
            QVERIFY2(Falha->isVisible() && TesteTexto(Falha).contains(Motivo),
                     qPrintable(TesteTexto(Falha)));
        }
        TesteDigitar(Destino, "edtDestino", Novo);
        QTest::mouseClick(Destino->btnAvancar, Qt::LeftButton);

        auto *Run = TPassos::PassoObter<TfrmProgressoRestauro>();
        QVERIFY(Run && Run->isVisible());
        // Waits up to 60 s for the restore and its check to finish.
        QTRY_COMPARE_WITH_TIMEOUT(Run->lblSituacaoGeral()->text(),
                                  QStringLiteral("O backup foi restaurado e conferido"), 60000);
        QVERIFY(Run->btnAvancar->isEnabled());
        // The report whole, below the bar and above the buttons, without scrolling.
        QPlainTextEdit *Relato = Run->memRelatorio();
        QVERIFY(Relato->isVisible());
        QVERIFY(Relato->y() > Run->ProgressBar()->geometry().bottom());
        QVERIFY(Relato->geometry().bottom() < Run->btnAvancar->y());
        // A scroll range of 0 means the whole report fits. QTRY lets the layout settle through
        // pending events first.
        QTRY_COMPARE(Relato->verticalScrollBar()->maximum(), 0);
        const QString Relatorio = Relato->toPlainText();
        // At least seven line breaks, meaning eight or more report lines.
        QVERIFY(Relatorio.count(QLatin1Char('\n')) >= 7);
        QVERIFY2(Relatorio.contains(Novo) && Relatorio.contains(QStringLiteral("cliente: 2 "
                                                                               "linha(s)")),
                 qPrintable(Relatorio));
        // The count is still one: the run itself asked nothing.
        QCOMPARE(Respostas.Mensagens.size(), 1);
        // Checksums compares the table data. Objetos compares the tables and the function.
        QCOMPARE(fBanco->Checksums(Novo), fBanco->Checksums(fBD));
        QCOMPARE(fBanco->Objetos(Novo), fBanco->Objetos(fBD));
        QTest::mouseClick(Run->btnAvancar, Qt::LeftButton);
        auto *Termino = TPassos::PassoObter<TfrmTermino>();
        QVERIFY(Termino->isVisible());
        QCOMPARE(Termino->Titulo(), QStringLiteral("A restauração foi realizada com sucesso!"));
    }

    // A name longer than its place, in the list and on the target page: cut in the middle so
    // that it fits (its date stays), the whole name in the tooltip.
    void nomesCompridos()
    {
        TTesteRespostas Respostas;
        auto *Lista = ListaAbrir();
        QVERIFY(Lista);
        auto *Grade = TesteCampo<QTableWidget>(Lista, "grdBackups");
        // The cells are drawn in the grid's font, so its metrics measure the shown text.
        const QFontMetrics Medidas = Grade->fontMetrics();
        for (int Linha : {0, 1}) {
            const QString Nome = Grade->item(Linha, 0)->toolTip();
            const QString Texto = Grade->item(Linha, 0)->text();
            QVERIFY2(NomeMostrado(Texto, Nome), qPrintable(Texto));
            // The text must be strictly narrower than the column, or the view would cut it again.
            QVERIFY2(Medidas.horizontalAdvance(Texto) < Grade->columnWidth(0),
                     qPrintable(QStringLiteral("%1 %2 %3")
                                    .arg(Texto)
                                    .arg(Medidas.horizontalAdvance(Texto))
                                    .arg(Grade->columnWidth(0))));
        }
        // fAntigo is too long for the column, so its row must show a shortened form that still
        // ends with the time and extension.
        QVERIFY2(Grade->item(1, 0)->text() != fAntigo &&
                     Grade->item(1, 0)->text().endsWith(QStringLiteral("04-05-06.7z")),
                 qPrintable(Grade->item(1, 0)->text()));

        // Answers "Sim" to the not-sent question, so fAntigo goes on to the database login.
        Respostas.Responder(IDYES);
        Grade->selectRow(1);
        QTest::mouseClick(Lista->btnAvancar, Qt::LeftButton);
        auto *LoginBD = TPassos::PassoObter<TfrmLoginBDRestauro>();
        QVERIFY(LoginBD->isVisible());
        TesteDigitar(LoginBD, "edtHost", fBanco->Host());
        TesteDigitar(LoginBD, "edtPorta", fBanco->Porta());
        TesteDigitar(LoginBD, "edtUsuario", fBanco->Usuario());
        TesteDigitar(LoginBD, "edtSenha", fBanco->Senha());
        QTest::mouseClick(LoginBD->btnAvancar, Qt::LeftButton);
        auto *Destino = TPassos::PassoObter<TfrmDestinoRestauro>();
        QVERIFY(Destino->isVisible());
        auto *Linha = TesteCampo<QLabel>(Destino, "lblBackup");
        // The label shows the shortened name, while its tooltip keeps the whole one.
        QCOMPARE(Linha->toolTip(), fAntigo);
        const QString Texto = Linha->text();
        const QString Inicio = QStringLiteral("Onde restaurar o arquivo ");
        QVERIFY2(Texto.startsWith(Inicio) && Texto.endsWith(QLatin1Char('?')), qPrintable(Texto));
        // Strips the fixed start of the sentence and the final "?" to leave only the name as
        // shown.
        const QString Nome = Texto.mid(Inicio.size()).chopped(1);
        QVERIFY2(Nome != fAntigo && NomeMostrado(Nome, fAntigo), qPrintable(Texto));
        // The whole sentence, not just the name, has to fit in the label's content area.
        QVERIFY(Linha->fontMetrics().horizontalAdvance(Texto) <= Linha->contentsRect().width());
    }

    // Typed with a stopped server first: the list holds the second's backups, says on which
    // server each one is, and names the stopped one in red.
    void listaDeServidores()
    {
        SSHD_EXTRA_EXIGIR();
        TTesteRespostas Respostas;
        // A second server is started and then stopped, so its port refuses connections while it
        // stays known.
        TSSHDExtra Parado;
        Parado.Parar();
        const QString Primeiro = QStringLiteral("127.0.0.1:%1").arg(Parado.Porta());
        auto *Lista = ListaAbrir(Primeiro + QStringLiteral(";") + TSSHDTeste::Host());
        QVERIFY(Lista);
        auto *Grade = TesteCampo<QTableWidget>(Lista, "grdBackups");
        // A fifth column, "Servidor", appears when several servers are typed.
        QCOMPARE(Grade->columnCount(), 5);
        QCOMPARE(Grade->horizontalHeaderItem(4)->text(), QStringLiteral("Servidor"));
        // Every row must come from the running server, since the stopped one gave none.
        for (int Linha = 0; Linha < Grade->rowCount(); ++Linha)
            QCOMPARE(Grade->item(Linha, 4)->text(), TSSHDTeste::Host());
        const QString Falha = TesteCampo<QLabel>(Lista, "lblFalha")->text();
        QVERIFY2(
            Falha.startsWith(QStringLiteral("O servidor %1 não pôde ser consultado").arg(Primeiro)),
            qPrintable(Falha));
    }

    // An encrypted backup made on another computer: the run asks for the recovery code (this
    // test has no credential store), again after a wrong one, and restores with the right one.
    void restaurarCifrado()
    {
        const QString Pasta = fDir.filePath(QStringLiteral("cifrado"));
        // The real backup is downloaded and unpacked to reuse its single SQL dump as the content
        // of the encrypted archive.
        T7Zip().Extrair(TesteBaixar(fArquivo), Pasta);
        const QStringList Dumps = QDir(Pasta).entryList({QStringLiteral("backup_*.sql")});
        QCOMPARE(Dumps.size(), 1);
        const QString Codigo = TChaveBackup::CodigoGerar();
        const QString Senha = TChaveBackup::SenhaGerar();
        const QString Local = Pasta + QLatin1Char('/') + fCifrado;
        T7Zip Zip;
        Zip.NomesOcultar(true);
        // The dump is repacked with Senha and with NomesOcultar on, under the planted name
        // fCifrado.
        Zip.Compactar(Pasta + QLatin1Char('/') + Dumps.first(), Local, Senha);
        TSSHDTeste::Gravar(QStringLiteral("backup/") + fCifrado, TesteLer(Local));
        // The key file sits beside the archive, with Senha sealed under Codigo. The empty middle
        // argument is passed as is.
        TSSHDTeste::Gravar(QStringLiteral("backup/") + TChaveBackup::Nome(fCifrado),
                           TChaveBackup::Selar(Senha, {}, Codigo));

        TTesteRespostas Respostas;
        // The answers are used in order: "Sim" to the not-sent question, "errado" as the first
        // code, then the right code in lower case, which must still be accepted.
        Respostas.Responder(IDYES); // restore an archive this computer did not send
        Respostas.TextoResponder(QStringLiteral("errado"));
        Respostas.TextoResponder(Codigo.toLower());
        auto *Lista = ListaAbrir();
        QVERIFY(Lista && Lista->isVisible());
        auto *Grade = TesteCampo<QTableWidget>(Lista, "grdBackups");
        // ListaAbrir waited for only two rows; here the list must hold fArquivo, fCifrado and
        // fAntigo. By date, fCifrado is row 1.
        QTRY_VERIFY_WITH_TIMEOUT(Grade->rowCount() >= 3, 30000);
        QCOMPARE(Grade->item(1, 0)->toolTip(), fCifrado);
        Grade->selectRow(1);
        QTest::mouseClick(Lista->btnAvancar, Qt::LeftButton);
        auto *LoginBD = TPassos::PassoObter<TfrmLoginBDRestauro>();
        QVERIFY(LoginBD && LoginBD->isVisible());
        LoginBDDigitar(LoginBD, fBanco->Senha());
        QTest::mouseClick(LoginBD->btnAvancar, Qt::LeftButton);
        auto *Destino = TPassos::PassoObter<TfrmDestinoRestauro>();
        QVERIFY(Destino && Destino->isVisible());
        const QString Novo = QStringLiteral("orva_gui_cifrado_%1").arg(qApp->applicationPid());
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Novo); });
        TesteDigitar(Destino, "edtDestino", Novo);
        QTest::mouseClick(Destino->btnAvancar, Qt::LeftButton);

        auto *Run = TPassos::PassoObter<TfrmProgressoRestauro>();
        QTRY_COMPARE_WITH_TIMEOUT(Run->lblSituacaoGeral()->text(),
                                  QStringLiteral("O backup foi restaurado e conferido"), 60000);
        // Two code questions: the first, and the one after "errado", whose text says the archive
        // does not open.
        QCOMPARE(Respostas.TextosPerguntados.size(), 2);
        QVERIFY2(Respostas.TextosPerguntados.last().contains(QStringLiteral("não abre")),
                 qPrintable(Respostas.TextosPerguntados.last()));
        QCOMPARE(fBanco->Checksums(Novo), fBanco->Checksums(fBD));
    }
};

QTEST_MAIN(tst_TarefaRestauro)
#include "tst_TarefaRestauro.moc"
