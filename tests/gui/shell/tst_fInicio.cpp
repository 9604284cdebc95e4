/*
 * Checks the welcome page's line about the last backup marked "comprovado", read from the history
 * file THistorico keeps, and checks that the line's first accented capital is fully drawn. Test
 * mode redirects QStandardPaths so the history lives in a test location, which cleanupTestCase
 * removes. Each data row writes JSON lines built by Linha. It then builds a fresh TfrmInicio and
 * compares the label's text and whether its style sheet carries the colour #b00000.
 */
#include "UAplicacao.h"
#include "UHistorico.h"
#include "UMensagem.h"
#include "UTesteShell.h"
#include "fInicio.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QtTest>

namespace {
// A history line as a run writes it, ended so many hours ago.
QByteArray Linha(const char *Banco, const char *Resultado, int HorasAtras)
{
    // Start and end share one moment. Converting it to a fixed offset makes Qt::ISODate append the
    // local UTC offset to the timestamp.
    const QDateTime Fim = QDateTime::currentDateTime().addSecs(-3600LL * HorasAtras);
    const QString Data = Fim.toOffsetFromUtc(Fim.offsetFromUtc()).toString(Qt::ISODate);
    return "{\"inicio\":\"" + Data.toUtf8() + "\",\"fim\":\"" + Data.toUtf8() + "\",\"banco\":\"" +
           Banco +
           "\",\"arquivo\":\"backup_x.7z\",\"tamanho\":1234,\"sha512\":\"ab\",\"resultado\":\"" +
           Resultado + "\",\"mensagem\":\"\"}\n";
}

// The same moment formatted to the minute, as the label shows it, for building expected texts.
QString Data(int HorasAtras)
{
    return QDateTime::currentDateTime()
        .addSecs(-3600LL * HorasAtras)
        .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}
} // namespace

// The welcome page's line about the last proven backup, from the history a run left.
class tst_fInicio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { QDir(THistorico::Pasta()).removeRecursively(); }

    void ultimoBackup_data()
    {
        QTest::addColumn<QByteArray>("Historico");
        QTest::addColumn<QString>("Texto");
        QTest::addColumn<bool>("Aviso");
        const QString Nenhum = QStringLiteral(
            "Último backup comprovado: nenhum registrado neste computador. Faça um backup.");
        QTest::newRow("sem histórico") << QByteArray() << Nenhum << true;
        // Failures, an interruption and an unparseable line all count as no proven backup, and the
        // broken line does not stop the lines after it from being read.
        QTest::newRow("só falhas e uma linha estragada")
            << Linha("orva_fiscal", "falhou", 30) + "{\"fim\": quebrado\n" +
                   Linha("orva_fiscal", "interrompido", 2)
            << Nenhum << true;
        // A later failure does not hide the last proven copy.
        QTest::newRow("comprovado ontem")
            << Linha("orva_fiscal", "comprovado", 50) + Linha("orva_comercial", "comprovado", 20) +
                   Linha("orva_comercial", "falhou", 1)
            << QStringLiteral("Último backup comprovado: %1 — orva_comercial").arg(Data(20))
            << false;
        // 49 hours ago is past the two-day mark, which adds the warning suffix and colour.
        QTest::newRow("mais de dois dias")
            << Linha("orva_comercial", "comprovado", 49) + Linha("orva_comercial", "falhou", 3)
            << QStringLiteral("Último backup comprovado: %1 — orva_comercial (há mais de dois "
                              "dias: faça um backup)")
                   .arg(Data(49))
            << true;
    }
    void ultimoBackup()
    {
        QFETCH(QByteArray, Historico);
        QFETCH(QString, Texto);
        QFETCH(bool, Aviso);
        // Removing first keeps an earlier row's history out of the "sem histórico" row, which
        // writes nothing.
        QFile::remove(THistorico::Arquivo());
        if (!Historico.isEmpty())
            TesteGravar(THistorico::Arquivo(), Historico);
        TfrmInicio Inicio;
        auto *Rotulo = TesteCampo<QLabel>(&Inicio, "lblUltimoBackup");
        QCOMPARE(TesteTexto(Rotulo), Texto);
        // Warning rows are told apart by the colour in the label's style sheet.
        QCOMPARE(Rotulo->styleSheet().contains(QStringLiteral("#b00000")), Aviso);
    }

    // The accent of the line's first capital is drawn: the picture with "Ú" differs from the
    // one with "U" (a line clipped at the font's ascent drew both alike).
    void acentoDesenhado()
    {
        // The program's font is set first, so the pictures are drawn with it.
        TAplicacao::FonteDefinir();
        QFile::remove(THistorico::Arquivo());
        TfrmInicio Inicio;
        auto *Rotulo = TesteCampo<QLabel>(&Inicio, "lblUltimoBackup");
        const auto Imagem = [&](const QString &Texto) {
            // Every picture gets the same second line, so the grabs differ only in the first
            // line's text.
            RotuloTextoDefinir(Rotulo, Texto + QStringLiteral("\nÁgil"));
            return Rotulo->grab().toImage();
        };
        const QImage ComAcento = Imagem(QStringLiteral("Último"));
        QVERIFY(ComAcento != Imagem(QStringLiteral("Ultimo")));
        // Two grabs of the same text must be equal, so the difference above comes from the accent
        // and not from unstable drawing.
        QCOMPARE(ComAcento, Imagem(QStringLiteral("Último")));
    }
};

QTEST_MAIN(tst_fInicio)
#include "tst_fInicio.moc"
