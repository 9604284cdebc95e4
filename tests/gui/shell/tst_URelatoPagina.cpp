#include "UEstado.h"
#include "URelatoPagina.h"
#include "UTesteShell.h"
#include "fProgresso.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

// How a job's reports look in the wizard: a run page's steps and status, a copy's own window.
class tst_URelatoPagina : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> fPrincipal;

private Q_SLOTS:
    void initTestCase() { fPrincipal = std::make_unique<QWidget>(); }
    void init() { TestePassosReiniciar(fPrincipal.get()); }

    // The copy's window: texts, bar, 64-bit totals, "Avançar" never offered, cancel.
    void janelaTransferencia()
    {
        QPointer<TfrmProgresso> Janela;
        {
            TJanelaTransferencia Envio(QStringLiteral("Enviando o backup para a nuvem"),
                                       QStringLiteral("backup_x.7z"));
            Janela = Envio.Janela();
            QVERIFY(Janela && Janela->isVisible());
            QCOMPARE(Janela->parentWidget(), fPrincipal.get());
            // The window names the file it copies.
            QCOMPARE(Janela->lblSituacaoGeral()->text(),
                     QStringLiteral("Enviando o backup para a nuvem\nbackup_x.7z"));
            QCOMPARE(Janela->lblSituacaoAtual()->text(), QString());
            Envio.Andamento(500, 1000);
            QCOMPARE(Janela->ProgressBar()->value(), 50);
            QVERIFY(
                Janela->lblSituacaoAtual()->text().startsWith(QStringLiteral("500 bytes de 1 KB")));
            // A report right after another is not drawn, the last one always is.
            Envio.Andamento(600, 1000);
            QCOMPARE(Janela->ProgressBar()->value(), 50);
            const qint64 GB = 1000LL * 1000 * 1000;
            Envio.Andamento(5 * GB, 5 * GB);
            QCOMPARE(Janela->ProgressBar()->value(), 100);
            QVERIFY(!Janela->btnAvancar->isEnabled()); // never usable, even at the end
            QVERIFY(
                Janela->lblSituacaoAtual()->text().startsWith(QStringLiteral("5,0 GB de 5,0 GB")));
            QTest::qWait(TJanelaTransferencia::IntervaloMs + 50);
            Envio.Andamento(3 * GB, 4 * GB);
            QCOMPARE(Janela->ProgressBar()->value(), 75);
            QVERIFY(Janela->btnAvancar->isVisible() && !Janela->btnAvancar->isEnabled());
            Envio.Conferindo();
            QCOMPARE(Janela->lblSituacaoAtual()->text(),
                     QStringLiteral("Conferindo a cópia no servidor..."));
        }
        QVERIFY(!Janela); // the window goes with the copy

        TJanelaTransferencia Baixa(QStringLiteral("Fazendo o download do arquivo..."), QString());
        QVERIFY(!Baixa.Janela()->btnAvancar->isEnabled());
        // "Cancelar" on the window stops the copy at its next report.
        QTest::mouseClick(Baixa.Janela()->btnCancelar, Qt::LeftButton);
        QCOMPARE(TesteErro([&] { Baixa.Andamento(1, 10); }), QStringLiteral("<cancelado>"));
    }

    // A copy standing still says so each second while its average speed falls; the bar stays
    // where it was; bytes moving again bring the time left back.
    void janelaParada()
    {
        const auto Velocidade = [](const QString &Linha) {
            const QString Parte = Linha.section(QStringLiteral(" — "), 1, 1);
            return QLocale(QLocale::Portuguese, QLocale::Brazil)
                .toDouble(Parte.section(QLatin1Char(' '), 0, 0));
        };
        const qint64 MB = 1000 * 1000;
        TJanelaTransferencia Envio(QStringLiteral("Enviando o backup para a nuvem"), QString());
        QLabel *Linha = Envio.Janela()->lblSituacaoAtual();
        QTest::qWait(50); // a speed needs some time gone
        Envio.Andamento(50 * MB, 100 * MB);
        QVERIFY(Linha->text().endsWith(QStringLiteral("restantes")));
        QTRY_VERIFY_WITH_TIMEOUT(
            Linha->text().endsWith(QStringLiteral(" — aguardando o servidor há 2 s")), 5000);
        const QString Antes = Linha->text();
        QTRY_VERIFY_WITH_TIMEOUT(
            Linha->text().endsWith(QStringLiteral(" — aguardando o servidor há 3 s")), 5000);
        QVERIFY2(Velocidade(Linha->text()) < Velocidade(Antes),
                 qPrintable(Antes + QLatin1Char('|') + Linha->text()));
        QCOMPARE(Envio.Janela()->ProgressBar()->value(), 50);
        Envio.Andamento(60 * MB, 100 * MB);
        QVERIFY2(Linha->text().endsWith(QStringLiteral("restantes")), qPrintable(Linha->text()));
        QCOMPARE(Envio.Janela()->ProgressBar()->value(), 60);
    }

    // Steps count on the page's bar, the status goes to its current-step line.
    void pagina()
    {
        TfrmProgresso Pagina(fPrincipal.get());
        Pagina.NumeroPassos(2);
        TRelatoPagina Relato(Pagina);
        Relato.Etapa(QStringLiteral("Criando o backup"));
        QCOMPARE(Pagina.ProgressBar()->value(), 50);
        QCOMPARE(Pagina.lblSituacaoAtual()->text(), QStringLiteral("Criando o backup"));
        Relato.Situacao(QStringLiteral("Criando o backup — 35 MB"));
        QCOMPARE(Pagina.ProgressBar()->value(), 50);
        QCOMPARE(Pagina.lblSituacaoAtual()->text(), QStringLiteral("Criando o backup — 35 MB"));
        TEstado::CancelamentoPedir();
        QCOMPARE(TesteErro([&] { Relato.Etapa(QStringLiteral("x")); }),
                 QStringLiteral("<cancelado>"));
    }
};

QTEST_MAIN(tst_URelatoPagina)
#include "tst_URelatoPagina.moc"
