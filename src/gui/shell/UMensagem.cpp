/*
 * Provides the program's message box and its file, folder and text dialogs on Qt, each with a
 * seam: when a hook is stored in the shared state, the call goes to it and no dialog appears.
 * Message boxes take Windows-style flags, buttons in the low four bits and icon in the next four,
 * and return Windows-style answer codes. Starting folders go through PastaExistente, so a dialog
 * opens on an existing folder or the default one. TextoEspacado gives boxes and labels a minimum
 * line height so an accent on the first line is not clipped.
 */
#include "UMensagem.h"

#include "UAplicacao.h"
#include "UEstado.h"
#include "UJanelasEstado.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace {

QMessageBox::Icon IconeDoEstilo(int Flags)
{
    // Only the icon bits count; any value not listed shows no icon.
    switch (Flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Pasta, or the nearest folder above it that exists; the default folder when none does (a
// destination not made yet, an empty text).
QString PastaExistente(const QString &Pasta)
{
    if (Pasta.isEmpty())
        return TDialogos::PastaPadrao();
    QString Atual = QDir::cleanPath(QDir::fromNativeSeparators(Pasta));
    // Example: for "C:\Dados\novo\sub" where only C:/Dados exists, the loop walks up through
    // C:/Dados/novo to C:/Dados. A root's path is itself, which ends the walk when nothing exists.
    while (!QFileInfo(Atual).isDir()) {
        const QString Acima = QFileInfo(Atual).path();
        if (Acima == Atual)
            return TDialogos::PastaPadrao();
        Atual = Acima;
    }
    return Atual;
}
} // namespace

// Pixels is the font's pixel size; each line gets 1.25 times it, rounded: 12 px gives 15 px, and 0
// or less is taken as 1, giving 1 px.
QString TextoEspacado(const QString &Texto, int Pixels)
{
    // Escaping comes before the <br> swap, so a "<" or "&" in the message shows as typed and only
    // the inserted breaks are markup.
    QString Html = Texto.toHtmlEscaped();
    Html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // A minimum line height grows each line upwards, so the accent of a capital on the first
    // line stays inside it (a proportional one adds the room below and the accent is cut).
    return QStringLiteral("<p style=\"line-height:%1px; -qt-line-height-type:minimum; "
                          "margin:0\">")
               .arg(qRound(qMax(1, Pixels) * 1.25)) +
           Html + QStringLiteral("</p>");
}

void RotuloTextoDefinir(QLabel *Rotulo, const QString &Texto)
{
    // Polishing first lets QFontInfo see the style sheet's font size.
    Rotulo->ensurePolished();
    Rotulo->setTextFormat(Qt::RichText);
    // An empty text clears the label instead of leaving an empty spaced paragraph.
    Rotulo->setText(Texto.isEmpty() ? QString()
                                    : TextoEspacado(Texto, QFontInfo(Rotulo->font()).pixelSize()));
}

int MensagemMostrar(const QString &Texto, const QString &Titulo, int Flags)
{
    // With a hook set, its return value is the answer and no box is shown.
    if (TJanelasEstado::Instancia().Mensagem)
        return TJanelasEstado::Instancia().Mensagem(Texto, Titulo, Flags);

    QMessageBox Caixa(IconeDoEstilo(Flags), Titulo, QString(), QMessageBox::NoButton,
                      QApplication::activeWindow());
    Caixa.ensurePolished();
    // The text is set only after polishing, so the line height comes from the box's styled font.
    Caixa.setText(TextoEspacado(Texto, QFontInfo(Caixa.font()).pixelSize()));
    Caixa.setTextFormat(Qt::RichText);
    Caixa.setWindowModality(Qt::ApplicationModal);
    Caixa.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Support asks for the exact text: it can be selected and copied.
    Caixa.setTextInteractionFlags(Qt::TextSelectableByMouse);
    struct TBotao
    {
        QString Texto;
        QMessageBox::ButtonRole Papel;
        int Resposta;
    };
    QList<TBotao> Botoes;
    // The low four bits pick the buttons; any layout not listed gets a single OK.
    switch (Flags & 0xF) {
    case MB_OKCANCEL:
        Botoes = {{QStringLiteral("OK"), QMessageBox::AcceptRole, IDOK},
                  {QStringLiteral("Cancelar"), QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_YESNOCANCEL:
        Botoes = {{QStringLiteral("&Sim"), QMessageBox::YesRole, IDYES},
                  {QStringLiteral("&Não"), QMessageBox::NoRole, IDNO},
                  {QStringLiteral("Cancelar"), QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_YESNO:
        Botoes = {{QStringLiteral("&Sim"), QMessageBox::YesRole, IDYES},
                  {QStringLiteral("&Não"), QMessageBox::NoRole, IDNO}};
        break;
    default:
        Botoes = {{QStringLiteral("OK"), QMessageBox::AcceptRole, IDOK}};
        break;
    }
    QList<QAbstractButton *> Criados;
    for (const TBotao &B : Botoes)
        Criados << Caixa.addButton(B.Texto, B.Papel);
    // The style picks the default button as on Windows; the first unless it says otherwise.
    const int Padrao = (Flags & MB_DEFBUTTON2) && Criados.size() > 1 ? 1 : 0;
    Caixa.setDefaultButton(qobject_cast<QPushButton *>(Criados.at(Padrao)));
    Caixa.exec();
    // Indice is -1 when none of the created buttons was the one clicked.
    const int Indice = Criados.indexOf(Caixa.clickedButton());
    if (Indice >= 0)
        return Botoes.at(Indice).Resposta;
    // Closed from the title bar: the answer a Windows box gives for its escape button.
    return (Flags & 0xF) == MB_YESNO ? IDNO : ((Flags & 0xF) == MB_OK ? IDOK : IDCANCEL);
}

namespace TDialogos {

// Each setter replaces its hook; storing an empty function turns the seam off, since every caller
// tests the hook before using it.
void MensagemGanchoDefinir(TMensagemGancho Gancho)
{
    TJanelasEstado::Instancia().Mensagem = std::move(Gancho);
}
void ArquivoAbrirGanchoDefinir(TArquivoGancho Gancho)
{
    TJanelasEstado::Instancia().Abrir = std::move(Gancho);
}
void ArquivoSalvarGanchoDefinir(TArquivoGancho Gancho)
{
    TJanelasEstado::Instancia().Salvar = std::move(Gancho);
}
void ArquivosAbrirGanchoDefinir(TArquivosGancho Gancho)
{
    TJanelasEstado::Instancia().Arquivos = std::move(Gancho);
}
void PastaAbrirGanchoDefinir(TPastaEscolhaGancho Gancho)
{
    TJanelasEstado::Instancia().PastaEscolha = std::move(Gancho);
}
void PastaExibirGanchoDefinir(TPastaGancho Gancho)
{
    TJanelasEstado::Instancia().Pasta = std::move(Gancho);
}
void TextoGanchoDefinir(TTextoGancho Gancho)
{
    TJanelasEstado::Instancia().Texto = std::move(Gancho);
}

QString PastaPadrao()
{
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop is used only when its path is known and is a folder; otherwise the home folder.
    return !Desktop.isEmpty() && QFileInfo(Desktop).isDir() ? Desktop : QDir::homePath();
}

QString ArquivoAbrir(QWidget *Pai, const QString &Titulo, const QString &Filtro,
                     const QString &ExtensaoPadrao)
{
    // An empty text makes the start the default folder; ExtensaoPadrao goes only to the real
    // dialog, not to the hook.
    const QString Inicial = PastaExistente(QString());
    if (TJanelasEstado::Instancia().Abrir)
        return TJanelasEstado::Instancia().Abrir(Titulo, Filtro, Inicial);
    QFileDialog Dialogo(Pai, Titulo, Inicial, Filtro);
    Dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    Dialogo.setFileMode(QFileDialog::ExistingFile);
    Dialogo.setDefaultSuffix(ExtensaoPadrao);
    // A cancelled dialog or no selection gives an empty string.
    if (Dialogo.exec() != QDialog::Accepted || Dialogo.selectedFiles().isEmpty())
        return QString();
    return Dialogo.selectedFiles().constFirst();
}

QString ArquivoSalvar(QWidget *Pai, const QString &Titulo, const QString &Pasta,
                      const QString &NomeInicial)
{
    // The starting point joins the existing folder and the suggested name; the hook gets an empty
    // filter.
    const QString Inicial = QDir(PastaExistente(Pasta)).filePath(NomeInicial);
    if (TJanelasEstado::Instancia().Salvar)
        return TJanelasEstado::Instancia().Salvar(Titulo, QString(), Inicial);
    QFileDialog Dialogo(Pai, Titulo);
    Dialogo.setAcceptMode(QFileDialog::AcceptSave);
    Dialogo.selectFile(Inicial);
    if (Dialogo.exec() != QDialog::Accepted || Dialogo.selectedFiles().isEmpty())
        return QString();
    return Dialogo.selectedFiles().constFirst();
}

QStringList ArquivosAbrir(QWidget *Pai, const QString &Titulo, const QString &Pasta)
{
    const QString Inicial = PastaExistente(Pasta);
    if (TJanelasEstado::Instancia().Arquivos)
        return TJanelasEstado::Instancia().Arquivos(Titulo, Inicial);
    QFileDialog Dialogo(Pai, Titulo, Inicial);
    Dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    Dialogo.setFileMode(QFileDialog::ExistingFiles);
    // Cancelling gives an empty list.
    if (Dialogo.exec() != QDialog::Accepted)
        return QStringList();
    return Dialogo.selectedFiles();
}

QString PastaAbrir(QWidget *Pai, const QString &Titulo, const QString &Pasta)
{
    const QString Inicial = PastaExistente(Pasta);
    if (TJanelasEstado::Instancia().PastaEscolha)
        return TJanelasEstado::Instancia().PastaEscolha(Titulo, Inicial);
    QFileDialog Dialogo(Pai, Titulo, Inicial);
    Dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    Dialogo.setFileMode(QFileDialog::Directory);
    Dialogo.setOption(QFileDialog::ShowDirsOnly);
    if (Dialogo.exec() != QDialog::Accepted || Dialogo.selectedFiles().isEmpty())
        return QString();
    return Dialogo.selectedFiles().constFirst();
}

QString TextoPedir(QWidget *Pai, const QString &Titulo, const QString &Texto)
{
    // The hook takes the question first and the title second, the reverse of this function's
    // parameters.
    if (TJanelasEstado::Instancia().Texto)
        return TJanelasEstado::Instancia().Texto(Texto, Titulo);
    QInputDialog Dialogo(Pai);
    Dialogo.setWindowTitle(Titulo);
    Dialogo.setLabelText(Texto);
    Dialogo.setTextEchoMode(QLineEdit::Normal);
    Dialogo.setOkButtonText(QStringLiteral("OK"));
    Dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
    // A question of a few sentences wraps at a page's width instead of one line wider than
    // the screen.
    for (QLabel *Rotulo : Dialogo.findChildren<QLabel *>())
        Rotulo->setWordWrap(true);
    // The fixed width is what the wrapped labels above break against.
    Dialogo.setFixedWidth(480);
    // An accepted empty line also returns an empty string, so to callers it reads the same as a
    // cancel.
    return Dialogo.exec() == QDialog::Accepted ? Dialogo.textValue() : QString();
}

bool PastaExibir(const QString &Arquivo)
{
    if (TJanelasEstado::Instancia().Pasta)
        return TJanelasEstado::Instancia().Pasta(Arquivo);
#ifdef Q_OS_WIN
    QProcess Explorer;
    Explorer.setProgram(QStringLiteral("explorer.exe"));
    // Native arguments pass the /select text as written; the quotes keep a path with spaces as one
    // argument.
    Explorer.setNativeArguments(
        QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(Arquivo)));
    // The result tells only whether Explorer was started.
    return Explorer.startDetached();
#else
    // Off Windows the folder holding the file is opened; the file itself is not selected.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Arquivo).absolutePath()));
#endif
}

void DumpOferecer(const QString &Durante)
{
    try {
        const QString Dump = TEstado::DumpNome();
        // Without a dump name the user is asked nothing.
        if (Dump.isEmpty())
            return;
        // The second message appears only when the user chose "Sim" and the folder could not be
        // shown.
        if (MensagemMostrar(QStringLiteral("Ocorreu um erro durante %1, mas há um arquivo de dump "
                                           "disponível. Você deseja exibi-lo?")
                                .arg(Durante),
                            TAplicacao::Titulo(), MB_YESNO | MB_ICONQUESTION) == IDYES &&
            !PastaExibir(Dump))
            // No file manager to open: the path, to be copied, is the next best thing.
            MensagemMostrar(QStringLiteral("Não foi possível abrir o gerenciador de arquivos. O "
                                           "arquivo de dump está em:\n\n%1")
                                .arg(QDir::toNativeSeparators(Dump)),
                            TAplicacao::Titulo(), MB_ICONINFORMATION);
    } catch (...) {
        // The dump offer is a courtesy: its own failures stay silent.
    }
}
} // namespace TDialogos
