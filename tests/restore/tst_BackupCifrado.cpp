#include "TVigiaProcessos.h"
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UChaveBackup.h"
#include "UChaveTeste.h"
#include "UCodigoRecuperacao.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UMariaDBTeste.h"
#include "URestauro.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"
#include "UTrabalhoBackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// A program's exit status, with Entrada on its standard input and its output in Saida.
int Rodar(const QString &Programa, const QStringList &Argumentos, const QByteArray &Entrada,
          QByteArray *Saida = nullptr)
{
    QProcess Processo;
    Processo.setProcessChannelMode(QProcess::MergedChannels);
    Processo.start(Programa, Argumentos);
    Processo.write(Entrada);
    Processo.closeWriteChannel();
    if (!Processo.waitForFinished(120000))
        return -1;
    if (Saida)
        *Saida = Processo.readAll();
    return Processo.exitStatus() == QProcess::NormalExit ? Processo.exitCode() : -1;
}

std::optional<QString> CodigoGuardado()
{
    return TCodigoRecuperacao::Ler(*TCofre::Sistema(30));
}
} // namespace

class tst_BackupCifrado : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    QString fPrivada;
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;
    TParRecuperacao fPar;
    QString fIni;
    QString fArquivo; // the encrypted backup on the server
    QString fCodigo;  // the customer's recovery code, made by the first encrypted backup
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;

    static TBackupUsuario Servidor()
    {
        return TBackupUsuario(TSSHDTeste::Host(), QString::number(TSSHDTeste::Porta()),
                              TSSHDTeste::Usuario(), TSSHDTeste::Senha());
    }
    static QString Remoto(const QString &Nome = QString())
    {
        return TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
    }
    static QString DestinoNome(const QString &Caso)
    {
        return QStringLiteral("orva_cifra_%1_%2").arg(Caso).arg(qApp->applicationPid());
    }

    // One backup of the test database with the settings of Ini.
    QString BackupFazer(TTrabalhoBackup &Trabalho, const QString &Ini)
    {
        TConfiguracao::ArquivoDefinir(Ini);
        const QString Erro = TesteErro([&] {
            Trabalho.Executar(fBanco->Login(fBD, QStringLiteral("Cifra")), Servidor(), {});
        });
        TConfiguracao::ArquivoDefinir(fIni);
        return Erro;
    }

    // Restores Arquivo into Destino; the error's text, or "" when restored and equal to fBD.
    QString Restaurar(const QString &Arquivo, const QString &Destino,
                      const QString &Codigo = QString())
    {
        TRestauro Restauro(fPerguntas, fRelato);
        Restauro.CodigoDefinir(Codigo);
        const QString Erro =
            TesteErro([&] { Restauro.Executar(Servidor(), Arquivo, fBanco->Login(), Destino); });
        if (Erro.isEmpty() && fBanco->Checksums(Destino) != fBanco->Checksums(fBD))
            return QStringLiteral("<restaurado diferente>");
        return Erro;
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("os programas openssl e mysql não são construídos para Windows aqui.");
#endif
        if (qEnvironmentVariable("ORVA_COFRE_TESTE") != QLatin1String("1"))
            QSKIP("sem um Secret Service (dbus-run-session e gnome-keyring)");
        ORVA_BD_PROGRAMAS_EXIGIR();
        QVERIFY(fDir.isValid());
        const QString Temp = fDir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(Temp));
        qputenv("TMPDIR", QFile::encodeName(Temp));
        QStandardPaths::setTestModeEnabled(true);
        fPrivada = TBDUtils::DumpPasta();
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        QVERIFY(QDir().mkpath(Remoto()));
        TSSHDTeste::Possuir(Remoto());

        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("cifra"));
        fBanco->AdminExecutar(ClientesSql(), fBD);

        // The certificate named relative to the INI, as the maker ships it.
        fPar = ParRecuperacaoCriar(fDir.path(), QStringLiteral("orva"));
        QVERIFY(!fPar.Certificado.isEmpty());
        fIni = fDir.filePath(QStringLiteral("OrvaSuporte.ini"));
        // Retention keeps everything here: the cases restore earlier backups of the day.
        TesteGravar(fIni, "[OrvaSuporte]\nChaveRecuperacao = ausente.crt ; "
                          "orva.crt\nManterDiarios=0\nManterSemanais=0\nManterMensais=0\n");
        TConfiguracao::ArquivoDefinir(fIni);
        // An earlier run's code would make this one's first backup not the first.
        TCofre::Sistema(30)->Remover(QString::fromLatin1(TCodigoRecuperacao::Chave));
        TCodigoRecuperacao::MostradoMarcar();
    }

    void init()
    {
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
    }

    void cleanupTestCase()
    {
        if (fBanco)
            fBanco->BancoRemover(fBD);
        for (const QString &Nome : QDir(Remoto()).entryList({QStringLiteral("backup_cifra_*")}))
            QFile::remove(Remoto(Nome));
    }

    // A certificate that is not there is named before anything is dumped.
    void certificadoAusente()
    {
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        const QString Erro = BackupFazer(Trabalho, fIni);
        QVERIFY2(Erro.contains(QStringLiteral("ausente.crt (ChaveRecuperacao)")), qPrintable(Erro));
        QVERIFY(Trabalho.DumpNome().isEmpty());
        TesteGravar(fIni, "[OrvaSuporte]\nChaveRecuperacao = "
                          "orva.crt\nManterDiarios=0\nManterSemanais=0\nManterMensais=0\n");
    }

    // The archive says nothing without its password; its seal went beside it, proven; the
    // maker's key and the customer's code open the seal with the stock tools, and 7-Zip then
    // gives back the dump.
    void cifrado()
    {
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        QCOMPARE(BackupFazer(Trabalho, fIni), QString());
        fArquivo = QFileInfo(Trabalho.ArquivoNome()).fileName();
        const QString Chave = TChaveBackup::Nome(fArquivo);
        QCOMPARE(Trabalho.ChaveNome(), TChaveBackup::Nome(Trabalho.ArquivoNome()));
        QCOMPARE(Trabalho.Avisos(), QStringList());
        fCodigo = Trabalho.CodigoNovo();
        QVERIFY(!TChaveBackup::CodigoNormalizar(fCodigo).isEmpty());
        QCOMPARE(CodigoGuardado(), fCodigo);

        // Both copies sent and proven; the server holds the bytes made here.
        QCOMPARE(fRelato.TransferenciasArquivos, QStringList({Chave, fArquivo}));
        QCOMPARE(fRelato.Conferencias, 2);
        QCOMPARE(TesteLer(Remoto(Chave)), TesteLer(Trabalho.ChaveNome()));
        QCOMPARE(TesteLer(Remoto(fArquivo)), TesteLer(Trabalho.ArquivoNome()));
        QCOMPARE(Trabalho.Sha512(),
                 QCryptographicHash::hash(TesteLer(Remoto(fArquivo)), QCryptographicHash::Sha512)
                     .toHex());

        // Without the password: no listing, no names, nothing unpacked.
        const QString Sete = T7Zip::ProgramaLocalizar();
        const QString Dump = QFileInfo(Trabalho.DumpNome()).fileName();
        QByteArray Saida;
        QVERIFY(Rodar(Sete, {QStringLiteral("l"), Remoto(fArquivo)}, "\n", &Saida) != 0);
        QVERIFY2(!Saida.contains(Dump.toUtf8()), Saida.constData());
        const QString Fora = fDir.filePath(QStringLiteral("sem-senha"));
        QVERIFY(Rodar(Sete, {QStringLiteral("x"), QStringLiteral("-o") + Fora, Remoto(fArquivo)},
                      "\n") != 0);
        QVERIFY(!QFile::exists(Fora + QLatin1Char('/') + Dump));

        // The maker's key and the customer's code, by hand.
        QByteArray PelaChave, PeloCodigo;
        QCOMPARE(Rodar(QStringLiteral("openssl"),
                       {QStringLiteral("cms"), QStringLiteral("-decrypt"),
                        QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                        Remoto(Chave), QStringLiteral("-inkey"), fPar.Privada},
                       QByteArray(), &PelaChave),
                 0);
        QVERIFY(TChaveBackup::SenhaValida(QString::fromUtf8(PelaChave)));
        QCOMPARE(Rodar(QStringLiteral("openssl"),
                       {QStringLiteral("cms"), QStringLiteral("-decrypt"),
                        QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                        Remoto(Chave), QStringLiteral("-pwri_password"), fCodigo},
                       QByteArray(), &PeloCodigo),
                 0);
        QCOMPARE(PeloCodigo, PelaChave);
        QCOMPARE(TChaveBackup::AbrirChave(TesteLer(Remoto(Chave)), TesteLer(fPar.Privada)),
                 QString::fromUtf8(PelaChave));
        const QString Aberto = fDir.filePath(QStringLiteral("aberto"));
        QCOMPARE(Rodar(Sete,
                       {QStringLiteral("x"), QStringLiteral("-p") + QString::fromUtf8(PelaChave),
                        QStringLiteral("-o") + Aberto, Remoto(fArquivo)},
                       QByteArray()),
                 0);
        const QString Restaurado = fBanco->BancoCriar(QStringLiteral("cifra_mao"));
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Restaurado); });
        TBDUtils(fBanco->Login(Restaurado)).ExecutarArquivo(Aberto + QLatin1Char('/') + Dump);
        QCOMPARE(fBanco->Checksums(Restaurado), fBanco->Checksums(fBD));

        // A later backup keeps the code, reported again until it was shown, and takes the
        // earlier seal with its archive from this computer; its own seal opens with the same
        // code.
        QTest::qWait(1100); // a new second, so a new name
        TTrabalhoBackup Segundo(fPerguntas, fRelato);
        QCOMPARE(BackupFazer(Segundo, fIni), QString());
        QCOMPARE(Segundo.CodigoNovo(), fCodigo);
        TCodigoRecuperacao::MostradoMarcar();
        QTest::qWait(1100);
        TTrabalhoBackup Terceiro(fPerguntas, fRelato);
        QCOMPARE(BackupFazer(Terceiro, fIni), QString());
        QCOMPARE(Terceiro.CodigoNovo(), QString());
        QCOMPARE(QDir(fPrivada).entryList({QStringLiteral("backup_*")}, QDir::Files, QDir::Name),
                 QStringList({QFileInfo(Terceiro.ArquivoNome()).fileName(),
                              QFileInfo(Terceiro.ChaveNome()).fileName(),
                              QFileInfo(Terceiro.DumpNome()).fileName()}));
        QVERIFY(TChaveBackup::SenhaValida(
            TChaveBackup::AbrirCodigo(TesteLer(Terceiro.ChaveNome()), fCodigo)));
    }

    // The same computer opens it without asking; another (its credential store empty) asks for
    // the code, takes it as a person types it and refuses a wrong one, touching nothing.
    void restaurar_data()
    {
        QTest::addColumn<bool>("Cofre");            // the code is in this computer's store
        QTest::addColumn<QString>("Dado");          // given before the run (--codigo-stdin)
        QTest::addColumn<QStringList>("Respostas"); // typed when asked
        QTest::addColumn<int>("Perguntas");
        QTest::addColumn<bool>("Restaura");
        QTest::newRow("mesmo computador") << true << "" << QStringList() << 0 << true;
        QTest::newRow("outro, digitado") << false << "" << QStringList{"errado", "*"} << 2 << true;
        QTest::newRow("outro, dado") << false << "*" << QStringList() << 0 << true;
        QTest::newRow("outro, errado")
            << false << "2345-6789" << QStringList{"x", "y", "z", "w"} << 3 << false;
        QTest::newRow("outro, sem código") << false << "" << QStringList() << 1 << false;
    }
    void restaurar()
    {
        QFETCH(bool, Cofre);
        QFETCH(QString, Dado);
        QFETCH(QStringList, Respostas);
        QFETCH(int, Perguntas);
        QFETCH(bool, Restaura);
        QVERIFY(!fArquivo.isEmpty());
        // "*": the code as a person copies it, lower case with blanks for dashes.
        const QString Digitado = fCodigo.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
        if (Dado == QLatin1String("*"))
            Dado = Digitado;
        Respostas.replaceInStrings(QStringLiteral("*"), Digitado);
        const std::unique_ptr<TCofre> Sistema = TCofre::Sistema(30);
        const QString Chave = QString::fromLatin1(TCodigoRecuperacao::Chave);
        const auto Repor = qScopeGuard([&] { Sistema->Gravar(Chave, fCodigo); });
        if (!Cofre)
            Sistema->Remover(Chave);

        fPerguntas.Codigos = Respostas;
        const QString Destino = DestinoNome(QStringLiteral("r"));
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        const QString Erro = Restaurar(fArquivo, Destino, Dado);
        QCOMPARE(fPerguntas.CodigosPedidos.size(), Perguntas);
        if (Restaura) {
            QCOMPARE(Erro, QString());
        } else {
            QVERIFY2(Erro.contains(QStringLiteral("código de recuperação")), qPrintable(Erro));
            QVERIFY(!TRestauro::BancoExiste(fBanco->Login(), Destino));
        }
    }

    // A seal changed on the server is refused, whoever opens it, and nothing is made: its
    // form, its encrypted password (the last 48 bytes) or its length. (A change inside another
    // recipient's part cannot alter what this one opens.)
    void chaveAlterada_data()
    {
        QTest::addColumn<int>("Posicao"); // of the byte changed, from the end when negative;
                                          // 0 cuts the file in half
        QTest::newRow("forma") << 1;
        QTest::newRow("senha, bloco do meio") << -20;
        QTest::newRow("senha, último bloco") << -2;
        QTest::newRow("cortada") << 0;
    }
    void chaveAlterada()
    {
        QFETCH(int, Posicao);
        const QString Chave = Remoto(TChaveBackup::Nome(fArquivo));
        const QByteArray Original = TesteLer(Chave);
        const auto Repor = qScopeGuard([&] { TesteGravar(Chave, Original); });
        QByteArray Alterado = Original;
        if (Posicao == 0)
            Alterado.truncate(Alterado.size() / 2);
        else {
            const qsizetype Indice = Posicao < 0 ? Alterado.size() + Posicao : Posicao;
            Alterado[Indice] = char(Alterado.at(Indice) ^ 0x5A);
        }
        TesteGravar(Chave, Alterado);
        QVERIFY(TesteErro([&] { TChaveBackup::AbrirChave(Alterado, TesteLer(fPar.Privada)); }) !=
                QString());
        const QString Destino = DestinoNome(QStringLiteral("alterada"));
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        QVERIFY(Restaurar(fArquivo, Destino) != QString());
        QVERIFY(!TRestauro::BancoExiste(fBanco->Login(), Destino));
    }

    // Encryption off: a plain archive and no seal, as before; such archives restore unasked.
    void semCriptografia()
    {
        const QString Ini = fDir.filePath(QStringLiteral("simples.ini"));
        TesteGravar(Ini, "[OrvaSuporte]\nChaveRecuperacao=orva.crt\nCriptografarBackup="
                         "Nao\nManterDiarios=0\nManterSemanais=0\nManterMensais=0\n");
        QTest::qWait(1100);
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        QCOMPARE(BackupFazer(Trabalho, Ini), QString());
        const QString Nome = QFileInfo(Trabalho.ArquivoNome()).fileName();
        QCOMPARE(Trabalho.ChaveNome(), QString());
        QVERIFY(!QFile::exists(Remoto(TChaveBackup::Nome(Nome))));
        QCOMPARE(Rodar(T7Zip::ProgramaLocalizar(), {QStringLiteral("l"), Remoto(Nome)}, "\n"), 0);
        const QString Destino = DestinoNome(QStringLiteral("simples"));
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        QCOMPARE(Restaurar(Nome, Destino), QString());
        QCOMPARE(fPerguntas.CodigosPedidos, QStringList());
    }

    // No program the backup and the restore start shows the archive's password or the code on
    // its command line or in its environment.
    void semSenhaVisivel()
    {
        QTest::qWait(1100);
        TTrabalhoBackup Trabalho(fPerguntas, fRelato);
        QStringList Vistos;
        const QString Destino = DestinoNome(QStringLiteral("vigia"));
        const auto Remover = qScopeGuard([&] { fBanco->BancoRemover(Destino); });
        {
            TVigiaProcessos Vigia;
            QCOMPARE(BackupFazer(Trabalho, fIni), QString());
            QCOMPARE(Restaurar(QFileInfo(Trabalho.ArquivoNome()).fileName(), Destino), QString());
            Vistos = Vigia.Vistos() + Vigia.Ambientes();
        }
        const QString Senha =
            TChaveBackup::AbrirChave(TesteLer(Trabalho.ChaveNome()), TesteLer(fPar.Privada));
        QVERIFY(Vistos.size() > 3);
        QVERIFY(!Vistos.filter(QStringLiteral("7z")).isEmpty());
        for (const QString &Segredo : {Senha, fCodigo, QString(fCodigo).remove(QLatin1Char('-'))})
            QCOMPARE(Vistos.filter(Segredo), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_BackupCifrado)
#include "tst_BackupCifrado.moc"
