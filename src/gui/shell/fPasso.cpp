/*
 * Builds the frame shared by the wizard pages: a fixed-size white window whose "Avançar" and
 * "Cancelar" clicks reach virtual handlers, a posted WM_EXECUTAR event that runs Executar after
 * each program-driven showing, and a busy state. TOcupado counts nested holds on the page. The
 * first hold creates a TTrava, which disables the page's usable controls and swallows the listed
 * input events aimed at the page; the last hold destroys it, which enables those controls again.
 * Derived pages call Conferir, EditKeyPress and TabOrdemDefinir from their constructors or
 * handlers. Closing the window and "Cancelar" both end the program through TAplicacao::Terminar.
 */
#include "fPasso.h"
#include "ui_fPasso.h"

#include "UAplicacao.h"
#include "UMensagem.h"
#include "UPassos.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

TfrmPasso::TfrmPasso(QWidget *Dono)
    : QWidget(Dono, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint),
      uiPasso(std::make_unique<Ui::TfrmPasso>())
{
    uiPasso->setupUi(this);
    // The base's buttons are exposed so that derived pages can move, rename, hide or enable them,
    // as TfrmTermino and the transfer pages do.
    btnAvancar = uiPasso->btnAvancar;
    btnCancelar = uiPasso->btnCancelar;
    // Derived pages with another size call setFixedSize again after this.
    setFixedSize(Largura, Altura);

    QFont Fonte;
    Fonte.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    Fonte.setPixelSize(11);
    setFont(Fonte);
    QPalette Paleta = palette();
    Paleta.setColor(QPalette::Window, Qt::white);
    setPalette(Paleta);
    setAutoFillBackground(true);

    // Going through the virtual btnAvancarClick lets a derived page do its own step before the
    // base's navigation, as TfrmArquivosDownload does.
    connect(btnAvancar, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnAvancarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnCancelarClick(); }); });
}

// Swallows input aimed at the page while it is busy; "Cancelar" and the window's close pass.
// The page's controls show it: those usable are disabled meanwhile and enabled again after,
// unless the page's own code enabled one of them in between (its choice stands). A control to
// stay disabled after the work is disabled by the page once the work has ended.
class TfrmPasso::TTrava final : public QObject
{
public:
    explicit TTrava(TfrmPasso &Pagina) : fPagina(Pagina)
    {
        // Controls explicitly disabled beforehand (WA_ForceDisabled) are not recorded, so the
        // destructor never enables something the page had turned off itself.
        const QList<QWidget *> Filhos = fPagina.findChildren<QWidget *>();
        for (QWidget *Filho : Filhos)
            if (Filho != fPagina.btnCancelar && Controle(Filho) &&
                !Filho->testAttribute(Qt::WA_ForceDisabled)) {
                fDesativados << Filho;
                Filho->setEnabled(false);
            }
        // Installed only after the loop, so the setEnabled(false) calls above raise no
        // EnabledChange here. Installed on the application, so events for any descendant,
        // including one created during the work, pass through eventFilter.
        qApp->installEventFilter(this);
    }
    ~TTrava() override
    {
        // The filter is removed first so that the EnabledChange events raised by the re-enabling
        // below do not remove entries from fDesativados while it is being iterated.
        qApp->removeEventFilter(this);
        // A control deleted during the work leaves a null QPointer and is skipped.
        for (const QPointer<QWidget> &Controle : std::as_const(fDesativados))
            if (Controle)
                Controle->setEnabled(true);
    }

protected:
    bool eventFilter(QObject *Objeto, QEvent *Evento) override
    {
        // A recorded control whose enabled state changed while the page was held is dropped, so
        // the destructor leaves it as the page set it.
        if (Evento->type() == QEvent::EnabledChange)
            fDesativados.removeIf([Objeto](const QPointer<QWidget> &C) { return C == Objeto; });
        // Events that are not input, and objects that are not widgets, pass untouched, so painting
        // and timers go on during the work.
        if (!Entrada(Evento->type()) || !Objeto->isWidgetType())
            return false;
        auto *Alvo = static_cast<QWidget *>(Objeto);
        // Input for other top-level windows, such as a dialog opened during the work, is not
        // filtered.
        if (Alvo != &fPagina && !fPagina.isAncestorOf(Alvo))
            return false;
        // Returning true swallows the event. Closing the window is not one of the listed input
        // types, so it still reaches the page.
        return Alvo != fPagina.btnCancelar;
    }

private:
    static bool Entrada(QEvent::Type Tipo)
    {
        switch (Tipo) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

    // What a person acts on: buttons, fields, lists; text shown read-only stays as it is.
    static bool Controle(QWidget *Filho)
    {
        if (auto *Texto = qobject_cast<QTextEdit *>(Filho))
            return !Texto->isReadOnly();
        if (auto *Texto = qobject_cast<QPlainTextEdit *>(Filho))
            return !Texto->isReadOnly();
        return qobject_cast<QAbstractButton *>(Filho) || qobject_cast<QLineEdit *>(Filho) ||
               qobject_cast<QComboBox *>(Filho) || qobject_cast<QAbstractItemView *>(Filho) ||
               qobject_cast<QAbstractSpinBox *>(Filho);
    }

    TfrmPasso &fPagina;
    QList<QPointer<QWidget>> fDesativados;
};

TfrmPasso::TOcupado::TOcupado(TfrmPasso &Pagina) : fPagina(Pagina)
{
    // Only the outermost hold locks the page; inner ones only raise the count. "Cancelar" gets the
    // arrow cursor back so that it still looks usable.
    if (fPagina.fOcupado++ == 0) {
        fPagina.fTrava = std::make_unique<TTrava>(fPagina);
        fPagina.setCursor(Qt::BusyCursor);
        fPagina.btnCancelar->setCursor(Qt::ArrowCursor);
    }
}

TfrmPasso::TOcupado::~TOcupado()
{
    // Scope-bound, so the lock also ends when the work leaves through an exception.
    if (--fPagina.fOcupado == 0) {
        fPagina.fTrava.reset();
        fPagina.unsetCursor();
    }
}

TfrmPasso::~TfrmPasso() = default;

void TfrmPasso::WMExecutar()
{
    Executar();
}

void TfrmPasso::btnAvancarClick()
{
    TPassos::Avancar(this);
}

void TfrmPasso::btnCancelarClick()
{
    // "Cancelar" ends the program rather than going back a step.
    TAplicacao::Terminar();
}

void TfrmPasso::EditKeyPress(std::initializer_list<QWidget *> Campos)
{
    // The page itself filters these fields; its eventFilter below handles Enter.
    for (QWidget *Campo : Campos)
        Campo->installEventFilter(this);
}

bool TfrmPasso::Conferir(QLabel *Aviso, const QString &Texto,
                         const std::function<void()> &Conferencia)
{
    const auto Mostrar = [Aviso](const QString &Mensagem, const char *Cor) {
        Aviso->setStyleSheet(
            QStringLiteral("font: 12px \"Tahoma\"; color: %1;").arg(QLatin1String(Cor)));
        RotuloTextoDefinir(Aviso, Mensagem);
        Aviso->show();
    };
    // The grey text tells what is being checked while the check runs.
    Mostrar(Texto, "#666666");
    try {
        // The TOcupado lives inside the try block, so the page is released before the failure text
        // is shown.
        const TOcupado Ocupado(*this);
        Conferencia();
    } catch (const EOrvaCancelado &) {
        throw;
    } catch (...) {
        // Any other exception becomes its message, in red, on Aviso.
        Mostrar(TAplicacao::ExcecaoMensagem(std::current_exception()), "#a61b1b");
        return false;
    }
    Aviso->hide();
    return true;
}

void TfrmPasso::TabOrdemDefinir(std::initializer_list<QWidget *> Controles)
{
    QWidget *Anterior = nullptr;
    for (QWidget *Controle : Controles) {
        if (Anterior)
            setTabOrder(Anterior, Controle);
        Anterior = Controle;
    }
    if (Anterior)
        setTabOrder(Anterior, btnAvancar);
    setTabOrder(btnAvancar, btnCancelar);
}

bool TfrmPasso::event(QEvent *Evento)
{
    if (Evento->type() == WM_EXECUTAR) {
        // Handled here instead of in showEvent, so the work starts from the event loop once the
        // show has finished; the event is consumed.
        TAplicacao::Proteger([this] { WMExecutar(); });
        return true;
    }
    return QWidget::event(Evento);
}

bool TfrmPasso::eventFilter(QObject *Objeto, QEvent *Evento)
{
    if (Evento->type() == QEvent::KeyPress) {
        const int Tecla = static_cast<QKeyEvent *>(Evento)->key();
        if (Tecla == Qt::Key_Return || Tecla == Qt::Key_Enter) {
            // Returning true keeps Enter from reaching the field.
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(Objeto, Evento);
}

void TfrmPasso::showEvent(QShowEvent *Evento)
{
    QWidget::showEvent(Evento);
    if (Evento->spontaneous())
        return; // restored from the task bar, not shown by the program
    // Centred only on the first program-driven showing, so a page shown again keeps its place.
    if (!fCentralizado) {
        fCentralizado = true;
        if (QScreen *Tela = screen())
            move(Tela->availableGeometry().center() - rect().center());
    }
    // Each program-driven showing posts one event, so the base WMExecutar runs Executar again
    // whenever the page is shown again.
    QCoreApplication::postEvent(this, new QEvent(WM_EXECUTAR));
}

void TfrmPasso::closeEvent(QCloseEvent *Evento)
{
    // Closing the window ends the program, the same as "Cancelar".
    TAplicacao::Terminar();
    QWidget::closeEvent(Evento);
}
