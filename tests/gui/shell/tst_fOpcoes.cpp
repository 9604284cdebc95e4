/*
 * Checks the task choice page TfrmOpcoes. It covers which task radio buttons are offered for the
 * Tipo key of the INI file set through TConfiguracao, which one starts checked, and what pressing
 * Avançar registers in TPassos. initTestCase gives each task its own marker page classes, so the
 * length of the registered sequence and its first page identify the task. init gives each case a
 * fresh main widget and step registry. cleanup clears the INI path, so the next case starts
 * without one.
 */
#include "UConfiguracao.h"
#include "UPassos.h"
#include "UTesteShell.h"
#include "fOpcoes.h"

#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {
// Each task gets marker pages, so the registered sequence can be read back.
template <int N> class TfrmMarca final : public TfrmPasso
{
public:
    using TfrmPasso::TfrmPasso;
};

// Captions of the radio buttons not hidden, in the fixed order listed here, so one comparison
// checks both which tasks are offered and their order.
QStringList Visiveis(TfrmOpcoes &Opcoes)
{
    QStringList Nomes;
    for (const char *Nome : {"radBackupAtualizacao", "radBackup", "radArquivosDownload",
                             "radUpload", "radAtualizacao", "radRestauracao"}) {
        auto *Radio = Opcoes.findChild<QRadioButton *>(QString::fromLatin1(Nome));
        // isHidden works even on a page never shown, where isVisible would be false for every
        // button.
        if (!Radio->isHidden())
            Nomes << Radio->text();
    }
    return Nomes;
}

// Caption of the checked radio, or an empty string when none is checked.
QString Marcado(TfrmOpcoes &Opcoes)
{
    for (QRadioButton *Radio : Opcoes.findChildren<QRadioButton *>())
        if (Radio->isChecked())
            return Radio->text();
    return QString();
}
} // namespace

class tst_fOpcoes : public QObject
{
    Q_OBJECT

private:
    // Parent of the pages created in a case; resetting it in cleanup deletes them.
    std::unique_ptr<QWidget> fPrincipal;
    QTemporaryDir fPasta;

    // Counter giving each written INI its own numbered subfolder.
    int fArquivos = 0;

    // A new file each time: QSettings keeps what it read of a path whose size and time look
    // unchanged.
    QString IniEscrever(const QByteArray &Conteudo)
    {
        // Paths run 1/OrvaSuporte.ini, 2/OrvaSuporte.ini and so on: the file name stays the same
        // while the path changes.
        const QString Caminho =
            fPasta.filePath(QStringLiteral("%1/OrvaSuporte.ini").arg(++fArquivos));
        // The numbered subfolder must exist before the file can be opened.
        QDir().mkpath(QFileInfo(Caminho).path());
        QFile Arquivo(Caminho);
        if (!Arquivo.open(QIODevice::WriteOnly))
            qFatal("cannot write the INI file");
        Arquivo.write(Conteudo);
        return Caminho;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Page counts per task: two for backup and update, one for backup, three for update, one
        // for download, one for upload and two for restore. sequenciaRegistrada relies on these
        // counts.
        TfrmOpcoes::TarefaDefinir(TTarefa::BackupAtualizacao, {TPassos::Classe<TfrmMarca<1>>(),
                                                               TPassos::Classe<TfrmMarca<2>>()});
        TfrmOpcoes::TarefaDefinir(TTarefa::Backup, {TPassos::Classe<TfrmMarca<3>>()});
        TfrmOpcoes::TarefaDefinir(TTarefa::Atualizacao,
                                  {TPassos::Classe<TfrmMarca<4>>(), TPassos::Classe<TfrmMarca<5>>(),
                                   TPassos::Classe<TfrmMarca<6>>()});
        TfrmOpcoes::TarefaDefinir(TTarefa::ArquivosDownload, {TPassos::Classe<TfrmMarca<7>>()});
        TfrmOpcoes::TarefaDefinir(TTarefa::Upload, {TPassos::Classe<TfrmMarca<8>>()});
        TfrmOpcoes::TarefaDefinir(TTarefa::Restauracao, {TPassos::Classe<TfrmMarca<9>>(),
                                                         TPassos::Classe<TfrmMarca<10>>()});
    }
    void init()
    {
        fPrincipal = std::make_unique<QWidget>();
        TestePassosReiniciar(fPrincipal.get());
    }
    void cleanup()
    {
        fPrincipal.reset();
        TConfiguracao::ArquivoDefinir(QString());
    }

    void ofertaPeloIni_data()
    {
        QTest::addColumn<QByteArray>("Ini"); // empty: no file at all
        QTest::addColumn<QStringList>("Oferta");
        QTest::addColumn<QString>("Inicial");
        const QString BA = QStringLiteral("Backup e atualização"), B = QStringLiteral("Backup"),
                      D = QStringLiteral("Download de arquivo"), U = QStringLiteral("Upload"),
                      A = QStringLiteral("Atualização"), R = QStringLiteral("Restauração");
        // With no file, both Upload and Atualização are left out, and the first choice starts
        // checked.
        QTest::newRow("sem arquivo") << QByteArray() << QStringList{BA, B, D, R} << BA;
        // Tipo=Teste offers only Upload and Atualização, and starts on Atualização.
        QTest::newRow("Teste") << QByteArray("[OrvaSuporte]\nTipo=Teste\n") << QStringList{U, A}
                               << A;
        // Section, key and value all match regardless of case.
        QTest::newRow("teste, chave e seção em outra caixa")
            << QByteArray("[orvasuporte]\ntipo=TESTE\n") << QStringList{U, A} << A;
        // "ambos" offers all six tasks.
        QTest::newRow("Ambos") << QByteArray("[OrvaSuporte]\nTipo=ambos\n")
                               << QStringList{BA, B, D, U, A, R} << BA;
        // Any other value, a section without Tipo, or an empty file each hide only Atualização.
        QTest::newRow("outro valor")
            << QByteArray("[OrvaSuporte]\nTipo=Outro\n") << QStringList{BA, B, D, U, R} << BA;
        QTest::newRow("seção sem Tipo")
            << QByteArray("[OrvaSuporte]\nOutra=1\n") << QStringList{BA, B, D, U, R} << BA;
        QTest::newRow("arquivo vazio") << QByteArray("\n") << QStringList{BA, B, D, U, R} << BA;
    }
    void ofertaPeloIni()
    {
        QFETCH(QByteArray, Ini);
        QFETCH(QStringList, Oferta);
        QFETCH(QString, Inicial);
        // An empty row points at a path that is never written, so the page sees a missing file
        // rather than an empty one.
        TConfiguracao::ArquivoDefinir(Ini.isEmpty() ? fPasta.filePath(QStringLiteral("nenhum.ini"))
                                                    : IniEscrever(Ini));
        TfrmOpcoes Opcoes;
        QCOMPARE(Visiveis(Opcoes), Oferta);
        QCOMPARE(Marcado(Opcoes), Inicial);
        // A hidden choice keeps its place: the others do not move.
        QCOMPARE(Opcoes.findChild<QRadioButton *>(QStringLiteral("radAtualizacao"))->pos(),
                 QPoint(72, 240));
    }

    void sequenciaRegistrada_data()
    {
        QTest::addColumn<QString>("Radio");
        QTest::addColumn<int>("Passos");
        QTest::addColumn<bool>("Atualizar");
        QTest::addColumn<bool>("Backup");
        // Atualizar and BancoDadosBackup are the page's flags for the chosen task; only the
        // combined task sets both.
        QTest::newRow("Backup e atualização") << "radBackupAtualizacao" << 2 << true << true;
        QTest::newRow("Backup") << "radBackup" << 1 << false << true;
        QTest::newRow("Atualização") << "radAtualizacao" << 3 << true << false;
        QTest::newRow("Download") << "radArquivosDownload" << 1 << false << false;
        QTest::newRow("Upload") << "radUpload" << 1 << false << false;
        QTest::newRow("Restauração") << "radRestauracao" << 2 << false << false;
    }
    void sequenciaRegistrada()
    {
        QFETCH(QString, Radio);
        QFETCH(int, Passos);
        QFETCH(bool, Atualizar);
        QFETCH(bool, Backup);
        TConfiguracao::ArquivoDefinir(IniEscrever("[OrvaSuporte]\nTipo=Ambos\n"));
        // Parented to fPrincipal so cleanup deletes it, and shown so that the hide after Avançar
        // can be observed.
        auto *Opcoes = new TfrmOpcoes(fPrincipal.get());
        Opcoes->show();
        Opcoes->findChild<QRadioButton *>(Radio)->setChecked(true);
        QCOMPARE(Opcoes->Atualizar(), Atualizar);
        QCOMPARE(Opcoes->BancoDadosBackup(), Backup);
        QTest::mouseClick(Opcoes->btnAvancar, Qt::LeftButton);
        // Must equal the number of marker pages registered for the task in initTestCase.
        QCOMPARE(TPassos::ClassesQuantidade(), Passos);
        QVERIFY(Opcoes->isHidden());
        // Step numbering starts at 1, on the task's first page.
        QCOMPARE(TPassos::PassoAtual(), 1);
        // The first page is the task's own first page.
        if (Radio == QLatin1String("radAtualizacao"))
            QVERIFY(TPassos::PassoObter<TfrmMarca<4>>()->isVisible());
        if (Radio == QLatin1String("radUpload"))
            QVERIFY(TPassos::PassoObter<TfrmMarca<8>>()->isVisible());
        if (Radio == QLatin1String("radRestauracao"))
            QVERIFY(TPassos::PassoObter<TfrmMarca<9>>()->isVisible());
    }

    // Return on a focused radio moves focus on instead of advancing: no page is registered and the
    // choice page stays open.
    void enterNumRadioNaoAvanca()
    {
        TConfiguracao::ArquivoDefinir(IniEscrever("[OrvaSuporte]\nTipo=Ambos\n"));
        TfrmOpcoes Opcoes;
        Opcoes.show();
        // The window must be active for the key click to reach the focused radio.
        QApplication::setActiveWindow(&Opcoes);
        QVERIFY(QTest::qWaitForWindowActive(&Opcoes));
        auto *Radio = Opcoes.findChild<QRadioButton *>(QStringLiteral("radBackupAtualizacao"));
        Radio->setFocus();
        QTest::keyClick(Radio, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != Radio);
        QCOMPARE(TPassos::ClassesQuantidade(), 0);
        QVERIFY(Opcoes.isVisible());
    }
};

QTEST_MAIN(tst_fOpcoes)
#include "tst_fOpcoes.moc"
