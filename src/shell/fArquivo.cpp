/*
 * Shows a text file in a resizable modal window. Mostrar reads the file, converts it to text and
 * builds a viewer marked to delete itself on close. The constructor wires OK to accept and
 * Cancelar to ending the whole program.
 */
#include "fArquivo.h"
#include "ui_fArquivo.h"

#include "UAplicacao.h"

#include <QFile>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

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
    // Cancelar asks the application to end, not just this viewer; accept then closes the dialog so
    // that its exec returns.
    TAplicacao::Terminar();
    accept();
}

void TfrmArquivo::resizeEvent(QResizeEvent *Evento)
{
    QDialog::resizeEvent(Evento);
    // The text grows with the window; the buttons keep to the bottom right corner.
    const int L = width(), A = height();
    // Margins are 8 pixels and the bottom 64 pixels hold the buttons; for example, a 671 by 417
    // window gives a 655 by 345 text area.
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
    // At most TamanhoMaximo (50 MiB) is read, so a longer file is shown cut.
    const qint64 Ler = qMin(Tamanho, TamanhoMaximo);
    const QByteArray Bytes = Arquivo.read(Ler);
    if (Bytes.size() != Ler)
        throw EOrvaErro(QStringLiteral("Erro ao ler o arquivo \"%1\"").arg(ArquivoNome));
    Arquivo.close();

    // Shown as the locale's 8-bit text would show it: what it cannot hold becomes "?".
    QString Texto = QString::fromLocal8Bit(QString::fromUtf8(Bytes).toLocal8Bit());
    Texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QPointer<TfrmArquivo> Visor = new TfrmArquivo(Prop);
    Visor->setAttribute(Qt::WA_DeleteOnClose);
    // Files under TamanhoQuebra bytes wrap to the window and longer ones do not; the test uses the
    // full file size, not the number of bytes read.
    Visor->ui->memArquivo->setLineWrapMode(Tamanho < TamanhoQuebra ? QPlainTextEdit::WidgetWidth
                                                                    : QPlainTextEdit::NoWrap);
    Visor->ui->memArquivo->setPlainText(Texto);
    if (QScreen *Tela = Visor->screen())
        Visor->move(Tela->availableGeometry().center() - Visor->rect().center());
    Visor->exec();
}
