/*
 * Checks TPerguntasJanela's question about an unknown server key. One test lets the real
 * QMessageBox appear and presses Enter on it from a zero-delay timer. The other answers through
 * TTesteRespostas and checks the flags the box was asked with.
 */
#include "UMensagem.h"
#include "UPerguntasJanela.h"
#include "UTesteShell.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The wizard's answers to a job's questions.
class tst_UPerguntasJanela : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An unknown server: the real box shows the key, and Enter answers "Não".
    void chaveHostEnterNaoConfia()
    {
        TPerguntasJanela Perguntas(nullptr);
        QString Texto, Padrao;
        // ChaveHostConfiar blocks in the box's own event loop, so the zero-delay timer fires only
        // once the box is up and active.
        QTimer::singleShot(0, [&] {
            auto *Caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(Caixa);
            Texto = Caixa->text();
            // The default button's label keeps its "&" mnemonic, hence "&Não" below.
            Padrao = Caixa->defaultButton() ? Caixa->defaultButton()->text() : QString();
            QTest::keyClick(Caixa, Qt::Key_Return);
        });
        const bool Confia = Perguntas.ChaveHostConfiar({QStringLiteral("backup.exemplo"), 2222,
                                                        QStringLiteral("ssh-ed25519"),
                                                        QStringLiteral("SHA256:abc")});
        QVERIFY(!Confia);
        QCOMPARE(Padrao, QStringLiteral("&Não"));
        QVERIFY(Texto.contains(QStringLiteral("backup.exemplo")) &&
                Texto.contains(QStringLiteral("2222")) &&
                Texto.contains(QStringLiteral("ssh-ed25519")) &&
                Texto.contains(QStringLiteral("SHA256:abc")));
    }

    void chaveHostSimConfia()
    {
        TTesteRespostas Respostas;
        Respostas.Responder(IDYES);
        TPerguntasJanela Perguntas(nullptr);
        QVERIFY(Perguntas.ChaveHostConfiar(
            {QStringLiteral("h"), 22, QStringLiteral("ssh-rsa"), QStringLiteral("SHA256:x")}));
        QCOMPARE(Respostas.Mensagens.size(), 1);
        // A yes/no question box whose second button, "Não", is the default.
        QCOMPARE(Respostas.Mensagens[0].Flags, int(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    }
};

QTEST_MAIN(tst_UPerguntasJanela)
#include "tst_UPerguntasJanela.moc"
