#include "UAgenda.h"
#include "UConfiguracao.h"
#include "ULoginsSalvos.h"
#include "UTesteBase.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
TLoginsSalvos Logins(const QStringList &Extras)
{
    return {QStringLiteral("Padaria São João"),
            QStringLiteral("orva_comercial"),
            QStringLiteral("localhost"),
            QStringLiteral("3306"),
            QStringLiteral("backup"),
            QStringLiteral("backup.exemplo.com.br"),
            QStringLiteral("2222"),
            QStringLiteral("padaria"),
            Extras};
}
} // namespace

// The logins "Agendar" saves for the runs without a display: saved as they are or not at all,
// and read back as the same values, never as more keys or other files; nor can the schedule
// that names the settings file be bent.
class tst_ULoginsSalvos : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;
    QString fIni;

private Q_SLOTS:
    void init()
    {
        fIni = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        TesteGravar(fIni, "[OrvaSuporte]\nTipo=Ambos\n");
        TConfiguracao::ArquivoDefinir(fIni);
    }
    void cleanupTestCase() { TConfiguracao::ArquivoDefinir(QString()); }

    void idaEVolta()
    {
        const QStringList Extras{QStringLiteral("/home/ana/Notas Fiscais"),
                                 QStringLiteral("/home/ana/contrato #2 = final.pdf"),
                                 QStringLiteral("C:\\Dados\\relatório.xls")};
        Logins(Extras).Gravar(fIni);
        const TLoginsSalvos Lidos = TLoginsSalvos::Ler();
        QCOMPARE(Lidos.ArquivosExtras, Extras);
        QCOMPARE(Lidos.Empresa, QStringLiteral("Padaria São João"));
        QCOMPARE(Lidos.ServidorBackupPorta, QStringLiteral("2222"));
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("Tipo")), QStringLiteral("Ambos"));
    }

    // A name the list cannot hold is refused before any key is written: a line break would add
    // a key (a trusted package key here), ";" another file, blanks at the ends another name.
    void recusados_data()
    {
        QTest::addColumn<QString>("Extra");
        QTest::addColumn<QString>("Empresa");
        QTest::addColumn<QString>("Motivo");
        const QString Empresa = QStringLiteral("Padaria");
        QTest::newRow("LF no nome")
            << "/home/ana/a\nChavesPacotes=/tmp/intrusa.pem" << Empresa << "quebra de linha";
        QTest::newRow("CR no nome")
            << "/home/ana/a\rChavesPacotes=/tmp/intrusa.pem" << Empresa << "quebra de linha";
        QTest::newRow("LS no nome")
            << QStringLiteral("/home/ana/a\u2028ChavesPacotes=x") << Empresa << "quebra de linha";
        QTest::newRow("ponto e vírgula") << "/home/ana/a;/etc/shadow" << Empresa << "\";\"";
        QTest::newRow("espaço no fim") << "/home/ana/nota.txt " << Empresa << "espaço";
        QTest::newRow("quebra na empresa") << "/home/ana/nota.txt"
                                           << "Padaria\nChavesPacotes=/tmp/intrusa.pem"
                                           << "O valor de Empresa";
    }
    void recusados()
    {
        QFETCH(QString, Extra);
        QFETCH(QString, Empresa);
        QFETCH(QString, Motivo);
        const QByteArray Antes = TesteLer(fIni);
        TLoginsSalvos l = Logins({QStringLiteral("/home/ana/ok.txt"), Extra});
        l.Empresa = Empresa;
        const QString Erro = TesteErro([&] { l.Gravar(fIni); });
        QVERIFY2(Erro.contains(Motivo), qPrintable(Erro));
        // One line for the console: the break is shown, not kept.
        QVERIFY2(!Erro.contains(QLatin1Char('\n')) && !Erro.contains(QLatin1Char('\r')),
                 qPrintable(Erro));
        QCOMPARE(TesteLer(fIni), Antes);
        QCOMPARE(TConfiguracao::Ler(QStringLiteral("ChavesPacotes"), QStringLiteral("<padrão>")),
                 QStringLiteral("<padrão>"));
    }

    // Ports saved by hand are whole numbers from 1 to 65535; a blank one is the default.
    void portas_data()
    {
        QTest::addColumn<QString>("Chave");
        QTest::addColumn<QString>("Valor");
        QTest::addColumn<bool>("Aceito");
        for (const char *Chave : {"BDPorta", "ServidorBackupPorta"}) {
            const auto Linha = [&](const char *Valor, bool Aceito) {
                QTest::newRow(qPrintable(
                    QStringLiteral("%1=%2").arg(QLatin1String(Chave), QString::fromUtf8(Valor))))
                    << QString::fromLatin1(Chave) << QString::fromUtf8(Valor) << Aceito;
            };
            for (const char *Valor : {"abc", "1e3", "-1", "0", "65536", "99999999999", "3 0"})
                Linha(Valor, false);
            for (const char *Valor : {"", "1", "65535", " 2222 "})
                Linha(Valor, true);
        }
    }
    void portas()
    {
        QFETCH(QString, Chave);
        QFETCH(QString, Valor);
        QFETCH(bool, Aceito);
        TesteGravar(fIni, "[OrvaSuporte]\n" + Chave.toUtf8() + '=' + Valor.toUtf8() + '\n');
        const TLoginsSalvos Lidos = TLoginsSalvos::Ler();
        const QString Erro = TesteErro([&] { Lidos.Conferir(); });
        if (Aceito) {
            QCOMPARE(Erro, QString());
            QVERIFY(!(Chave == QLatin1String("BDPorta") ? Lidos.BDPorta : Lidos.ServidorBackupPorta)
                         .isEmpty());
            return;
        }
        QVERIFY2(Erro.startsWith(
                     QStringLiteral("A configuração %1=%2 em ").arg(Chave, Valor.trimmed())) &&
                     Erro.contains(QStringLiteral("de 1 a 65535")),
                 qPrintable(Erro));
    }

    // The schedule's unit names the INI on its command line: a path with a line break there
    // would add a setting of systemd's own, so it is refused before any unit is written.
    void agendarCaminhoComQuebra()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString Servico =
            TAgenda::Pasta() + QLatin1Char('/') + QLatin1String(TAgenda::Nome) + ".service";
        QFile::remove(Servico);
        for (const char *Ini :
             {"/home/ana/a\nExecStartPre=/tmp/intruso/OrvaSuporte.ini", "/home/ana/a\rb.ini"}) {
            const QString Erro = TesteErro([&] {
                TAgenda::Registrar(QTime(3, 15), QString::fromUtf8(Ini),
                                   QStringLiteral("/usr/bin/orvasuporte"));
            });
            QVERIFY2(Erro.contains(QStringLiteral("quebra de linha")), qPrintable(Erro));
            QVERIFY(!QFile::exists(Servico));
        }
    }
};

QTEST_GUILESS_MAIN(tst_ULoginsSalvos)
#include "tst_ULoginsSalvos.moc"
