/*
 * Shows a text file, read-only, in a modal dialog. Mostrar reads at most TamanhoMaximo bytes and
 * converts them to text. It then makes a viewer that deletes itself when closed and runs it with
 * exec. TrechoCarregar fills the text box in one go for short text, otherwise one slice per
 * event-loop turn until Carregando turns false. Cancelar ends the whole program, not just the
 * viewer.
 */
#include "fArquivo.h"
#include "ui_fArquivo.h"

#include "UAplicacao.h"

#include <QFile>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

TfrmArquivo::TfrmArquivo(QWidget *Prop) : QDialog(Prop), ui(std::make_unique<Ui::TfrmArquivo>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QFont Fonte;
    Fonte.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    Fonte.setPixelSize(13);
    setFont(Fonte);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &TfrmArquivo::btnCancelarClick);
}

TfrmArquivo::~TfrmArquivo() = default;

void TfrmArquivo::btnCancelarClick()
{
    TAplicacao::Terminar();
    accept();
}

void TfrmArquivo::resizeEvent(QResizeEvent *Evento)
{
    QDialog::resizeEvent(Evento);
    // The text grows with the window; the buttons keep to the bottom right corner.
    const int L = width(), A = height();
    // For an 800 by 600 window the text box takes 784 by 528 at (8,8), OK moves to (551,551) and
    // Cancelar to (679,551).
    ui->memArquivo->setGeometry(8, 8, L - 16, A - 72);
    ui->btnOk->move(L - 249, A - 49);
    ui->btnCancelar->move(L - 121, A - 49);
}

void TfrmArquivo::Mostrar(QWidget *Prop, const QString &ArquivoNome)
{
    QFile Arquivo(ArquivoNome);
    if (!Arquivo.open(QIODevice::ReadOnly))
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo \"%1\". %2")
                            .arg(ArquivoNome, Arquivo.errorString()));
    const qint64 Tamanho = Arquivo.size();
    // A file over TamanhoMaximo is cut there, while Tamanho keeps the full size, so the wrap
    // choice below goes by the whole file.
    const qint64 Ler = qMin(Tamanho, TamanhoMaximo);
    const QByteArray Bytes = Arquivo.read(Ler);
    if (Bytes.size() != Ler)
        throw EOrvaErro(QStringLiteral("Erro ao ler o arquivo \"%1\"").arg(ArquivoNome));
    Arquivo.close();

    // Shown as the locale's 8-bit text would show it: what it cannot hold becomes "?".
    QString Texto = QString::fromLocal8Bit(QString::fromUtf8(Bytes).toLocal8Bit());
    Texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Pairs are replaced before lone carriage returns, so "\r\n" becomes one line break, not two.
    Texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QPointer<TfrmArquivo> Visor = new TfrmArquivo(Prop);
    Visor->setAttribute(Qt::WA_DeleteOnClose);
    // A 9999-byte file wraps at the window's width; a file of 10000 bytes or more keeps its lines
    // whole and scrolls sideways.
    Visor->ui->memArquivo->setLineWrapMode(Tamanho < TamanhoQuebra ? QPlainTextEdit::WidgetWidth
                                                                   : QPlainTextEdit::NoWrap);
    if (QScreen *Tela = Visor->screen())
        Visor->move(Tela->availableGeometry().center() - Visor->rect().center());
    // A big dump takes seconds to lay out: the window shows at once and fills in slices.
    Visor->fTexto = Texto;
    Visor->TrechoCarregar();
    Visor->exec();
}

bool TfrmArquivo::Carregando() const
{
    return fPosicao < fTexto.size();
}

void TfrmArquivo::TrechoCarregar()
{
    constexpr qsizetype Trecho = 1024 * 1024;
    if (fPosicao == 0 && fTexto.size() <= Trecho) {
        ui->memArquivo->setPlainText(fTexto);
        fPosicao = fTexto.size();
        return;
    }
    // Slices end at a line break, which the next slice's paragraph stands for.
    qsizetype Fim = fTexto.indexOf(QLatin1Char('\n'), fPosicao + Trecho);
    if (Fim < 0)
        Fim = fTexto.size();
    const QString Parte = fTexto.mid(fPosicao, Fim - fPosicao);
    if (fPosicao == 0)
        ui->memArquivo->setPlainText(Parte);
    else
        ui->memArquivo->appendPlainText(Parte);
    fPosicao = Fim + 1;
    if (Carregando()) {
        // A zero-time single shot lets the window paint and take input between slices; tied to
        // this, it is dropped if the viewer is deleted first.
        QTimer::singleShot(0, this, &TfrmArquivo::TrechoCarregar);
    } else {
        fTexto.clear();
        ui->memArquivo->moveCursor(QTextCursor::Start);
    }
}
