/*
 * Checks the file viewer that TfrmArquivo::Mostrar opens: wrapping chosen by file size, line
 * endings, empty files, the read limit, the error for a missing file and the cancellation that its
 * cancel button requests. Mostrar is modal and returns only after the dialog closes. Each case
 * therefore goes through the local helper Mostrar. Its timer polls for the viewer, copies what it
 * shows and clicks a button to end it. init resets TEstado before each case, so a cancellation
 * requested in one case does not reach the next.
 */
#include "UAplicacao.h"
#include "UTesteShell.h"
#include "fArquivo.h"

#include "UEstado.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Snapshot of the open viewer. Mostrado stays false if the timer never found a loaded viewer, so
// cases check it before relying on the other fields.
struct TVisto
{
    QString Texto;
    QPlainTextEdit::LineWrapMode Quebra = QPlainTextEdit::NoWrap;
    QString Titulo;
    bool Mostrado = false;
};

// Shows the file and records what the viewer held, closing it with the named button.
TVisto Mostrar(const QString &Arquivo, const char *Botao = "btnOk")
{
    TVisto Visto;
    // The timer is started before the blocking call, so its 20 ms ticks run inside the dialog's
    // own event loop.
    QTimer Fechador;
    Fechador.setInterval(20);
    QObject::connect(&Fechador, &QTimer::timeout, [&] {
        auto *Modal = qobject_cast<TfrmArquivo *>(QApplication::activeModalWidget());
        // Ticks are skipped until the viewer is modal and has finished loading, so the text read
        // below is complete.
        if (!Modal || Modal->Carregando())
            return;
        auto *Mem = Modal->findChild<QPlainTextEdit *>(QStringLiteral("memArquivo"));
        Visto.Texto = Mem->toPlainText();
        Visto.Quebra = Mem->lineWrapMode();
        Visto.Titulo = Modal->windowTitle();
        Visto.Mostrado = true;
        Modal->findChild<QPushButton *>(QString::fromLatin1(Botao))->click();
    });
    Fechador.start();
    // Blocks until the click above ends the dialog. Visto is captured by reference, so it is
    // already filled when returned.
    TfrmArquivo::Mostrar(nullptr, Arquivo);
    return Visto;
}
} // namespace

class tst_fArquivo : public QObject
{
    Q_OBJECT

private:
    // A fresh temporary folder per test object, removed with it.
    QTemporaryDir fPasta;

    QString Escrever(const QString &Nome, const QByteArray &Conteudo)
    {
        const QString Caminho = fPasta.filePath(Nome);
        QFile Arquivo(Caminho);
        // A write failure aborts the run rather than letting a case open a missing file.
        if (!Arquivo.open(QIODevice::WriteOnly))
            qFatal("cannot write the test file");
        Arquivo.write(Conteudo);
        return Caminho;
    }

private Q_SLOTS:
    void init() { TEstado::Redefinir(); }

    void quebraDeLinhaPeloTamanho_data()
    {
        QTest::addColumn<int>("Tamanho");
        QTest::addColumn<bool>("Quebra");
        // The boundary sits at 10 000 bytes: 9 999 bytes still wrap to the widget width, while 10
        // 000 turn wrapping off.
        QTest::newRow("9.999 bytes") << 9999 << true;
        QTest::newRow("10.000 bytes") << 10000 << false;
    }
    void quebraDeLinhaPeloTamanho()
    {
        QFETCH(int, Tamanho);
        QFETCH(bool, Quebra);
        // One 'a' per byte, so the character count must equal the byte count.
        const TVisto Visto = Mostrar(Escrever(QStringLiteral("t.txt"), QByteArray(Tamanho, 'a')));
        QVERIFY(Visto.Mostrado);
        QCOMPARE(Visto.Quebra == QPlainTextEdit::WidgetWidth, Quebra);
        QCOMPARE(Visto.Texto.size(), Tamanho);
        QCOMPARE(Visto.Titulo, QStringLiteral("Orva Sistemas - Backup e atualização"));
    }

    void textoComAcentosEQuebrasDeLinha()
    {
        // CR LF, a lone CR and a lone LF all become a single LF, and the accented UTF-8 text
        // decodes intact.
        const TVisto Visto =
            Mostrar(Escrever(QStringLiteral("u.txt"),
                             QByteArray("Atualização concluída\r\nsegunda\rterceira\núltima")));
        QCOMPARE(Visto.Texto, QStringLiteral("Atualização concluída\nsegunda\nterceira\núltima"));
    }

    void arquivoVazio()
    {
        const TVisto Visto = Mostrar(Escrever(QStringLiteral("vazio.txt"), QByteArray()));
        QVERIFY(Visto.Mostrado);
        QCOMPARE(Visto.Texto, QString());
    }

    void limiteDe50MiB()
    {
        // 50 MiB is 52 428 800 bytes. The file holds 100 lines of 100 bytes beyond that, 52 438
        // 800 bytes, so the limit is actually reached.
        const qint64 Limite = 50 * 1024 * 1024;
        QByteArray Linha(99, 'x');
        Linha += '\n';
        QByteArray Conteudo = Linha.repeated(int(Limite / Linha.size()) + 100);
        // Marks the last byte that fits under the limit; the text must end on it, which proves
        // exactly Limite bytes were read.
        Conteudo[Limite - 1] = 'F';
        const TVisto Visto = Mostrar(Escrever(QStringLiteral("grande.sql"), Conteudo));
        QCOMPARE(Visto.Texto.size(), Limite); // one character per byte: only ASCII here
        QCOMPARE(Visto.Texto.back(), QLatin1Char('F'));
    }

    void arquivoInexistenteLevantaSemJanela()
    {
        const QString Caminho = fPasta.filePath(QStringLiteral("nao-existe.config"));
        try {
            // A missing file must throw EOrvaErro naming the path before any dialog opens; falling
            // through fails the case.
            TfrmArquivo::Mostrar(nullptr, Caminho);
            QFAIL("no error raised");
        } catch (const EOrvaErro &E) {
            QVERIFY2(E.Mensagem().contains(Caminho), qPrintable(E.Mensagem()));
        }
        QVERIFY(!QApplication::activeModalWidget());
    }

    void cancelarFechaETermina()
    {
        // Cancelar closes the viewer and also records a cancellation request in TEstado.
        const TVisto Visto = Mostrar(Escrever(QStringLiteral("c.txt"), "x"), "btnCancelar");
        QVERIFY(Visto.Mostrado);
        QVERIFY(TEstado::CancelamentoPedido());
    }
};

QTEST_MAIN(tst_fArquivo)
#include "tst_fArquivo.moc"
