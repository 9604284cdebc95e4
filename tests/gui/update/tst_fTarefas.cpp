#include "UAplicacao.h"
#include "UAssinaturaTeste.h"
#include "UAtualizacao.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UConfiguracao.h"
#include "UMariaDBTeste.h"
#include "UPacote.h"
#include "UPacoteTeste.h"
#include "UPassos.h"
#include "UTarefas.h"
#include "UTesteShell.h"
#include "fInicio.h"
#include "fLoginBD.h"
#include "fOpcoes.h"
#include "fProgressoAtualizacao.h"
#include "fTarefas.h"
#include "fTermino.h"

#include "UEstado.h"
#include "UMensagem.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Sucesso = QStringLiteral("As atualizações foram executadas com sucesso!");
const QString Atualizando = QStringLiteral("Atualizando o banco de dados");
const QString OfertaDump =
    QStringLiteral("Ocorreu um erro durante a execução da atualização, mas há um arquivo de dump "
                   "disponível. Você deseja exibi-lo?");

template <class T> T *Filho(QWidget *Pagina, const char *Nome)
{
    T *Controle = Pagina->findChild<T *>(QString::fromLatin1(Nome));
    if (!Controle)
        qFatal("control %s not found", Nome);
    return Controle;
}

QPushButton *btnAbrir(TfrmTarefas *Pagina)
{
    return Filho<QPushButton>(Pagina, "btnAbrir");
}
QPlainTextEdit *memTarefas(TfrmTarefas *Pagina)
{
    return Filho<QPlainTextEdit>(Pagina, "memTarefas");
}
QLabel *lblAssinatura(TfrmTarefas *Pagina)
{
    return Filho<QLabel>(Pagina, "lblAssinatura");
}

void LoginPreencher(TfrmLoginBD *Login, const TBDUsuario &Usuario)
{
    Filho<QLineEdit>(Login, "edtEmpresa")->setText(Usuario.Empresa());
    Filho<QComboBox>(Login, "edtBD")->setEditText(Usuario.BD());
    Filho<QLineEdit>(Login, "edtHost")->setText(Usuario.Host());
    Filho<QLineEdit>(Login, "edtPorta")->setText(Usuario.Porta());
    Filho<QLineEdit>(Login, "edtUsuario")->setText(Usuario.Usuario());
    Filho<QLineEdit>(Login, "edtSenha")->setText(Usuario.Senha());
}

} // namespace

class tst_fTarefas : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;
    TChavesTeste fChaves;   // trusted through the INI
    TChavesTeste fEstranha; // trusted by nobody
    QString fIni;
    std::unique_ptr<TMariaDBTeste> fBanco;
    std::unique_ptr<TTesteRespostas> fRespostas;
    std::unique_ptr<QWidget> fPrincipal;
    QString fBD;
    int fPacotes = 0;

    // A package signed with a trusted key, as the maker's tool makes them.
    QString Pacote(const TPacoteConteudo &Conteudo, const QString &Senha = TPacote::Senha(),
                   const TChavesTeste *Chaves = nullptr)
    {
        const QString Nome = fPasta.filePath(QStringLiteral("pacote%1.7z").arg(++fPacotes));
        if (!PacoteAssinadoCriar(Nome, Conteudo, Senha, (Chaves ? *Chaves : fChaves).PrivadaPem()))
            qFatal("could not build the signed package %s", qPrintable(Nome));
        return Nome;
    }

    // A package made before signing.
    QString PacoteSemAssinatura(const TPacoteConteudo &Conteudo)
    {
        const QString Nome = fPasta.filePath(QStringLiteral("pacote%1.7z").arg(++fPacotes));
        if (!PacoteCriar(Nome, Conteudo, TPacote::Senha()))
            qFatal("7zz could not build %s", qPrintable(Nome));
        return Nome;
    }

    void IniGravar(const QByteArray &Linhas)
    {
        TesteGravar(fIni,
                    "[OrvaSuporte]\nChavesPacotes=" + fChaves.Publica.toUtf8() + '\n' + Linhas);
    }

    // The update's pages after a filled database login, up to the task list.
    TfrmTarefas *TarefasMostrar()
    {
        TPassos::PassoIncluir<TfrmLoginBD>();
        TPassos::PassoIncluir<TfrmTarefas>();
        TPassos::PassoIncluir<TfrmProgressoAtualizacao>();
        TPassos::PassoIncluir<TfrmTermino>();
        TPassos::Avancar(nullptr);
        auto *Login = TPassos::PassoObter<TfrmLoginBD>();
        LoginPreencher(Login, fBanco->Login(fBD));
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        return TPassos::PassoObter<TfrmTarefas>();
    }

    void Abrir(TfrmTarefas *Pagina, const QString &Arquivo)
    {
        fRespostas->ArquivoResponder(Arquivo);
        QTest::mouseClick(btnAbrir(Pagina), Qt::LeftButton);
    }

    // "Avançar" on the task list, then waits for the run page to end its run or fail.
    TfrmProgressoAtualizacao *Executar(TfrmTarefas *Pagina)
    {
        QTest::mouseClick(Pagina->btnAvancar, Qt::LeftButton);
        auto *Progresso = TPassos::PassoObter<TfrmProgressoAtualizacao>();
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(Progresso->lblSituacaoGeral()->text() == Sucesso ||
                                         Progresso->lblFalha()->isVisible(),
                                     20000);
        }();
        return Progresso;
    }

    QStringList Mensagens() const
    {
        QStringList Textos;
        for (const auto &Mensagem : fRespostas->Mensagens)
            Textos << Mensagem.Texto;
        return Textos;
    }

private slots:
    void initTestCase()
    {
        // Every case reads the installed version from the database through the MySQL client.
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fPasta.isValid());
        // Package folders and dumps stay in this test's folder.
        QVERIFY(TesteTemporariaDefinir(fPasta.filePath(QStringLiteral("tmp"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
        fChaves = ChavesCriar(fPasta.filePath(QStringLiteral("chaves")), "orva-teste");
        fEstranha = ChavesCriar(fPasta.filePath(QStringLiteral("chaves")), "estranha");
        fIni = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        TConfiguracao::ArquivoDefinir(fIni);
        fBanco = std::make_unique<TMariaDBTeste>();
        TarefasRegistrar();
    }

    void init()
    {
        IniGravar(QByteArray());
        fBD = fBanco->BancoCriar(QStringLiteral("tarefas"));
        fBanco->LicencaDefinir(QStringLiteral("('4.0.2')"), fBD);
        fRespostas = std::make_unique<TTesteRespostas>();
        fPrincipal = std::make_unique<QWidget>();
        TestePassosReiniciar(fPrincipal.get());
    }

    void cleanup()
    {
        fPrincipal.reset();
        fRespostas.reset();
        TPassos::Reiniciar();
        TConfiguracao::ArquivoDefinir(fIni);
        fBanco->BancoRemover(fBD);
    }

    // The opened package's tasks on the page; which tasks, and where they are unpacked, is the
    // job's test (tst_UAtualizacao).
    void AbrirPacote()
    {
        fBanco->LicencaDefinir(QStringLiteral("('4.0.2.5')"), fBD);
        TfrmTarefas *Pagina = TarefasMostrar();
        QVERIFY(Pagina->isVisible());
        QVERIFY(!Pagina->btnAvancar->isEnabled());

        // A cancelled dialog changes nothing.
        QTest::mouseClick(btnAbrir(Pagina), Qt::LeftButton);
        QCOMPARE(fRespostas->ArquivosPerguntados,
                 QStringList{QStringLiteral("Selecione o arquivo de atualização")});
        QVERIFY(!Pagina->btnAvancar->isEnabled());
        QVERIFY(Pagina->Arquivo().isEmpty());

        // The page is held while the opening serves events: a second click on "Abrir a
        // atualização" asks nothing.
        // Built first: packing serves events too.
        const QString Arquivo =
            Pacote({{"manifesto.txt", "#4.0.0#\r\n* ajuste.config\r\n4.0.2 corrige.sql\r\n"
                                      "4.0.3 tabelas.sql\r\n4.1 instalador.exe\r\n"}});
        bool Ocupada = false;
        QTimer::singleShot(0, Pagina, [&] {
            Ocupada = Pagina->Ocupado();
            QTest::mouseClick(btnAbrir(Pagina), Qt::LeftButton);
        });
        Abrir(Pagina, Arquivo);
        QCOMPARE(Mensagens(), QStringList());
        QVERIFY(Ocupada);
        QCOMPARE(fRespostas->ArquivosPerguntados.size(), 2);
        QVERIFY(!Pagina->Ocupado());

        QCOMPARE(memTarefas(Pagina)->toPlainText(),
                 QStringLiteral("ajuste.config\ntabelas.sql\ninstalador.exe"));
        QVERIFY(Pagina->btnAvancar->isEnabled());
        QCOMPARE(Pagina->Versao(), QStringLiteral("4.0.2.5"));
        // Who signed the package is shown on the page.
        QCOMPARE(Pagina->Assinante(), QStringLiteral("orva-teste"));
        QCOMPARE(lblAssinatura(Pagina)->text(), QStringLiteral("Pacote assinado por: orva-teste"));
        QCOMPARE(Pagina->Arquivo(), Arquivo);
    }

    // A failure shows its message and leaves the page as it was before the attempt: the
    // previous package's list and folder, still usable. Before anything was unpacked, and after
    // a part of the list was read; every failure of the opening: tst_UAtualizacao.
    void AbrirFalhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Mensagem");
        QTest::newRow("licenca com duas linhas") << "licenca"
                                                 << "Não foi possível obter a versão do usuário";
        QTest::newRow("versao invalida") << "versao"
                                         << "Versão inválida na linha 3 do manifesto: '4.x.1'";
        QTest::newRow("chave desconhecida")
            << "chave"
            << "O pacote de atualização foi recusado: a assinatura não confere com nenhuma "
               "chave confiável";
        QTest::newRow("senha do pacote errada")
            << "senha"
            << "O pacote de atualização não abriu com a senha configurada ou está danificado.";
        QTest::newRow("tarefa fora do pacote")
            << "fora"
            << "A tarefa \"scripts\\..\\..\\x.exe\" aponta para fora da pasta do pacote";
    }

    void AbrirFalhas()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Mensagem);
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina, Pacote({{"manifesto.txt", "a.sql\n"}}));
        QCOMPARE(memTarefas(Pagina)->toPlainText(), QStringLiteral("a.sql"));
        const QString Primeiro = Pagina->Arquivo();

        QString Arquivo;
        if (Caso == QLatin1String("chave"))
            Arquivo = Pacote({{"manifesto.txt", "b.sql\n"}}, TPacote::Senha(), &fEstranha);
        else if (Caso == QLatin1String("fora")) {
            // The maker's tool refuses such a line: signed by hand.
            QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
            PastaPreencher(Pasta.path(), {{"manifesto.txt", "b.sql\nscripts\\..\\..\\x.exe\n"}});
            PastaAssinar(Pasta.path(), fChaves.PrivadaPem());
            Arquivo = fPasta.filePath(QStringLiteral("pacote%1.7z").arg(++fPacotes));
            QVERIFY(PastaCompactar(Pasta.path(), Arquivo, TPacote::Senha()));
        } else if (Caso == QLatin1String("senha"))
            Arquivo = Pacote({{"manifesto.txt", "b.sql\n"}}, QStringLiteral("outra-senha-1"));
        else if (Caso == QLatin1String("versao"))
            Arquivo = Pacote({{"manifesto.txt", "#4.0.0#\n5 b.sql\n4.x.1 c.sql\n5 d.sql\n"}});
        else {
            Arquivo = Pacote({{"manifesto.txt", "b.sql\n"}});
            fBanco->LicencaDefinir(QStringLiteral("('4.0.2'), ('4.0.3')"), fBD);
        }
        Abrir(Pagina, Arquivo);

        QCOMPARE(fRespostas->Mensagens.size(), 1);
        QVERIFY2(Mensagens().constLast().startsWith(Mensagem), qPrintable(Mensagens().join('|')));
        QCOMPARE(memTarefas(Pagina)->toPlainText(), QStringLiteral("a.sql"));
        QCOMPARE(Pagina->Arquivo(), Primeiro);
        QVERIFY(Pagina->btnAvancar->isEnabled());
        QVERIFY(btnAbrir(Pagina)->isEnabled());

        // Still usable: a good package opens.
        fBanco->LicencaDefinir(QStringLiteral("('4.0.2')"), fBD);
        Abrir(Pagina, Pacote({{"manifesto.txt", "#4.0.0#\n4.1 e.sql\n"}}));
        QCOMPARE(fRespostas->Mensagens.size(), 1);
        QCOMPARE(memTarefas(Pagina)->toPlainText(), QStringLiteral("e.sql"));
    }

    // The whole "Atualização" task as the program wires it, from the task choice page: the
    // run uses the login's database and shows ".config" files in the page's viewer. What each
    // kind of task does is the job's test (tst_UAtualizacao).
    void ExecucaoCompleta()
    {
        const QString Ini = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        QFile Arquivo(Ini);
        QVERIFY(Arquivo.open(QIODevice::WriteOnly));
        Arquivo.write("[OrvaSuporte]\nTipo=Teste\nChavesPacotes=" + fChaves.Publica.toUtf8() +
                      '\n');
        Arquivo.close();
        TConfiguracao::ArquivoDefinir(Ini);
        fRespostas->ModaisFechar(true);

        auto *Opcoes = new TfrmOpcoes(fPrincipal.get());
        Opcoes->show();
        QVERIFY(Filho<QWidget>(Opcoes, "radAtualizacao")->isVisible());
        QTest::mouseClick(Opcoes->btnAvancar, Qt::LeftButton);
        auto *Login = TPassos::PassoObter<TfrmLoginBD>();
        QVERIFY(Login->isVisible());
        LoginPreencher(Login, fBanco->Login(fBD));
        QTest::mouseClick(Login->btnAvancar, Qt::LeftButton);
        TfrmTarefas *Pagina = TPassos::PassoObter<TfrmTarefas>();
        QVERIFY(Pagina->isVisible());

        Abrir(Pagina, Pacote({{"manifesto.txt", "#4.0.0#\n4.0.3 001.sql\n* ajuste.config\n"},
                              {"001.sql", "CREATE TABLE produto (id INT PRIMARY KEY);\n"},
                              {"ajuste.config", "servidor=localhost\n"}}));
        QCOMPARE(memTarefas(Pagina)->toPlainText(), QStringLiteral("001.sql\najuste.config"));

        TfrmProgressoAtualizacao *Progresso = Executar(Pagina);
        QCOMPARE(Mensagens(), QStringList());
        QCOMPARE(Progresso->lblSituacaoGeral()->text(), Sucesso);
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("produto"), fBD));
        QCOMPARE(fRespostas->ModaisFechados.size(), 1);
        // The scripts ran after a copy of the database, shown on the page.
        const QString Copia = TEstado::DumpNome();
        QVERIFY(QFileInfo(Copia).isFile());
        QVERIFY(Progresso->lblCopia()->isVisible());
        QCOMPARE(Progresso->lblCopia()->text(),
                 QStringLiteral("Cópia de segurança do banco de dados: ") + Copia);
        QCOMPARE(Progresso->lblSituacaoAtual()->text(), QString());
        QCOMPARE(Progresso->ProgressBar()->value(), 100);
        QVERIFY(Progresso->btnAvancar->isEnabled());

        QTest::mouseClick(Progresso->btnAvancar, Qt::LeftButton);
        QVERIFY(TPassos::PassoObter<TfrmTermino>()->isVisible());
    }

    // A failing task's error is shown in a box and stays on the page; the bar stops at its step
    // and "Avançar" stays off, even when the failing task was the last one and the bar is full.
    // Which tasks fail, and that the rest do not run: tst_UAtualizacao.
    void ExecucaoFalhas_data()
    {
        QTest::addColumn<QString>("Manifesto");
        QTest::addColumn<int>("Barra");
        QTest::addColumn<QString>("Passo");
        QTest::newRow("sql com erro") << "um.sql\nerro.sql\ntres.sql" << 67 << "erro.sql";
        QTest::newRow("exe com codigo 3 no fim") << "um.sql\nfalha.exe" << 100 << "falha.exe";
    }

    void ExecucaoFalhas()
    {
        QFETCH(QString, Manifesto);
        QFETCH(int, Barra);
        QFETCH(QString, Passo);
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina, Pacote({{"manifesto.txt", Manifesto.toUtf8()},
                              {"um.sql", "CREATE TABLE um (id INT);\n"},
                              {"erro.sql", "CREATE TABLE dois (id INT;\n"},
                              {"tres.sql", "CREATE TABLE tres (id INT);\n"},
                              {"falha.exe", "#!/bin/sh\nexit 3\n"}}));
        QCOMPARE(Mensagens(), QStringList());

        TfrmProgressoAtualizacao *Progresso = Executar(Pagina);
        // Every row has a script: the reason, said once on the page under the step that failed,
        // names the copy made before the run; the only box offers that copy.
        QCOMPARE(Mensagens(), QStringList{OfertaDump});
        QVERIFY(TesteTexto(Progresso->lblFalha()).contains(TEstado::DumpNome()));
        QCOMPARE(Progresso->lblSituacaoGeral()->text(), Atualizando);
        QVERIFY(Progresso->lblFalha()->isVisible());
        QCOMPARE(Progresso->lblSituacaoAtual()->text(),
                 QStringLiteral("Executando a atualização ") + Passo);
        QCOMPARE(Progresso->ProgressBar()->value(), Barra);
        QVERIFY(!Progresso->btnAvancar->isEnabled());
    }

    // A second package replaces the first's list and runs from its own folder; the list runs
    // as the user edited it.
    void SegundoPacoteEditado()
    {
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina, Pacote({{"manifesto.txt", "x.sql\n"},
                              {"x.sql", "CREATE TABLE x_de_a (id INT);\n"},
                              {"y.sql", "CREATE TABLE y_de_a (id INT);\n"}}));
        const QString Primeiro = Pagina->Arquivo();
        QVERIFY(Pagina->btnAvancar->isEnabled());
        // While the second package opens, "Avançar" does nothing: the first list never runs
        // against the half-extracted second folder.
        const int Passo = TPassos::PassoAtual();
        const QString Segundo = Pacote({{"manifesto.txt", "#4.0.0#\n* x.sql\n"},
                                        {"x.sql", "CREATE TABLE x_de_b (id INT);\n"},
                                        {"y.sql", "CREATE TABLE y_de_b (id INT);\n"}});
        bool Ocupada = false;
        QTimer::singleShot(0, Pagina, [&] {
            Ocupada = Pagina->Ocupado();
            QTest::mouseClick(Pagina->btnAvancar, Qt::LeftButton);
        });
        Abrir(Pagina, Segundo);
        QCOMPARE(Mensagens(), QStringList());
        QVERIFY(Ocupada);
        QCOMPARE(TPassos::PassoAtual(), Passo);
        QVERIFY(Pagina->isVisible());
        QVERIFY(Pagina->Arquivo() != Primeiro);
        QCOMPARE(memTarefas(Pagina)->toPlainText(), QStringLiteral("x.sql"));

        QPlainTextEdit *Lista = memTarefas(Pagina);
        Lista->setFocus();
        QTest::keyClick(Lista, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(Lista, Qt::Key_Backspace);
        QTest::keyClick(Lista, Qt::Key_Backspace);
        QTest::keyClick(Lista, Qt::Key_Backspace);
        QTest::keyClicks(Lista, QStringLiteral("sql"));
        QTest::keyClick(Lista, Qt::Key_Return);
        QTest::keyClicks(Lista, QStringLiteral("y.sql"));
        QCOMPARE(Pagina->Tarefas(), QStringList({"x.sql", "y.sql"}));

        TfrmProgressoAtualizacao *Progresso = Executar(Pagina);
        QCOMPARE(Mensagens(), QStringList());
        QCOMPARE(Progresso->lblSituacaoGeral()->text(), Sucesso);
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("x_de_b"), fBD));
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("y_de_b"), fBD));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("x_de_a"), fBD));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("y_de_a"), fBD));
    }

    // "Cancelar" in the viewer of a ".config" task ends the program: no error and no success is
    // shown. That no task runs after a stop: tst_UAtualizacao.
    void CancelarNoVisor()
    {
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina, Pacote({{"manifesto.txt", "um.sql\najuste.config\ntres.sql\n"},
                              {"um.sql", "CREATE TABLE um (id INT);\n"},
                              {"ajuste.config", "a=b\n"},
                              {"tres.sql", "CREATE TABLE tres (id INT);\n"}}));
        QTimer Cancelar;
        QString Visor;
        connect(&Cancelar, &QTimer::timeout, [&] {
            if (QWidget *Modal = QApplication::activeModalWidget()) {
                Visor = Modal->windowTitle();
                Filho<QPushButton>(Modal, "btnCancelar")->click();
            }
        });
        Cancelar.start(20);
        QTest::mouseClick(Pagina->btnAvancar, Qt::LeftButton);
        auto *Progresso = TPassos::PassoObter<TfrmProgressoAtualizacao>();
        QTRY_VERIFY_WITH_TIMEOUT(TEstado::CancelamentoPedido(), 20000);
        QVERIFY(!Visor.isEmpty());
        QCOMPARE(Mensagens(), QStringList());
        QCOMPARE(Progresso->lblSituacaoGeral()->text(), Atualizando);
        QVERIFY(!Progresso->btnAvancar->isEnabled());
    }

    // A package made before signing asks first, in a warning box whose default is "Não": "Não"
    // leaves the page as it was, "Sim" opens it and the page says it is unsigned;
    // "ExigirAssinatura=Sim" refuses it without asking.
    void SemAssinatura_data()
    {
        QTest::addColumn<QByteArray>("Ini");
        QTest::addColumn<int>("Resposta");
        QTest::newRow("nao") << QByteArray() << int(IDNO);
        QTest::newRow("sim") << QByteArray() << int(IDYES);
        QTest::newRow("ExigirAssinatura=Sim") << QByteArray("ExigirAssinatura=Sim\n") << int(IDYES);
    }

    void SemAssinatura()
    {
        QFETCH(QByteArray, Ini);
        QFETCH(int, Resposta);
        IniGravar(Ini);
        TfrmTarefas *Pagina = TarefasMostrar();
        fRespostas->Responder(Resposta);
        Abrir(Pagina, PacoteSemAssinatura({{"manifesto.txt", "um.sql\n"},
                                           {"um.sql", "CREATE TABLE um (id INT);\n"}}));
        QCOMPARE(fRespostas->Mensagens.size(), 1);
        const TTesteRespostas::TMensagem &Caixa = fRespostas->Mensagens.constFirst();
        if (!Ini.isEmpty()) {
            QVERIFY2(Caixa.Texto.contains(QStringLiteral("(ExigirAssinatura=Sim)")),
                     qPrintable(Caixa.Texto));
            QCOMPARE(Caixa.Flags & 0xFFF, MB_OK | MB_ICONERROR);
        } else {
            QCOMPARE(Caixa.Texto, TAtualizacao::SemAssinaturaPergunta());
            QCOMPARE(Caixa.Flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        }
        const bool Aberto = Ini.isEmpty() && Resposta == IDYES;
        QCOMPARE(Pagina->btnAvancar->isEnabled(), Aberto);
        if (!Aberto) {
            QCOMPARE(memTarefas(Pagina)->toPlainText(), QString());
            QVERIFY(Pagina->Arquivo().isEmpty());
            QCOMPARE(lblAssinatura(Pagina)->text(), QString());
            return;
        }
        QCOMPARE(memTarefas(Pagina)->toPlainText(), QStringLiteral("um.sql"));
        QVERIFY(Pagina->Assinante().isEmpty());
        QCOMPARE(lblAssinatura(Pagina)->text(),
                 QStringLiteral("Pacote sem assinatura: aberto por sua confirmação"));
        Executar(Pagina);
        QCOMPARE(fRespostas->Mensagens.size(), 1);
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("um"), fBD));
    }

    // A line the user points outside the package after opening it: the run refuses it before
    // anything runs, the copy of the database included.
    void ListaEditadaParaFora()
    {
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina,
              Pacote({{"manifesto.txt", "um.sql\n"}, {"um.sql", "CREATE TABLE um (id INT);\n"}}));
        memTarefas(Pagina)->setPlainText(QStringLiteral("um.sql\n..\\..\\ferramenta.exe"));
        TfrmProgressoAtualizacao *Progresso = Executar(Pagina);
        QCOMPARE(Mensagens(), QStringList());
        QCOMPARE(TesteTexto(Progresso->lblFalha()),
                 QStringLiteral("A tarefa \"..\\..\\ferramenta.exe\" aponta para fora da pasta "
                                "do pacote e foi recusada"));
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("um"), fBD));
        QVERIFY(TEstado::DumpNome().isEmpty());
        QVERIFY(!Progresso->lblCopia()->isVisible());
        QCOMPARE(Progresso->ProgressBar()->value(), 0);
    }

    // A script that fails halfway leaves the database changed; the message names the copy made
    // before the run, and restoring that copy gives the database back as it was.
    void CopiaDeSeguranca()
    {
        fBanco->AdminExecutar(
            QStringLiteral("CREATE TABLE cliente (id INT PRIMARY KEY, nome VARCHAR(60), "
                           "saldo DECIMAL(10,2)) ENGINE=InnoDB; "
                           "INSERT INTO cliente VALUES (1, 'Mercado São Jorge', 1520.40), "
                           "(2, 'Padaria Pão Quente', 0); "
                           "CREATE TABLE pedido (id INT PRIMARY KEY, cliente_id INT, "
                           "FOREIGN KEY (cliente_id) REFERENCES cliente(id)) ENGINE=InnoDB; "
                           "INSERT INTO pedido VALUES (10, 1), (11, 2);"),
            fBD);
        const QMap<QString, QString> Antes = fBanco->Checksums(fBD);
        QCOMPARE(Antes.size(), 3);

        // The program's error handler, which offers the copy after the error.
        TAplicacao::ExcecaoTratadorDefinir(&TfrmInicio::ApplicationEventsException);
        const auto Tratador = qScopeGuard([] { TAplicacao::ExcecaoTratadorDefinir({}); });
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina,
              Pacote({{"manifesto.txt", "#4.0.0#\n* 1-altera.sql\n* 2-quebra.sql\n* 3-fim.sql\n"},
                      {"1-altera.sql", "INSERT INTO cliente VALUES (3, 'Novo', 5);\n"
                                       "UPDATE cliente SET saldo = saldo + 10;\n"
                                       "DELETE FROM pedido WHERE id = 11;\n"
                                       "ALTER TABLE cliente ADD COLUMN email VARCHAR(80);\n"
                                       "CREATE TABLE nova (id INT);\n"},
                      {"2-quebra.sql", "UPDATE cliente SET saldo = 0;\nALTER TABLE x ADD;\n"},
                      {"3-fim.sql", "DROP TABLE pedido;\n"}}));
        TfrmProgressoAtualizacao *Progresso = Executar(Pagina);

        const QString Copia = TEstado::DumpNome();
        QCOMPARE(QFileInfo(Copia).absolutePath(), TBDUtils::DumpPasta());
        QVERIFY2(QFileInfo(Copia).fileName().startsWith(QStringLiteral("backup_empresa_teste_")),
                 qPrintable(Copia));
        QCOMPARE(QFile::permissions(Copia) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(Mensagens(), QStringList{OfertaDump});
        const QString Falha = TesteTexto(Progresso->lblFalha());
        QVERIFY2(Falha.contains(QStringLiteral("ERROR 1064")), qPrintable(Falha));
        QVERIFY(Falha.endsWith(
            QStringLiteral("A cópia de segurança %1 guarda o banco de dados como estava antes da "
                           "atualização: restaure-a para voltar atrás.")
                .arg(Copia)));
        QCOMPARE(Progresso->lblCopia()->text(),
                 QStringLiteral("Cópia de segurança do banco de dados: ") + Copia);
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("nova"), fBD));
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("pedido"), fBD));
        QVERIFY(fBanco->Checksums(fBD) != Antes);

        fBanco->AdminExecutar(QStringLiteral("DROP DATABASE `%1`; CREATE DATABASE `%1`;").arg(fBD));
        TBDUtils(fBanco->Login(fBD)).ExecutarArquivo(Copia);
        QCOMPARE(fBanco->Checksums(fBD), Antes);
    }

    // An empty list: nothing runs, success is shown, the bar stays at 0 and "Avançar" is usable.
    void ListaVazia()
    {
        TfrmTarefas *Pagina = TarefasMostrar();
        Abrir(Pagina, Pacote({{"manifesto.txt", "#4.0.0#\n4.0.1 velho.sql\n"}}));
        QVERIFY(Pagina->Tarefas().isEmpty());
        TfrmProgressoAtualizacao *Progresso = Executar(Pagina);
        QCOMPARE(Mensagens(), QStringList());
        QCOMPARE(Progresso->ProgressBar()->value(), 0);
        QVERIFY(Progresso->btnAvancar->isEnabled());
    }
};

int main(int argc, char **argv)
{
    TAplicacao Aplicacao(argc, argv);
    tst_fTarefas Teste;
    return QTest::qExec(&Teste, argc, argv);
}

#include "tst_fTarefas.moc"
