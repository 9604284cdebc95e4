// Walks every task of the wizard against the demo sandbox (scripts/sandbox.sh) as a customer
// would, the failures a customer meets included, and captures the screen at each page and box
// into OUT/NN-tarefa-pagina.png. Run by scripts/telas under Xvfb:
//   telas OUT INI SANDBOX     (the database's and the server's passwords on stdin, one a line)
#include "UAparencia.h"
#include "UAplicacao.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UMensagem.h"
#include "UPasseio.h"
#include "UPassos.h"
#include "UProxyTeste.h"
#include "UTarefas.h"
#include "UTesteShell.h"
#include "fArquivosBackup.h"
#include "fArquivosDownload.h"
#include "fArquivosUpload.h"
#include "fBackupsRestauro.h"
#include "fDestinoRestauro.h"
#include "fInicio.h"
#include "fLoginBD.h"
#include "fLoginBDRestauro.h"
#include "fLoginBackup.h"
#include "fOpcoes.h"
#include "fProgressoAtualizacao.h"
#include "fProgressoBackup.h"
#include "fProgressoDownload.h"
#include "fProgressoRestauro.h"
#include "fTarefas.h"
#include "fTermino.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

using namespace TPasseio;

namespace {

// Set by main: the two passwords from stdin, the sandbox folder and the absolute output folder.
QString gSenhaBD, gSenhaSSH, gSandbox, gSaida;
// The start window, set in main before any task runs; each task's choice page is made as its
// child.
TfrmInicio *gInicio = nullptr;

// A new task from the choice page, as after starting the program.
void TarefaEscolher(const QString &Tarefa, const char *Radio)
{
    // Set first, so the "tarefas" picture already carries the new task's name.
    TarefaDefinir(Tarefa);
    // Hides every top-level window, so the previous task's windows are no longer visible when
    // Capturar waits for windows and takes the next picture.
    for (QWidget *Janela : QApplication::topLevelWidgets())
        Janela->hide();
    TestePassosReiniciar(gInicio);
    auto *Opcoes = new TfrmOpcoes(gInicio);
    Opcoes->show();
    auto *Botao = Opcoes->findChild<QRadioButton *>(QString::fromLatin1(Radio));
    // A radio that is missing or hidden on the choice page ends the walk.
    if (!Botao || !Botao->isVisible())
        Falhar(QStringLiteral("a tarefa %1 não é oferecida").arg(QString::fromLatin1(Radio)));
    TesteMarcar(Botao);
    Capturar(QStringLiteral("tarefas"));
    Clicar(Opcoes, "Avancar");
}

// The page's red failure line, once shown and every box it brought answered.
void FalhaEsperar(TfrmPasso *Pagina, int Segundos = 60)
{
    // Falha may be null. The condition tests it, so a page without "lblFalha" ends in a timeout
    // through Falhar instead of a crash.
    auto *Falha = Pagina->findChild<QLabel *>(QStringLiteral("lblFalha"));
    Esperar(
        [Pagina, Falha] {
            // Also requires the page to be idle and no modal widget open, so any box the failure
            // brought has been answered by the box timer before the caller captures.
            return !Pagina->Ocupado() && Falha && Falha->isVisible() && !Falha->text().isEmpty() &&
                   !QApplication::activeModalWidget();
        },
        Segundos, QStringLiteral("a falha na página"));
}

// The run page at its end, good or not, every box answered.
void FimEsperar(TfrmProgresso *Run, int Segundos = 120)
{
    Esperar(
        [Run] {
            // Either a finished run (Avancar enabled) or a failed one (failure line shown) counts
            // as the end.
            return (Run->btnAvancar->isEnabled() || Run->lblFalha()->isVisible()) &&
                   !QApplication::activeModalWidget();
        },
        Segundos, QStringLiteral("o fim da execução"));
}

// A file of Megas MB that does not compress, so packing and sending take long enough to be seen.
QString Aleatorio(const QString &Nome, int Megas)
{
    // For Megas 2 this is 2,097,152 bytes, filled as 524,288 random 32-bit words. Random bytes do
    // not compress, so packing keeps the file's full size.
    QByteArray Dados(Megas * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(Dados.data()),
                                          Dados.size() / 4);
    const QString Arquivo = gSaida + QLatin1Char('/') + Nome;
    QFile Saida(Arquivo);
    // A failed open or a short write ends the walk.
    if (!Saida.open(QIODevice::WriteOnly) || Saida.write(Dados) != Dados.size())
        Falhar(QStringLiteral("sem como gravar %1").arg(Arquivo));
    return Arquivo;
}

// A wrong password typed on the login page: the failure it shows, captured as Nome.
// Types what the settings know of a login (company, database, user), as a customer would.
void LoginPreencher(TfrmPasso *Login)
{
    // The server login reads its user from "ServidorBackupUsuario"; any other login page uses
    // "BDUsuario".
    const bool Servidor = dynamic_cast<TfrmLoginBackup *>(Login);
    const std::pair<const char *, const char *> Campos[] = {
        {"edtEmpresa", "Empresa"},
        {"edtBD", "BancoDados"},
        {"edtUsuario", Servidor ? "ServidorBackupUsuario" : "BDUsuario"}};
    // Only fields the page actually has are typed, so one list serves every login page.
    for (const auto &[Campo, Chave] : Campos)
        if (Login->findChild<QWidget *>(QString::fromLatin1(Campo)))
            Digitar(Login, Campo, TConfiguracao::Ler(QString::fromLatin1(Chave)));
}

void SenhaErrada(TfrmPasso *Login, const QString &Nome)
{
    // After the wrong password the failure line is awaited and captured. The caller then types the
    // right password into the same page.
    LoginPreencher(Login);
    Digitar(Login, "edtSenha", QStringLiteral("senha-errada"));
    Clicar(Login, "Avancar");
    FalhaEsperar(Login);
    Capturar(Nome);
}

void TerminoMostrar()
{
    Pagina<TfrmTermino>();
    Capturar(QStringLiteral("termino"));
}

// The run page's end captured as Nome, then the final page.
void Concluir(TfrmProgresso *Run, const QString &Nome = QStringLiteral("concluido"))
{
    // Order matters: the end must be reached before its picture, and Avancar must be clicked
    // before the final page can appear.
    FimEsperar(Run);
    Capturar(Nome);
    Clicar(Run, "Avancar");
    TerminoMostrar();
}

void LoginServidor(const QString &Senha)
{
    auto *Login = Pagina<TfrmLoginBackup>();
    LoginPreencher(Login);
    Digitar(Login, "edtSenha", Senha);
    // Captured before the click, so the picture shows the filled page.
    Capturar(QStringLiteral("login-servidor"));
    Clicar(Login, "Avancar");
}

void Backup()
{
    TarefaEscolher(QStringLiteral("backup"), "radBackup");
    auto *LoginBD = Pagina<TfrmLoginBD>();
    SenhaErrada(LoginBD, QStringLiteral("login-bd-senha-errada"));
    Digitar(LoginBD, "edtSenha", gSenhaBD);
    Capturar(QStringLiteral("login-bd"));
    Clicar(LoginBD, "Avancar");

    // The send goes through a slow proxy that is stalled, then cut.
    auto *Login = Pagina<TfrmLoginBackup>();
    // The real server port from the settings. The page is first pointed at the proxy's port, then
    // set back to this one after the retry.
    const int Porta = TConfiguracao::Ler(QStringLiteral("ServidorBackupPorta")).toInt();
    TProxyTeste::TOpcoes Opcoes;
    Opcoes.Taxa = 256 * 1024; // a send of several seconds
    // Lives until Backup returns; the timer lambda below uses it by reference.
    TProxyTeste Proxy(Porta, Opcoes);
    SenhaErrada(Login, QStringLiteral("login-servidor-senha-errada"));
    Digitar(Login, "edtPorta", QString::number(Proxy.Porta()));
    LoginServidor(gSenhaSSH);

    auto *Extras = Pagina<TfrmArquivosBackup>();
    // Drops the generated 2 MB file onto the extra files page.
    if (!TesteSoltar(Extras, QStringList{Aleatorio(QStringLiteral("planilha de estoque.xlsx"), 2)}))
        Falhar(QStringLiteral("a página não aceitou o arquivo"));
    Capturar(QStringLiteral("arquivos"));
    // Watched from inside the run: the send under way, then stalled a second and a half in,
    // seen again after six seconds without a byte, then cut.
    int Fase = 0;
    QElapsedTimer Relogio;
    QTimer Vigia;
    Vigia.setInterval(20);
    QObject::connect(&Vigia, &QTimer::timeout, [&] {
        // Does nothing until the run page exists and is visible.
        auto *Run = Visivel<TfrmProgressoBackup>();
        if (!Run)
            return;
        if (Fase == 0 && Run->lblSituacaoAtual()->text().startsWith(QStringLiteral("Envi"))) {
            Relogio.start();
            Fase = 1;
        } else if (Fase == 1 && Relogio.elapsed() > 1000) {
            Fase = 2;
            Capturar(QStringLiteral("enviando"));
        } else if (Fase == 2 && Relogio.elapsed() > 1500) {
            Proxy.Parar();
            Relogio.start();
            Fase = 3;
        } else if (Fase == 3 && Relogio.elapsed() > 6000) {
            Fase = 4;
            Capturar(QStringLiteral("envio-parado"));
            Proxy.Cortar();
            Vigia.stop();
        }
    });
    Vigia.start();
    Clicar(Extras, "Avancar");
    auto *Run = Pagina<TfrmProgressoBackup>();
    // All four phases get 180 s in total.
    Esperar([&Fase] { return Fase == 4; }, 180, QStringLiteral("o envio parado e cortado"));
    // After the cut, the run page gets up to 120 s to show its failure line.
    FalhaEsperar(Run, 120);
    Capturar(QStringLiteral("envio-cortado"));

    // The retry goes back to the server login, where the real port is typed back in, so the second
    // attempt skips the proxy.
    Clicar(Run, "btnTentarNovamente");
    Login = Pagina<TfrmLoginBackup>();
    Capturar(QStringLiteral("tentar-novamente"));
    Digitar(Login, "edtPorta", QString::number(Porta));
    Clicar(Login, "Avancar");
    Clicar(Pagina<TfrmArquivosBackup>(), "Avancar");
    Run = Pagina<TfrmProgressoBackup>();
    // Needed because FimEsperar accepts a visible failure line as an end; the old line would
    // otherwise end the wait at once.
    Esperar([Run] { return !Run->lblFalha()->isVisible(); }, 30,
            QStringLiteral("a página limpa da falha anterior"));
    Concluir(Run);
}

void Atualizacao()
{
    TarefaEscolher(QStringLiteral("atualizacao"), "radAtualizacao");
    auto *LoginBD = Pagina<TfrmLoginBD>();
    LoginPreencher(LoginBD);
    Digitar(LoginBD, "edtSenha", gSenhaBD);
    Capturar(QStringLiteral("login-bd"));
    Clicar(LoginBD, "Avancar");
    auto *Tarefas = Pagina<TfrmTarefas>();
    Capturar(QStringLiteral("pacote"));
    const QString Pacote = gSandbox + QStringLiteral("/atualizacao-sem-assinatura.7z");
    // Every open-file dialog now returns the unsigned package, whatever caption, folder or filter
    // it is given.
    TDialogos::ArquivoAbrirGanchoDefinir(
        [Pacote](const QString &, const QString &, const QString &) { return Pacote; });
    // Queued before the click, so the box timer already has its name and the Yes answer when the
    // box appears.
    CaixaEsperar(QStringLiteral("sem-assinatura"), IDYES);
    Clicar(Tarefas, "btnAbrir");
    CaixasEsperar();
    // The Avancar button being enabled is taken as the package having been opened.
    Esperar([Tarefas] { return Tarefas->btnAvancar->isEnabled(); }, 60,
            QStringLiteral("o pacote aberto"));
    Capturar(QStringLiteral("pacote-sem-assinatura"));
    Clicar(Tarefas, "Avancar");
    auto *Run = Pagina<TfrmProgressoAtualizacao>();
    Concluir(Run);
}

// Checks the file rows named Nomes; how many it checked.
int Marcar(QTreeWidget *Arvore, const QStringList &Nomes)
{
    // Visits only second-level rows (the children of top-level items). A row is checked when its
    // column 0 text matches a name exactly and it is checkable. A null tree gives 0.
    int Marcados = 0;
    for (int C = 0; Arvore && C < Arvore->topLevelItemCount(); ++C)
        for (int F = 0; F < Arvore->topLevelItem(C)->childCount(); ++F) {
            QTreeWidgetItem *Linha = Arvore->topLevelItem(C)->child(F);
            if (Nomes.contains(Linha->text(0)) && (Linha->flags() & Qt::ItemIsUserCheckable)) {
                Linha->setCheckState(0, Qt::Checked);
                ++Marcados;
            }
        }
    return Marcados;
}

void Download()
{
    TarefaEscolher(QStringLiteral("download"), "radArquivosDownload");
    LoginServidor(gSenhaSSH);
    auto *Navegador = Pagina<TfrmArquivosDownload>();
    auto *Situacao = Navegador->findChild<QWidget *>(QStringLiteral("panSituacao"));
    // Hiding "panSituacao" is taken as the list having loaded. A missing panel ends in a timeout
    // through Falhar.
    Esperar([Situacao] { return Situacao && Situacao->isHidden(); }, 60,
            QStringLiteral("a lista do servidor"));
    Capturar(QStringLiteral("navegador"));
    auto *Arvore = Navegador->findChild<QTreeWidget *>(QStringLiteral("grdArquivos"));
    // The walk goes on if at least one of the two names was checked.
    if (Marcar(Arvore, {QStringLiteral("LEIAME.txt"), QStringLiteral("sistema.7z")}) == 0)
        Falhar(QStringLiteral("nenhum arquivo a baixar na lista"));
    const QString Destino = gSaida + QStringLiteral("/baixados");
    QDir().mkpath(Destino);
    // Every save dialog answers with "Download" inside the created folder. The hook is set before
    // btnAbrir is clicked.
    TDialogos::ArquivoSalvarGanchoDefinir(
        [Destino](const QString &, const QString &, const QString &) {
            return Destino + QStringLiteral("/Download");
        });
    Clicar(Navegador, "btnAbrir");
    Capturar(QStringLiteral("navegador-marcado"));
    Clicar(Navegador, "Avancar");
    auto *Run = Pagina<TfrmProgressoDownload>();
    Concluir(Run);
}

void Upload()
{
    TarefaEscolher(QStringLiteral("upload"), "radUpload");
    LoginServidor(gSenhaSSH);
    auto *Envio = Pagina<TfrmArquivosUpload>();
    Capturar(QStringLiteral("lista-vazia"));
    const QString Arquivo = Aleatorio(QStringLiteral("log do sistema.txt"), 4);
    // Drops the 4 MB file together with the sandbox "extras" folder.
    if (!TesteSoltar(Envio, QStringList{Arquivo, gSandbox + QStringLiteral("/extras")}))
        Falhar(QStringLiteral("a página não aceitou os arquivos"));
    Digitar(Envio, "edtBase", QStringLiteral("dados"));
    Capturar(QStringLiteral("lista"));
    // The page while it packs and sends: captured from inside the click.
    auto *Situacao = Envio->findChild<QLabel *>(QStringLiteral("lblSituacao"));
    // Makes the capture happen only once, on the first non-empty status text seen while the send
    // runs inside the click.
    bool Capturado = false;
    QTimer Vigia;
    Vigia.setInterval(20);
    QObject::connect(&Vigia, &QTimer::timeout, [&] {
        if (!Capturado && Situacao && !Situacao->text().isEmpty()) {
            Capturado = true;
            Capturar(QStringLiteral("enviando"));
        }
    });
    Vigia.start();
    Clicar(Envio, "btnEnviar");
    // Up to 120 s for the status to mention "sucesso".
    Esperar([Situacao] { return Situacao->text().contains(QStringLiteral("sucesso")); }, 120,
            QStringLiteral("o envio"));
    // Stopped before the "enviado" picture, so the timer cannot fire during it.
    Vigia.stop();
    Capturar(QStringLiteral("enviado"));
    Clicar(Envio, "Avancar");
    TerminoMostrar();
}

void Restauracao()
{
    TarefaEscolher(QStringLiteral("restauracao"), "radRestauracao");
    LoginServidor(gSenhaSSH);
    auto *Lista = Pagina<TfrmBackupsRestauro>();
    auto *Grade = Lista->findChild<QTableWidget *>(QStringLiteral("grdBackups"));
    // Waits for at least one backup row.
    Esperar([Grade] { return Grade && Grade->rowCount() > 0; }, 60,
            QStringLiteral("a lista de backups"));
    Capturar(QStringLiteral("lista"));
    Clicar(Lista, "Avancar");
    // Nothing is queued here, so this only waits until any box being answered is done.
    CaixasEsperar();
    auto *LoginBD = Pagina<TfrmLoginBDRestauro>();
    SenhaErrada(LoginBD, QStringLiteral("login-bd-senha-errada"));
    Digitar(LoginBD, "edtSenha", gSenhaBD);
    Clicar(LoginBD, "Avancar");
    auto *Destino = Pagina<TfrmDestinoRestauro>();
    Capturar(QStringLiteral("destino"));
    // Over the original: the second confirmation, answered by its default ("Não").
    TesteMarcar(Destino->findChild<QRadioButton *>(QStringLiteral("radOriginal")));
    Digitar(Destino, "edtOriginal", TConfiguracao::Ler(QStringLiteral("BancoDados")));
    CaixaEsperar(QStringLiteral("substituir"));
    Clicar(Destino, "Avancar");
    CaixasEsperar();
    // After refusing the replacement, a new database is chosen and the restore goes on.
    TesteMarcar(Destino->findChild<QRadioButton *>(QStringLiteral("radNovo")));
    Clicar(Destino, "Avancar");
    auto *Run = Pagina<TfrmProgressoRestauro>();
    // The restore's end page is captured as "relatorio".
    Concluir(Run, QStringLiteral("relatorio"));
}

} // namespace

int main(int argc, char *argv[])
{
    // Made before anything else, since the settings and every widget below need the application
    // object.
    TAplicacao App(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orva Sistemas"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaSuporte"));
    // Any argument count other than three gives the usage line and exit code 2.
    if (argc != 4) {
        std::fprintf(stderr, "uso: telas SAIDA INI SANDBOX (as senhas na entrada padrão)\n");
        return 2;
    }
    // Made absolute, so the generated files and the printed relative paths do not depend on the
    // working directory.
    gSaida = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    TConfiguracao::ArquivoDefinir(QString::fromLocal8Bit(argv[2]));
    gSandbox = QString::fromLocal8Bit(argv[3]);
    QTextStream Entrada(stdin);
    // The first two stdin lines; missing lines leave the passwords empty.
    gSenhaBD = Entrada.readLine();
    gSenhaSSH = Entrada.readLine();

    AparenciaDefinir();
    TarefasRegistrar();
    // Nothing leaves the walk: the dump a failure offers is not opened in a file manager.
    TDialogos::PastaExibirGanchoDefinir([](const QString &) { return true; });

    // Starts the box timer before any window appears.
    SaidaDefinir(gSaida);
    TarefaDefinir(QStringLiteral("inicio"));
    // On the stack, so it outlives every task below; gInicio points at it.
    TfrmInicio Inicio;
    gInicio = &Inicio;
    Inicio.show();
    Capturar(QStringLiteral("boas-vindas"));
    // Fixed order, each task starting again from the choice page. Any failure exits with 1, so
    // reaching return 0 means every task went through.
    Backup();
    Atualizacao();
    Download();
    Upload();
    Restauracao();
    return 0;
}
