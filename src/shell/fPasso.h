#pragma once

#include <QEvent>
#include <QWidget>

#include <initializer_list>
#include <memory>

class QPushButton;
namespace Ui {
class TfrmPasso;
}

// The frame of every wizard page: the window, "Avançar" and "Cancelar", the Enter rule for
// fields, and the start event that runs the page's work once the page is visible.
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

    bool event(QEvent *Evento) override;
    bool eventFilter(QObject *Objeto, QEvent *Evento) override;
    void showEvent(QShowEvent *Evento) override;
    void closeEvent(QCloseEvent *Evento) override;

private:
    std::unique_ptr<Ui::TfrmPasso> uiPasso;
    bool fCentralizado = false;
};
