/*
 * Supports the widget tests. TTesteRespostas installs hooks in TDialogos that record each dialog
 * and answer it from queues the test fills beforehand, and a timer clicks the Ok button of modal
 * windows. TTesteCasa points the home folder, and on Windows the profile and its desktop, at a
 * test folder, and puts them back when it is destroyed. The free functions send drag-and-drop
 * events, type into fields, click radio buttons, and read tables and labels. A TTesteRespostas
 * must exist before a page opens a dialog, and its destructor clears every hook.
 */
#include "UTesteShell.h"

#include "UAplicacao.h"
#include "UEstado.h"
#include "UMensagem.h"
#include "UPassos.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QWidget>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif

TTesteRespostas::TTesteRespostas()
{
    // Queued answers come first. After that, the low four bits hold the button set, so a Yes/No
    // box gets IDNO whatever icon bits it carries, and every other box gets IDOK.
    TDialogos::MensagemGanchoDefinir(
        [this](const QString &Texto, const QString &Titulo, int Flags) {
            Mensagens << TMensagem{Texto, Titulo, Flags};
            if (!fRespostas.isEmpty())
                return fRespostas.takeFirst();
            return (Flags & 0xF) == MB_YESNO ? int(IDNO) : int(IDOK);
        });
    // One lambda serves both the open and the save dialogs, so both draw from the same fArquivos
    // queue in the order they appear. The filter argument is ignored.
    auto Arquivo = [this](const QString &Titulo, const QString &, const QString &Inicial) {
        ArquivosPerguntados << Titulo;
        DialogosInicio << Inicial;
        return fArquivos.isEmpty() ? QString() : fArquivos.takeFirst();
    };
    TDialogos::ArquivoAbrirGanchoDefinir(Arquivo);
    TDialogos::TextoGanchoDefinir([this](const QString &Texto, const QString &) {
        TextosPerguntados << Texto;
        return fTextos.isEmpty() ? QString() : fTextos.takeFirst();
    });
    TDialogos::ArquivoSalvarGanchoDefinir(Arquivo);
    TDialogos::ArquivosAbrirGanchoDefinir([this](const QString &Titulo, const QString &Inicial) {
        ArquivosPerguntados << Titulo;
        DialogosInicio << Inicial;
        return fVarios.isEmpty() ? QStringList() : fVarios.takeFirst();
    });
    TDialogos::PastaAbrirGanchoDefinir([this](const QString &Titulo, const QString &Inicial) {
        ArquivosPerguntados << Titulo;
        DialogosInicio << Inicial;
        return fPastas.isEmpty() ? QString() : fPastas.takeFirst();
    });
    TDialogos::PastaExibirGanchoDefinir([this](const QString &Caminho) {
        PastasExibidas << Caminho;
        return GerenciadorAbre;
    });

    // The timer runs only between ModaisFechar(true) and ModaisFechar(false), and it fires only
    // while an event loop runs, such as a modal window's own loop.
    fModais.setInterval(30);
    QObject::connect(&fModais, &QTimer::timeout, [this] {
        QWidget *Modal = QApplication::activeModalWidget();
        if (!Modal)
            return;
        // Only modal windows with a child button named "btnOk" are closed; any other window stays
        // open.
        if (auto *Ok = Modal->findChild<QPushButton *>(QStringLiteral("btnOk"))) {
            ModaisFechados << Modal->windowTitle();
            Ok->click();
        }
    });
}

TTesteRespostas::~TTesteRespostas()
{
    // Every hook captured this, so each one is cleared before the object goes away; a later dialog
    // then does not call into a destroyed object.
    TDialogos::MensagemGanchoDefinir({});
    TDialogos::ArquivoAbrirGanchoDefinir({});
    TDialogos::ArquivoSalvarGanchoDefinir({});
    TDialogos::ArquivosAbrirGanchoDefinir({});
    TDialogos::PastaAbrirGanchoDefinir({});
    TDialogos::PastaExibirGanchoDefinir({});
    TDialogos::TextoGanchoDefinir({});
}

void TTesteRespostas::ModaisFechar(bool Fechar)
{
    if (Fechar)
        fModais.start();
    else
        fModais.stop();
}

namespace {

void AmbienteRepor(const char *Nome, const QByteArray &Valor)
{
    // A variable that was unset, or set but empty, comes back unset.
    if (Valor.isEmpty())
        qunsetenv(Nome);
    else
        qputenv(Nome, Valor);
}

#ifdef Q_OS_WIN
// Windows (and Wine) take the desktop from the profile's shell folders, not the environment.
const wchar_t PastasChave[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

QString DesktopPerfil()
{
    // Tamanho is in bytes. RRF_NOEXPAND keeps references such as %USERPROFILE% unexpanded, so the
    // value restored later is written back exactly as it was read.
    wchar_t Valor[MAX_PATH * 2] = {};
    DWORD Tamanho = sizeof(Valor);
    if (RegGetValueW(HKEY_CURRENT_USER, PastasChave, L"Desktop",
                     RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, Valor,
                     &Tamanho) != ERROR_SUCCESS)
        qFatal("não foi possível ler a pasta da área de trabalho");
    return QString::fromWCharArray(Valor);
}

void DesktopPerfilDefinir(const QString &Pasta)
{
    const std::wstring Nativo = QDir::toNativeSeparators(Pasta).toStdWString();
    // The size is in bytes and includes the terminating null.
    if (RegSetKeyValueW(HKEY_CURRENT_USER, PastasChave, L"Desktop", REG_EXPAND_SZ, Nativo.c_str(),
                        DWORD((Nativo.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        qFatal("não foi possível mudar a área de trabalho para %s", qPrintable(Pasta));
}
#endif

} // namespace

TTesteCasa::TTesteCasa(const QString &Pasta)
    : fHome(qgetenv("HOME")), fConfig(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("HOME", QFile::encodeName(Pasta));
    // Without it the desktop's name comes from the real account's user-dirs.dirs.
    qunsetenv("XDG_CONFIG_HOME");
#ifdef Q_OS_WIN
    // The old profile and desktop values are read before they are rewritten; the destructor
    // restores them from these copies.
    fPerfil = qgetenv("USERPROFILE");
    fDesktop = DesktopPerfil();
    qputenv("USERPROFILE", QFile::encodeName(QDir::toNativeSeparators(Pasta)));
    DesktopPerfilDefinir(Pasta + QStringLiteral("/Desktop"));
#endif
}

TTesteCasa::~TTesteCasa()
{
    AmbienteRepor("HOME", fHome);
    AmbienteRepor("XDG_CONFIG_HOME", fConfig);
#ifdef Q_OS_WIN
    AmbienteRepor("USERPROFILE", fPerfil);
    DesktopPerfilDefinir(fDesktop);
#endif
}

void TestePassosReiniciar(QWidget *Principal)
{
    // The state is reset before the main widget is set as the pages' owner.
    TEstado::Redefinir();
    TPassos::FormPrincipalDefinir(Principal);
}

bool TesteSoltar(QWidget *Pagina, const QList<QUrl> &Urls)
{
    QMimeData Dados;
    Dados.setUrls(Urls);
    // Any point inside the page works. As with a real drag, the drop is sent only when the enter
    // event was accepted.
    const QPoint Ponto(300, 200);
    QDragEnterEvent Entrada(Ponto, Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pagina, &Entrada);
    if (!Entrada.isAccepted())
        return false;
    QDropEvent Soltura(QPointF(Ponto), Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pagina, &Soltura);
    return Soltura.isAccepted();
}

bool TesteSoltar(QWidget *Pagina, const QStringList &CaminhosLocais)
{
    QList<QUrl> Urls;
    for (const QString &Caminho : CaminhosLocais)
        Urls << QUrl::fromLocalFile(Caminho);
    return TesteSoltar(Pagina, Urls);
}

void TesteIncluir(QWidget *Pagina, const char *Acao)
{
    TesteCampo<QAction>(Pagina, Acao)->trigger();
}

QLineEdit *TesteTeclar(QWidget *Pagina, const char *Nome, const QString &Texto)
{
    QWidget *Campo = Pagina->findChild<QWidget *>(QString::fromLatin1(Nome));
    // For an editable combo box, the typing goes to its line edit. A combo box that is not
    // editable has none, so it yields nullptr, as does a missing field or one of another type.
    if (auto *Combo = qobject_cast<QComboBox *>(Campo))
        Campo = Combo->lineEdit();
    auto *Edit = qobject_cast<QLineEdit *>(Campo);
    if (!Edit)
        return nullptr;
    // The field is cleared with key events, not setText, so the page sees it change as it would
    // under typing.
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    // keyClick takes ASCII only; other letters arrive as typed text.
    for (const QChar Letra : Texto) {
        if (Letra.unicode() < 128)
            QTest::keyClick(Edit, Letra.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(Letra),
                                Qt::NoModifier);
    }
    return Edit;
}

void TesteDigitar(QWidget *Pagina, const char *Nome, const QString &Texto, bool Enter)
{
    QLineEdit *Edit = TesteTeclar(Pagina, Nome, Texto);
    if (!Edit)
        qFatal("%s is not a text field", Nome);
    // On a mismatch, QCOMPARE records the failure and returns from this helper only; the caller
    // goes on.
    QCOMPARE(Edit->text(), Texto);
    if (Enter)
        QTest::keyClick(Edit, Qt::Key_Return);
}

void TestePreencher(QWidget *Pagina, const char *Nome, const QString &Texto)
{
    QWidget *Campo = Pagina->findChild<QWidget *>(QString::fromLatin1(Nome));
    // A missing field, or one of another type, is left alone without any error.
    if (auto *Combo = qobject_cast<QComboBox *>(Campo))
        Combo->setEditText(Texto);
    else if (auto *Edit = qobject_cast<QLineEdit *>(Campo))
        Edit->setText(Texto);
}

void TesteMarcar(QWidget *Radio)
{
    // x = 6 lands on the indicator; the vertical middle keeps the click inside it for any height.
    QTest::mouseClick(Radio, Qt::LeftButton, {}, QPoint(6, Radio->height() / 2));
}

QStringList TesteColuna(QWidget *Pagina, int Coluna)
{
    auto *Grade = TesteCampo<QTableWidget>(Pagina, "grdArquivos");
    QStringList Textos;
    for (int Linha = 0; Linha < Grade->rowCount(); ++Linha)
        Textos << Grade->item(Linha, Coluna)->text();
    return Textos;
}

QString TesteTexto(const QLabel *Rotulo)
{
    if (Rotulo->textFormat() != Qt::RichText)
        return Rotulo->text();
    QTextDocument Documento;
    Documento.setHtml(Rotulo->text());
    // Parsing the HTML drops the tags. Line breaks come out of toPlainText as U+2028, which is
    // turned into '\n'.
    return Documento.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}
