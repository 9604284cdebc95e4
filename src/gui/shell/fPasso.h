#pragma once

#include <QEvent>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class TfrmPasso;
}

// The frame of every wizard page: the window, "Avançar" and "Cancelar", the Enter rule for
// fields, the start event that runs the page's work once the page is visible, and the one busy
// rule of every page (TOcupado).
class TfrmPasso : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPasso)

public:
    static constexpr QEvent::Type WM_EXECUTAR = QEvent::Type(QEvent::User + 300);
    static constexpr int Largura = 671;
    static constexpr int Altura = 417;

    explicit TfrmPasso(QWidget *Dono = nullptr);
    ~TfrmPasso() override;

    QPushButton *btnAvancar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // While one lives, work serving the GUI's events holds the page: every input of the page
    // ("Avançar", fields, lists, drops, shortcuts) is ignored, and only "Cancelar" and closing
    // the window still act. Nests; the page shows a busy cursor meanwhile.
    class TOcupado final
    {
    public:
        explicit TOcupado(TfrmPasso &Pagina);
        ~TOcupado();
        TOcupado(const TOcupado &) = delete;
        TOcupado &operator=(const TOcupado &) = delete;

    private:
        TfrmPasso &fPagina;
    };
    bool Ocupado() const { return fOcupado > 0; }

    // Whether the navigator shows this page again, with what it holds, when the user comes back
    // to its step; false makes it create a new page of the class.
    virtual bool Reutilizavel() const { return true; }

protected:
    // The page's work; runs from the event loop after each showing.
    virtual void Executar() {}
    virtual void WMExecutar();
    virtual void btnAvancarClick();
    virtual void btnCancelarClick();

    // Enter in these fields moves the focus to the next control and presses nothing.
    void EditKeyPress(std::initializer_list<QWidget *> Campos);
    // Tab order of the page's own controls, followed by "Avançar" and "Cancelar".
    void TabOrdemDefinir(std::initializer_list<QWidget *> Controles);
    // Runs Conferencia with the page busy, Aviso telling what is being checked. A failure stays
    // on Aviso and false is returned, so the user mends it where it was typed; a stop asked for
    // meanwhile passes through.
    bool Conferir(QLabel *Aviso, const QString &Texto, const std::function<void()> &Conferencia);

    bool event(QEvent *Evento) override;
    bool eventFilter(QObject *Objeto, QEvent *Evento) override;
    void showEvent(QShowEvent *Evento) override;
    void closeEvent(QCloseEvent *Evento) override;

private:
    class TTrava;

    std::unique_ptr<Ui::TfrmPasso> uiPasso;
    bool fCentralizado = false;
    int fOcupado = 0;
    std::unique_ptr<TTrava> fTrava;
};
