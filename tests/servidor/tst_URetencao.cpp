/*
 * Tests retention in three ways. The first is TRetencao::Planejar on name lists against a fixed
 * Agora. The second is TRetencaoPolitica::Ler reading the daily, weekly and monthly counts from an
 * INI. The third is TRetencao::Aplicar on the real test SSH server. Planejar takes the folder's
 * names and sizes, the name just sent, the policy and the current time, and gives Apagar, Manter,
 * Liberado, Removidos and Recusa; any Recusa text means nothing is deleted. limpezaNoServidor
 * writes files on the server and sends one archive through TBackup. It runs Aplicar first as a
 * simulation and then for real, and finally adds a future-dated archive so a refusal is expected.
 */
#include "UBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "URetencao.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// "backup_padaria_<Data>.7z"
QString B(const QString &Data, const QString &Empresa = QStringLiteral("padaria"))
{
    // Company fills %1 and the date %2: B("2026-03-01_22-30-00") gives
    // backup_padaria_2026-03-01_22-30-00.7z.
    return QStringLiteral("backup_%1_%2.7z").arg(Empresa, Data);
}

// Sorted copy, so comparisons ignore the order Planejar returns.
QStringList Ordenada(QStringList Lista)
{
    Lista.sort();
    return Lista;
}

// Fixed to Tuesday 2026-03-10 23:00, so week and month windows and the "future" checks do not
// depend on when the test runs.
const QDateTime Agora(QDate(2026, 3, 10), QTime(23, 0));
} // namespace

class tst_URetencao : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(fDir.isValid()); }

    // Each row: the folder's names (1000 bytes each), the archive just proven, the policy
    // (daily, weekly, monthly) and what must go; Recusa: nothing may go, with a reason.
    void planejar_data()
    {
        QTest::addColumn<QStringList>("Pasta");
        QTest::addColumn<QString>("Enviado");
        QTest::addColumn<QList<int>>("Politica");
        QTest::addColumn<QStringList>("Apagar");
        QTest::addColumn<bool>("Recusa");

        QStringList Dez;
        for (int Dia = 1; Dia <= 10; ++Dia)
            Dez << B(QStringLiteral("2026-03-%1_22-30-00").arg(Dia, 2, 10, QLatin1Char('0')));
        // Ten nightly archives, 7 days kept: the 1st to the 3rd go.
        QTest::newRow("dias") << Dez << Dez.last() << QList<int>{7, 0, 0} << Dez.mid(0, 3) << false;
        // With two per day and 2 days kept, only the newest of each of the last two days stays (09
        // and 10 at 22:30); the other four go.
        QTest::newRow("dois por dia")
            << QStringList{B("2026-03-08_08-00-00"), B("2026-03-08_22-30-00"),
                           B("2026-03-09_08-00-00"), B("2026-03-09_22-30-00"),
                           B("2026-03-10_08-00-00"), B("2026-03-10_22-30-00")}
            << B("2026-03-10_22-30-00") << QList<int>{2, 0, 0}
            << QStringList{B("2026-03-08_08-00-00"), B("2026-03-08_22-30-00"),
                           B("2026-03-09_08-00-00"), B("2026-03-10_08-00-00")}
            << false;
        // 2025-12-29 (Monday) to 2026-01-04 (Sunday) is ISO week 1 of 2026.
        QTest::newRow("semana ISO na virada do ano")
            << QStringList{B("2025-12-28_22-30-00"), B("2025-12-29_22-30-00"),
                           B("2026-01-04_22-30-00"), B("2026-01-05_22-30-00"),
                           B("2026-01-06_22-30-00")}
            << B("2026-01-06_22-30-00") << QList<int>{0, 2, 0}
            << QStringList{B("2025-12-28_22-30-00"), B("2025-12-29_22-30-00"),
                           B("2026-01-05_22-30-00")}
            << false;
        // Two months kept: March keeps 03-01 00:00:00 and February keeps 02-28 23:59:59, so 02-01
        // and January go; the boundaries hold to the second.
        QTest::newRow("meses") << QStringList{B("2026-01-31_23-59-59"), B("2026-02-01_00-00-00"),
                                              B("2026-02-28_23-59-59"), B("2026-03-01_00-00-00")}
                               << B("2026-03-01_00-00-00") << QList<int>{0, 0, 2}
                               << QStringList{B("2026-01-31_23-59-59"), B("2026-02-01_00-00-00")}
                               << false;
        // The week of 2026-03-09 (Monday) to 03-15; the one before ends on Sunday 03-08.
        QTest::newRow("uma regra basta")
            << QStringList{B("2026-02-27_22-30-00"), B("2026-03-07_22-30-00"),
                           B("2026-03-08_22-30-00"), B("2026-03-09_22-30-00"),
                           B("2026-03-10_22-30-00")}
            << B("2026-03-10_22-30-00") << QList<int>{1, 2, 2}
            << QStringList{B("2026-03-07_22-30-00"), B("2026-03-09_22-30-00")} << false;
        // Only "backup_padaria_<valid date>.7z" counts. The other company, other case, .bak, a
        // recent part, a temporary send file, 30 February and the upper-case name all stay. With 1
        // day kept, only 03-01 goes.
        QTest::newRow("só a própria empresa e só nomes do programa")
            << QStringList{B("2026-03-01_22-30-00"),
                           B("2026-03-01_22-30-00", QStringLiteral("padaria_sul")),
                           B("2026-03-01_22-30-00", QStringLiteral("Padaria")),
                           QStringLiteral("notas.txt"),
                           B("2026-03-01_22-30-00") + QStringLiteral(".bak"),
                           QStringLiteral(".backup_padaria_2026-03-10_23-00-00.7z.orv-parcial"),
                           QStringLiteral(".orv-envio-Ab12Cd"), B("2026-02-30_22-30-00"),
                           // Digits of another script are no date of ours.
                           B(QStringLiteral("2026-03-0\u0661_22-30-00")),
                           B("2026-03-02_22-30-00").toUpper(), B("2026-03-10_22-30-00")}
            << B("2026-03-10_22-30-00") << QList<int>{1, 0, 0}
            << QStringList{B("2026-03-01_22-30-00")} << false;
        // A .chave companion goes with its archive (03-08). The 03-01 .chave has no archive of its
        // name in the folder and stays. 1 daily and 10 kept is 2 days, so 09 and 10 remain.
        QTest::newRow("arquivo companheiro vai junto")
            << QStringList{B("2026-03-08_22-30-00"),
                           B("2026-03-08_22-30-00") + ".chave",
                           B("2026-03-09_22-30-00"),
                           B("2026-03-09_22-30-00") + ".chave",
                           B("2026-03-01_22-30-00") + ".chave",
                           B("2026-03-10_22-30-00"),
                           B("2026-03-10_22-30-00") + ".chave"}
            << B("2026-03-10_22-30-00") << QList<int>{2, 0, 0}
            << QStringList{B("2026-03-08_22-30-00"), B("2026-03-08_22-30-00") + ".chave"} << false;
        // An archive dated after the one just sent brings a refusal and nothing goes.
        QTest::newRow("data futura no servidor")
            << QStringList{B("2026-03-01_22-30-00"), B("2027-01-01_22-30-00"),
                           B("2026-03-10_22-30-00")}
            << B("2026-03-10_22-30-00") << QList<int>{1, 0, 0} << QStringList() << true;
        // The sent name is dated after Agora, so the plan is refused.
        QTest::newRow("relógio adiantado")
            << QStringList{B("2026-03-01_22-30-00"), B("2026-03-12_22-30-00")}
            << B("2026-03-12_22-30-00") << QList<int>{1, 0, 0} << QStringList() << true;
        // The sent name must be in the folder list.
        QTest::newRow("enviado ausente da lista")
            << QStringList{B("2026-03-01_22-30-00"), B("2026-03-02_22-30-00")}
            << B("2026-03-10_22-30-00") << QList<int>{1, 0, 0} << QStringList() << true;
        // A sent name that is not a backup name is refused.
        QTest::newRow("enviado sem nome de backup")
            << QStringList{B("2026-03-01_22-30-00"), QStringLiteral("temp.7z")}
            << QStringLiteral("temp.7z") << QList<int>{1, 0, 0} << QStringList() << true;
        // All counts zero keeps every archive, and no refusal.
        QTest::newRow("tudo zero guarda tudo")
            << Dez << Dez.last() << QList<int>{0, 0, 0} << QStringList() << false;
        // The parts cut sends left: of this company and more than a day older than the backup
        // just proven.
        const auto P = [](const QString &Nome) {
            // Wraps a name as a cut send's part: "." + name + ".orv-parcial".
            return QLatin1Char('.') + Nome + QStringLiteral(".orv-parcial");
        };
        // The first two are parts of 03-01, more than a day older than the 03-10 22:30 archive, so
        // they go. The 03-09 23:00 part is 23.5 hours older and stays. So do the other company's
        // part, a part of a part and the part with an extra suffix.
        const QStringList Partes{P(B("2026-03-01_22-30-00")),
                                 P(B("2026-03-01_22-30-00") + ".chave"),
                                 P(B("2026-03-09_23-00-00")),
                                 P(B("2026-03-01_22-30-00", QStringLiteral("padaria_sul"))),
                                 P(P(B("2026-03-01_22-30-00"))),
                                 P(B("2026-03-01_22-30-00")) + ".x",
                                 B("2026-03-10_22-30-00")};
        // The same two parts go under policy 1 and under 0, so parts are cleared even when every
        // archive is kept.
        for (const QList<int> &Politica : {QList<int>{1, 0, 0}, QList<int>{0, 0, 0}})
            QTest::newRow(qPrintable(
                QStringLiteral("partes antigas, política %1").arg(Politica.constFirst())))
                << Partes << B("2026-03-10_22-30-00") << Politica << Partes.mid(0, 2) << false;
        // The sent name is after Agora yet, with all counts zero, no refusal is expected, and the
        // old part stays.
        QTest::newRow("partes numa lista que parece errada")
            << QStringList{P(B("2026-03-01_22-30-00")), B("2026-03-12_22-30-00")}
            << B("2026-03-12_22-30-00") << QList<int>{0, 0, 0} << QStringList() << false;
    }
    void planejar()
    {
        QFETCH(QStringList, Pasta);
        QFETCH(QString, Enviado);
        QFETCH(QList<int>, Politica);
        QFETCH(QStringList, Apagar);
        QFETCH(bool, Recusa);
        QList<TArquivoServidor> Lista;
        for (const QString &Nome : Pasta)
            Lista << TArquivoServidor{Nome, 1000};
        const TRetencaoPlano Plano = TRetencao::Planejar(
            Lista, Enviado, TRetencaoPolitica{Politica[0], Politica[1], Politica[2]}, Agora);
        QCOMPARE(!Plano.Recusa.isEmpty(), Recusa);
        QCOMPARE(Ordenada(Plano.Apagar), Ordenada(Apagar));
        QCOMPARE(Plano.Liberado, 1000 * qint64(Apagar.size()));
        // Holds for refusals too: the sent archive is never deleted.
        QVERIFY(!Plano.Apagar.contains(Enviado));
        // When anything is kept, the sent archive heads Manter.
        if (!Recusa && !Plano.Manter.isEmpty())
            QCOMPARE(Plano.Manter.first(), Enviado);
        // Every archive of the company is either kept or deleted, never both.
        for (const QString &Nome : Plano.Manter)
            QVERIFY2(!Plano.Apagar.contains(Nome), qPrintable(Nome));
    }

    // A year of nightly backups under the default policy keeps at most 7 + 4 + 12.
    void umAnoDeBackups()
    {
        QList<TArquivoServidor> Lista;
        const QDate Fim(2026, 12, 31);
        // Fim.addDays(-364) is 2026-01-01, so the list holds the 365 nights of 2026.
        for (QDate Dia = Fim.addDays(-364); Dia <= Fim; Dia = Dia.addDays(1))
            Lista << TArquivoServidor{B(Dia.toString(QStringLiteral("yyyy-MM-dd_22-30-00"))), 1};
        const TRetencaoPlano Plano = TRetencao::Planejar(
            Lista, Lista.last().Nome, TRetencaoPolitica(), QDateTime(Fim, QTime(23, 0)));
        QVERIFY(Plano.Recusa.isEmpty());
        // At most 23 when the three rules keep different archives; at least 12, one for each
        // month.
        QVERIFY2(Plano.Manter.size() <= 23 && Plano.Manter.size() >= 12,
                 qPrintable(Plano.Manter.join(QLatin1Char(' '))));
        // Removidos counts deleted archives; with the kept ones it accounts for all 365, none
        // twice.
        QCOMPARE(Plano.Manter.size() + Plano.Removidos, 365);
        // The oldest kept is from the twelfth month back.
        QCOMPARE(TNomeBackup::Ler(Plano.Manter.last())->Momento.date().month(), 1);
    }

    void politicaLida_data()
    {
        QTest::addColumn<QByteArray>("Linhas");
        QTest::addColumn<QList<int>>("Politica"); // empty: refused
        // An empty section gives 7, 4 and 12.
        QTest::newRow("padrão") << QByteArray() << QList<int>{7, 4, 12};
        // The middle key is written in lower case and still expected to be read.
        QTest::newRow("zeros") << QByteArray("ManterDiarios=0\nmantersemanais=0\nManterMensais=0\n")
                               << QList<int>{0, 0, 0};
        // A negative or non-numeric value is refused with an error naming a Manter key.
        QTest::newRow("negativo") << QByteArray("ManterDiarios=-1\n") << QList<int>();
        QTest::newRow("texto") << QByteArray("ManterMensais=doze\n") << QList<int>();
    }
    void politicaLida()
    {
        QFETCH(QByteArray, Linhas);
        QFETCH(QList<int>, Politica);
        const QString Ini = fDir.filePath(QStringLiteral("politica.ini"));
        TesteGravar(Ini, "[OrvaSuporte]\n" + Linhas);
        TConfiguracao::ArquivoDefinir(Ini);
        // Restores the default configuration even when a check returns early.
        const auto Voltar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        if (Politica.isEmpty()) {
            QVERIFY(TesteErro([] { TRetencaoPolitica::Ler(); }).contains(QStringLiteral("Manter")));
            return;
        }
        const TRetencaoPolitica Lida = TRetencaoPolitica::Ler();
        QCOMPARE((QList<int>{Lida.Diarios, Lida.Semanais, Lida.Mensais}), Politica);
    }

    // A real proven send, then the cleanup on the server: the company's old archives, their
    // companions and an old cut send's part go, everything else stays; a name with quotes and
    // "$(...)" is deleted as itself.
    void limpezaNoServidor()
    {
        // A copy of known hosts that already knows the test server, so no key question arises.
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        // The quote, $( ) and ${IFS} in the company name would create a file x in the home folder
        // if the name ran through a shell as code; the check on x comes later. The random suffix
        // keeps names of separate runs apart.
        const QString Empresa = QStringLiteral("ret'$(touch${IFS}x)%1")
                                    .arg(QRandomGenerator::global()->bounded(1000000));
        const QString Ini = fDir.filePath(QStringLiteral("servidor.ini"));
        // Only two daily archives kept, so the weekly and monthly rules keep nothing extra.
        TesteGravar(Ini, "[OrvaSuporte]\nManterDiarios=2\nManterSemanais=0\nManterMensais=0\n");
        TConfiguracao::ArquivoDefinir(Ini);
        const auto Voltar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });

        // Archives of early March, old enough to go.
        const QStringList Velhos{B("2026-03-01_22-30-00", Empresa),
                                 B("2026-03-02_22-30-00", Empresa)};
        // A cut send's part of an archive of hours ago: a run may still go on from it.
        const QString Recente =
            B(QDateTime::currentDateTime().addSecs(-12 * 3600).toString("yyyy-MM-dd_HH-mm-ss"),
              Empresa);
        // Another company's archive, the recent part and a .bak copy: none may be touched.
        const QStringList Ficam{B("2026-03-01_22-30-00", Empresa + QStringLiteral("_outra")),
                                QStringLiteral(".%1.orv-parcial").arg(Recente),
                                Velhos[0] + QStringLiteral(".bak")};
        // A part of an old archive, which goes.
        const QString Parte = QStringLiteral(".%1.orv-parcial").arg(Velhos[0]);
        // Yesterday's archive, the second daily kept.
        const QString Ontem =
            B(QDateTime::currentDateTime().addDays(-1).toString("yyyy-MM-dd_HH-mm-ss"), Empresa);
        for (const QString &Nome : Velhos + Ficam + QStringList{Ontem})
            TSSHDTeste::Gravar(QStringLiteral("backup/") + Nome, "antigo");
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Velhos[0] + ".chave", "chave");
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Parte, "parte");
        // Removes every file of this company from the server folder, hidden ones included, since
        // parts start with '.'.
        const auto Limpar = qScopeGuard([&] {
            for (const QString &Nome :
                 QDir(TSSHDTeste::Home() + "/backup").entryList(QDir::Files | QDir::Hidden))
                if (Nome.contains(Empresa))
                    QFile::remove(TSSHDTeste::Home() + "/backup/" + Nome);
        });

        TPerguntasTeste Perguntas;
        TRelatoTeste Relato;
        TBackup Backup(Perguntas, Relato);
        // Real time here, not the namespace constant, since Aplicar compares with the present.
        const QString Agora = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss");
        const QString Local = fDir.filePath(QStringLiteral("envio.7z"));
        TesteGravar(Local, "novo backup");
        Backup.Login(TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                                    TSSHDTeste::Usuario(), TSSHDTeste::Senha()));
        const QString Enviado = B(Agora, Empresa);
        Backup.Realizar(Local, QStringLiteral("./backup/") + Enviado);

        // A simulation deletes nothing.
        const TRetencaoPlano Simulado = TRetencao::Aplicar(Backup.Cliente(), Enviado, true);
        QCOMPARE(Ordenada(Simulado.Apagar),
                 Ordenada(Velhos + QStringList{Velhos[0] + ".chave", Parte}));
        QVERIFY(QFile::exists(TSSHDTeste::Home() + "/backup/" + Velhos[0]));

        const TRetencaoPlano Plano = TRetencao::Aplicar(Backup.Cliente(), Enviado);
        QVERIFY2(Plano.Recusa.isEmpty(), qPrintable(Plano.Recusa));
        // Only the two archives count as removed, although four files go.
        QCOMPARE(Plano.Removidos, 2);
        QCOMPARE(Plano.Liberado, qint64(6 + 6 + 5 + 5));
        // Newest first: the sent archive, then yesterday's.
        QCOMPARE(Plano.Manter, (QStringList{Enviado, Ontem}));
        for (const QString &Nome : Velhos + QStringList{Parte})
            QVERIFY2(!QFile::exists(TSSHDTeste::Home() + "/backup/" + Nome), qPrintable(Nome));
        for (const QString &Nome : Ficam + QStringList{Ontem, Enviado})
            QVERIFY2(QFile::exists(TSSHDTeste::Home() + "/backup/" + Nome), qPrintable(Nome));
        // The quoted name was deleted as itself; no command ran.
        QVERIFY(!QFile::exists(TSSHDTeste::Home() + "/x"));

        // A newer archive of the company than the one proven: a warning, nothing deleted.
        const QString Futuro =
            B(QDateTime::currentDateTime().addDays(2).toString("yyyy-MM-dd_HH-mm-ss"), Empresa);
        TSSHDTeste::Gravar(QStringLiteral("backup/") + Futuro, "futuro");
        const TRetencaoPlano Recusado = TRetencao::Aplicar(Backup.Cliente(), Enviado);
        // The refusal names the newer archive.
        QVERIFY(Recusado.Recusa.contains(Futuro));
        QVERIFY(Recusado.Apagar.isEmpty());
        // A refused plan's summary begins "Aviso:".
        QVERIFY(TRetencao::Resumo(Recusado).startsWith(QStringLiteral("Aviso:")));
        // Nothing was deleted, so yesterday's archive is still there.
        QVERIFY(QFile::exists(TSSHDTeste::Home() + "/backup/" + Ontem));
    }
};

QTEST_GUILESS_MAIN(tst_URetencao)
#include "tst_URetencao.moc"
