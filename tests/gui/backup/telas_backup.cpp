// Shows the four backup pages (and the transfer window) filled as a user would see them and
// captures the screen after each with ImageMagick's "import": for looking at the layout under
// Xvfb. Usage: DISPLAY=:NN telas_backup OUT_DIR
#include "UAplicacao.h"
#include "UBackup.h"
#include "UPassos.h"
#include "URelatoPagina.h"
#include "UTesteShell.h"
#include "UTexto.h"
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"
#include "fProgressoBackup.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>

namespace {
// Output folder for the captures, set once in main before any capture is taken.
QString gSaida;

void Capturar(const QString &Nome)
{
    // The pause lets pending paints and layouts run, so the shot shows the finished page.
    // QProcess::execute blocks until import exits, so each file is written before the screen
    // changes.
    QTest::qWait(600);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 gSaida + QLatin1Char('/') + Nome});
}

} // namespace

int main(int argc, char *argv[])
{
    TAplicacao App(argc, argv);
    // Without an argument, the captures land in the current directory.
    gSaida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Tahoma is registered only when its font files exist; missing files are skipped.
    for (const char *Arquivo :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(Arquivo)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(Arquivo));
    // Exceptions passed to the application's handler are dropped without being shown.
    TAplicacao::ExcecaoTratadorDefinir([](const QString &) {});
    QWidget Principal;
    // Every page is created as a child of this never-shown widget, which TPassos is given as the
    // main form; the pages live until main returns.
    TPassos::FormPrincipalDefinir(&Principal);

    auto *BD = new TfrmLoginBD(&Principal);
    BD->show();
    TestePreencher(BD, "edtEmpresa", QStringLiteral("Padaria Exemplo"));
    TestePreencher(BD, "edtBD", QStringLiteral("orva_comercial"));
    TestePreencher(BD, "edtUsuario", QStringLiteral("demo"));
    TestePreencher(BD, "edtSenha", QStringLiteral("demo123"));
    Capturar(QStringLiteral("1-login-bd.png"));
    // Each page is hidden after its capture, so the next page is alone on screen.
    BD->hide();

    auto *Backup = new TfrmLoginBackup(&Principal);
    Backup->show();
    TestePreencher(Backup, "edtUsuario", QStringLiteral("orvademo"));
    TestePreencher(Backup, "edtSenha", QStringLiteral("backup123"));
    Capturar(QStringLiteral("2-login-backup.png"));
    Backup->hide();

    auto *Extras = new TfrmArquivosBackup(&Principal);
    Extras->show();
    QMimeData Dados;
    Dados.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/home/usuario/Documentos/contrato assinado.pdf")),
         QUrl::fromLocalFile(QStringLiteral("/home/usuario/Documentos/Notas Fiscais")),
         QUrl::fromLocalFile(QStringLiteral("/home/usuario/Área de Trabalho/planilha de estoque "
                                            "março 2026 - versão final revisada.xlsx"))});
    // The enter event goes first, as in a real drag, then the drop follows with the same three
    // URLs at the same point.
    QDragEnterEvent Entrada(QPoint(200, 150), Qt::CopyAction, &Dados, Qt::LeftButton,
                            Qt::NoModifier);
    QCoreApplication::sendEvent(Extras, &Entrada);
    QDropEvent Soltura(QPointF(200, 150), Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Extras, &Soltura);
    Capturar(QStringLiteral("3-arquivos.png"));
    Extras->hide();

    // The run itself finds no login pages here; the texts are set as the run would.
    auto *Run = new TfrmProgressoBackup(&Principal);
    Run->show();
    QTest::qWait(200);
    Run->Passo(QStringLiteral("Criando o backup"));
    Run->Passo(QStringLiteral("Preparando para o upload"));
    Run->SituacaoAtualMostrar(QStringLiteral("Compactando o backup — 42%"));
    Capturar(QStringLiteral("4-progresso.png"));
    Run->Passo(QStringLiteral("Fazendo login na nuvem"));
    Run->Passo(QStringLiteral("Enviando o backup para a nuvem"));
    {
        // The block ends the transfer window's life before the final page is captured.
        TJanelaTransferencia Envio(TBackup::EnvioTitulo(),
                                   QStringLiteral("backup_padaria_exemplo_2026-12-13_21-00-00.7z"));
        // Here MB is 1024 × 1024, unlike the decimal unit the texts use. 312 of them are
        // 327,155,712 bytes, which show as 327,2 MB, and over 7.61 s they give about 43,0 MB/s.
        const qint64 MB = 1024 * 1024;
        Envio.Andamento(312 * MB, 1024 * MB);
        Envio.Janela()->SituacaoAtualMostrar(TTexto::Transferencia(312 * MB, 1024 * MB, 7610));
        // The window is offset from the run page so both show in one capture.
        Envio.Janela()->move(Run->pos() + QPoint(40, 40));
        Capturar(QStringLiteral("5-envio.png"));
    }
    Run->Finalizar(QStringLiteral("O backup foi enviado com sucesso"));
    Capturar(QStringLiteral("6-sucesso.png"));
    // main returns without entering an event loop; the qWait in each capture has already processed
    // the pending events.
    return 0;
}
