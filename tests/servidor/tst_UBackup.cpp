#include "UBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UProxyTeste.h"
#include "USSHDTeste.h"
#include "USha512.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
TBackupUsuario Conta(int Porta = TSSHDTeste::Porta(), const QString &Senha = TSSHDTeste::Senha())
{
    return TBackupUsuario(TSSHDTeste::Host(), QString::number(Porta), TSSHDTeste::Usuario(), Senha);
}

// Where a copy to ./backup/Nome travels, on the server's disk.
QString Parcial(const QString &Nome)
{
    return TSSHDTeste::Home() + QStringLiteral("/backup/.") + Nome + QStringLiteral(".orv-parcial");
}

const QString ErroProva =
    QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente");

// 7-Zip's output for Argumentos, Senha on its input (where it asks for one), as the program
// gives it.
QString SeteSaida(const QStringList &Argumentos, const QString &Senha)
{
    QProcess Sete;
    Sete.start(T7Zip::ProgramaLocalizar(), Argumentos);
    Sete.write(Senha.toUtf8() + '\n');
    Sete.closeWriteChannel();
    if (!Sete.waitForFinished(60000) || Sete.exitCode() != 0)
        return QString();
    return QString::fromUtf8(Sete.readAllStandardOutput());
}

// The method 7-Zip lists for an archive's item ("LZMA2:18", "Copy", "LZMA2:18 7zAES"): the
// dictionary it names tells the levels apart.
QString Metodo(const QString &Arquivo, const QString &Senha)
{
    const QString Lista = SeteSaida({QStringLiteral("l"), QStringLiteral("-slt"), Arquivo}, Senha);
    const int Inicio = Lista.lastIndexOf(QStringLiteral("Method = "));
    return Inicio < 0 ? QString()
                      : Lista.mid(Inicio + 9).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// What 7-Zip itself makes of Dados at Nivel (T7Zip::NivelPadrao: without "-mx").
QString DiretoMetodo(const QString &Dados, int Nivel, const QString &Senha)
{
    const QString Arquivo = Dados + QStringLiteral(".direto.7z");
    QFile::remove(Arquivo);
    QStringList Argumentos = {QStringLiteral("a"), Arquivo, Dados};
    if (Nivel != T7Zip::NivelPadrao)
        Argumentos << QStringLiteral("-mx=%1").arg(Nivel);
    // "-p" alone: the password comes on the input. Listing asks for it without the switch.
    if (!Senha.isEmpty())
        Argumentos << QStringLiteral("-p") << QStringLiteral("-mhe=on");
    return SeteSaida(Argumentos, Senha).isNull() ? QString() : Metodo(Arquivo, Senha);
}
} // namespace

class tst_UBackup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    TPerguntasTeste fPerguntas;
    TRelatoTeste fRelato;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
    }

    void init()
    {
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
    }

    // Packs a file and a folder, sends the archive to ./backup/ and fetches it back.
    void realizarEDownload()
    {
        const QString Dados = fDir.filePath(QStringLiteral("dados.bin"));
        const QByteArray Conteudo = TesteAleatorio(3 * 1024 * 1024 + 13);
        TesteGravar(Dados, Conteudo);
        TesteGravar(fDir.filePath(QStringLiteral("pasta/sub/nota.txt")), "nota\n");
        const QString Nome = QStringLiteral("backup_x_2024-03-15_14-05-%1.7z")
                                 .arg(QRandomGenerator::global()->bounded(100000));
        const QString Arquivo = fDir.filePath(Nome);

        TBackup Backup(fPerguntas, fRelato);
        Backup.Compactar(Arquivo, {Dados, fDir.filePath(QStringLiteral("pasta"))});
        QCOMPARE(Backup.ArquivoCompactado(), Arquivo);
        QCOMPARE(TBackup::NuvemCaminho(Arquivo), QStringLiteral("./backup/") + Nome);
        QCOMPARE(TBackup::NuvemCaminho(QStringLiteral("C:\\temp\\b.7z")),
                 QStringLiteral("./backup/b.7z"));
        Backup.Login(Conta());
        Backup.Realizar();
        const QString Remoto = TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
        QCOMPARE(TesteLer(Remoto), TesteLer(Arquivo));

        // Two-argument form, to a path with a space, replacing what is there.
        TSSHDTeste::Gravar(QStringLiteral("dados/com espaço.bin"), "velho");
        Backup.Realizar(Dados, QStringLiteral("./dados/com espaço.bin"));
        QCOMPARE(TesteLer(TSSHDTeste::Home() + QStringLiteral("/dados/com espaço.bin")), Conteudo);

        const QString Baixado = fDir.filePath(QStringLiteral("baixado.7z"));
        Backup.Download(QStringLiteral("./backup/") + Nome, Baixado);
        QCOMPARE(TesteLer(Baixado), TesteLer(Arquivo));
        // Each copy had its own report, titled as its window is, and each was checked.
        QCOMPARE(fRelato.Transferencias,
                 QStringList(
                     {TBackup::EnvioTitulo(), TBackup::EnvioTitulo(), TBackup::DownloadTitulo()}));
        QCOMPARE(fRelato.Conferencias, 3);
        QVERIFY(!fRelato.Copias.isEmpty());
        QCOMPARE(fRelato.Copias.last(),
                 qMakePair(qint64(TesteLer(Arquivo).size()), qint64(TesteLer(Arquivo).size())));
        QCOMPARE(Backup.Sha512().size(), 128);
        QFile::remove(Remoto);
    }

    // The packing level as the settings give it: read as written (blanks around it dropped),
    // used for the archive (0 stores), the measured default (not 7-Zip's own) when unset, and
    // anything but a whole number from 0 to 9 refused with the setting and the file named,
    // before anything is packed. A level set, 7-Zip's own 5 included, wins over the default.
    void nivelCompactacao_data()
    {
        QTest::addColumn<QByteArray>("Linha");
        QTest::addColumn<int>("Nivel"); // -2: refused
        QTest::addColumn<QString>("Senha");
        const int Padrao = TBackup::NivelCompactacaoPadrao;
        const QString Cifra = QStringLiteral("senha do teste");
        QTest::newRow("ausente") << QByteArray() << Padrao << QString();
        QTest::newRow("ausente, cifrado") << QByteArray() << Padrao << Cifra;
        QTest::newRow("vazio") << QByteArray("NivelCompactacao=\n") << Padrao << QString();
        QTest::newRow("0") << QByteArray("nivelcompactacao = 0\n") << 0 << QString();
        QTest::newRow("5") << QByteArray("NivelCompactacao=5\n") << 5 << QString();
        QTest::newRow("5, cifrado") << QByteArray("NivelCompactacao=5\n") << 5 << Cifra;
        QTest::newRow("9 entre aspas")
            << QByteArray("NivelCompactacao=\" 9 \"\n") << 9 << QString();
        QTest::newRow("10") << QByteArray("NivelCompactacao=10\n") << -2 << QString();
        QTest::newRow("-1") << QByteArray("NivelCompactacao=-1\n") << -2 << QString();
        QTest::newRow("texto") << QByteArray("NivelCompactacao=máximo\n") << -2 << QString();
        QTest::newRow("decimal") << QByteArray("NivelCompactacao=5.5\n") << -2 << QString();
    }
    void nivelCompactacao()
    {
        QFETCH(QByteArray, Linha);
        QFETCH(int, Nivel);
        QFETCH(QString, Senha);
        const QString Ini = fDir.filePath(QStringLiteral("nivel.ini"));
        TesteGravar(Ini, "[OrvaSuporte]\nTipo=Ambos\n" + Linha);
        TConfiguracao::ArquivoDefinir(Ini);
        const auto Voltar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        // Larger than level 1's dictionary (256 KiB): 7-Zip shrinks a dictionary to the data,
        // and a smaller file would list the same method at every level.
        const QString Dados = fDir.filePath(QStringLiteral("nivel.sql"));
        TesteGravar(Dados, QByteArray(2 << 20, 'a'));
        const QString Arquivo = fDir.filePath(QStringLiteral("nivel.7z"));
        QFile::remove(Arquivo);
        TBackup Backup(fPerguntas, fRelato);
        if (Nivel == -2) {
            try {
                Backup.Compactar(Arquivo, {Dados});
                QFAIL("nível inválido aceito");
            } catch (const EOrvaErro &e) {
                QVERIFY2(e.Mensagem().contains(QStringLiteral("NivelCompactacao=")) &&
                             e.Mensagem().contains(QDir::toNativeSeparators(Ini)) &&
                             e.Mensagem().contains(QStringLiteral("de 0")),
                         qPrintable(e.Mensagem()));
            }
            QVERIFY(!QFile::exists(Arquivo));
            return;
        }
        QCOMPARE(TBackup::NivelCompactacao(), Nivel);
        Backup.Compactar(Arquivo, {Dados}, nullptr, Senha);
        const QString Feito = Metodo(Arquivo, Senha);
        QCOMPARE(Feito, DiretoMetodo(Dados, Nivel, Senha));
        QVERIFY2(Feito.startsWith(Nivel == 0 ? QLatin1String("Copy") : QLatin1String("LZMA2:")),
                 qPrintable(Feito));
        // Unset is not 7-Zip's own default; a level set is not the default either.
        const bool Definido = !Linha.isEmpty() && Linha.trimmed() != "NivelCompactacao=";
        const int Outro = Definido ? TBackup::NivelCompactacaoPadrao : T7Zip::NivelPadrao;
        QVERIFY2(Feito != DiretoMetodo(Dados, Outro, Senha), qPrintable(Feito));
    }

    void falhas()
    {
        const QString Dados = fDir.filePath(QStringLiteral("pequeno.txt"));
        TesteGravar(Dados, "pequeno\n");
        {
            TBackup Backup(fPerguntas, fRelato); // no login yet
            QVERIFY(!TesteErro([&] {
                         Backup.Realizar(Dados, QStringLiteral("./backup/x"));
                     }).isEmpty());
        }
        {
            TBackup Backup(fPerguntas, fRelato);
            QVERIFY(TesteErro([&] {
                        Backup.Login(Conta(TSSHDTeste::Porta(), QStringLiteral("errada")));
                    }).contains(QStringLiteral("uth"), Qt::CaseInsensitive));
        }
        {
            TBackup Backup(fPerguntas, fRelato);
            QVERIFY(TesteErro([&] {
                        Backup.Login(TBackupUsuario(TSSHDTeste::Host(), QStringLiteral("22x"),
                                                    TSSHDTeste::Usuario(), TSSHDTeste::Senha()));
                    }).contains(QStringLiteral("porta")));
        }
        {
            TBackup Backup(fPerguntas, fRelato);
            Backup.Login(Conta());
            const QString Ausente = fDir.filePath(QStringLiteral("nao-existe.7z"));
            QVERIFY(!TesteErro([&] {
                         Backup.Realizar(Ausente, QStringLiteral("./backup/nao-existe.7z"));
                     }).isEmpty());
            QVERIFY(!TesteErro([&] {
                         Backup.Download(QStringLiteral("./backup/nao-existe.7z"),
                                         fDir.filePath(QStringLiteral("nada")));
                     }).isEmpty());
            // The user cancels: the copy stops at its first report and nothing is proven.
            TEstado::CancelamentoPedir();
            QCOMPARE(TesteErro(
                         [&] { Backup.Realizar(Dados, QStringLiteral("./backup/cancelado.txt")); }),
                     QStringLiteral("<cancelado>"));
            TEstado::Redefinir();
        }
    }

    // The server's sha512sum is replaced by a fake placed first on its PATH; the host key of
    // that second server is put to the user, who accepts it.
    void prova_data()
    {
        QTest::addColumn<QByteArray>("Falso");
        QTest::addColumn<bool>("Aceito");
        QTest::newRow("maiúsculas") << QByteArray("/usr/bin/sha512sum \"$@\" | tr a-f A-F") << true;
        QTest::newRow("outro arquivo")
            << QByteArray("echo 'cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                          "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e  x'")
            << false;
        QTest::newRow("nada") << QByteArray("exit 0") << false;
        QTest::newRow("alterado depois do envio")
            << QByteArray("echo alterado >> \"$1\"; /usr/bin/sha512sum \"$@\"") << false;
    }
    void prova()
    {
        QFETCH(QByteArray, Falso);
        QFETCH(bool, Aceito);
        SSHD_EXTRA_EXIGIR();
        TSSHDFalso Servidor(QStringLiteral("sha512sum"), Falso);

        const QString Local = fDir.filePath(QStringLiteral("prova.bin"));
        TesteGravar(Local, TesteAleatorio(200000));
        TBackup Backup(fPerguntas, fRelato);
        Backup.Login(Conta(Servidor.Porta()));
        QCOMPARE(fPerguntas.ChavesPerguntadas.size(), 1);
        const TChaveHost Chave = fPerguntas.ChavesPerguntadas[0];
        QCOMPARE(Chave.Tipo, TSSHDTeste::ChaveTipo());
        QVERIFY(Chave.ImpressaoDigital.startsWith(QStringLiteral("SHA256:")));
        QCOMPARE(Chave.Porta, Servidor.Porta());

        // A good file of that name is there: it is replaced only by a proven copy.
        const QString Remoto = QStringLiteral("./backup/prova %1.bin").arg(QTest::currentDataTag());
        const QString NoServidor = TSSHDTeste::Home() + Remoto.mid(1);
        TSSHDTeste::Gravar(Remoto.mid(2), "bom");
        const QStringList Antes = QDir(TSSHDTeste::Home() + QStringLiteral("/backup"))
                                      .entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(TesteErro([&] { Backup.Realizar(Local, Remoto); }),
                 Aceito ? QString()
                        : ErroProva + QStringLiteral("\nA cópia parcial no servidor foi apagada."));
        QCOMPARE(TesteLer(NoServidor), Aceito ? TesteLer(Local) : QByteArray("bom"));
        // No partial copy stays behind, proven or not.
        QCOMPARE(QDir(TSSHDTeste::Home() + QStringLiteral("/backup"))
                     .entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 Antes);
        QFile::remove(NoServidor);
    }

    // A send cut by the link or stopped half-way leaves the part that arrived under the hidden
    // name, never under the final one, and the message says the next send goes on from it.
    void envioInterrompido_data()
    {
        QTest::addColumn<bool>("Parar");
        QTest::newRow("enlace cortado") << false;
        QTest::newRow("parado") << true;
    }
    void envioInterrompido()
    {
        QFETCH(bool, Parar);
        constexpr qint64 MiB = 1 << 20;
        const QString Local = fDir.filePath(QStringLiteral("interrompido.bin"));
        TesteGravar(Local, TesteAleatorio(8 * MiB));
        TProxyTeste::TOpcoes Opcoes;
        if (Parar) {
            Opcoes.Taxa = 2 * MiB;
            fRelato.Interromper = [](const QString &Texto) {
                if (Texto == QLatin1String("copia"))
                    TEstado::CancelamentoPedir();
            };
        } else {
            Opcoes = {TProxyTeste::TModo::Cortar, 3 * MiB, TProxyTeste::TSentido::Ida, 0, 0};
        }
        TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
        const QString Final = TSSHDTeste::Home() + QStringLiteral("/backup/interrompido.bin");
        QString Erro;
        {
            TBackup Backup(fPerguntas, fRelato);
            Backup.Login(Conta(Proxy.Porta()));
            Erro = TesteErro(
                [&] { Backup.Realizar(Local, QStringLiteral("./backup/interrompido.bin")); });
        }
        TEstado::Redefinir();
        if (Parar) {
            QCOMPARE(Erro, QStringLiteral("<cancelado>"));
        } else {
            QVERIFY2(Erro.contains(QStringLiteral("Verifique a conexão")) &&
                         Erro.endsWith(QStringLiteral("A parte já enviada ficou no servidor "
                                                      "(./backup/.interrompido.bin.orv-parcial): "
                                                      "o próximo envio continua dela em vez de "
                                                      "começar do zero.")),
                     qPrintable(Erro));
            QVERIFY(QFileInfo(Parcial(QStringLiteral("interrompido.bin"))).size() > 0);
        }
        QVERIFY(!QFile::exists(Final));
        QFile::remove(Parcial(QStringLiteral("interrompido.bin")));
    }

    // A send cut at several points goes on from what reached the server: the partial copy's
    // bytes are kept, only the rest travels (counted by a second proxy), and the whole is
    // proven. A partial copy of another archive is never touched.
    void envioRetomado_data()
    {
        QTest::addColumn<qint64>("Corte"); // bytes client to server before the link is cut
        QTest::newRow("na abertura") << qint64(12 * 1024);
        QTest::newRow("no começo") << qint64(600 * 1024);
        QTest::newRow("no meio") << qint64(4 << 20);
        QTest::newRow("perto do fim") << qint64(7 << 20);
    }
    void envioRetomado()
    {
        QFETCH(qint64, Corte);
        const qint64 Total = (8 << 20) + 77;
        const QString Nome = QStringLiteral("retomado.bin");
        const QString Local = fDir.filePath(Nome);
        TesteGravar(Local, TesteAleatorio(Total));
        TSSHDTeste::Gravar(QStringLiteral("backup/.outro.bin.orv-parcial"), "de outro arquivo");
        TBackup Backup(fPerguntas, fRelato);
        {
            TProxyTeste Corta(TSSHDTeste::Porta(), {TProxyTeste::TModo::Cortar, Corte,
                                                    TProxyTeste::TSentido::Ida, 0, 0});
            // A cut during the login leaves nothing to go on from.
            if (!TesteErro([&] { Backup.Login(Conta(Corta.Porta())); }).isEmpty())
                QSKIP("o corte caiu antes do login");
            QVERIFY(!TesteErro([&] {
                         Backup.Realizar(Local, QStringLiteral("./backup/") + Nome);
                     }).isEmpty());
        }
        // The server's side writes what it read after the cut: wait until it stops growing.
        qint64 Ficou = -1;
        for (qint64 Antes = -2; Ficou != Antes; QTest::qWait(300)) {
            Antes = Ficou;
            Ficou = QFileInfo::exists(Parcial(Nome)) ? QFileInfo(Parcial(Nome)).size() : 0;
        }
        QVERIFY2(Ficou < Total, qPrintable(QString::number(Ficou)));
        // The server's side loses at most what its channel window held (2 MiB) at the cut.
        if (Corte >= (4 << 20))
            QVERIFY2(Ficou > 0, qPrintable(QString::number(Ficou)));

        TProxyTeste Conta2(TSSHDTeste::Porta());
        Backup.Login(Conta(Conta2.Porta()));
        const qint64 Login = Conta2.BytesIda();
        Backup.Realizar(Local, QStringLiteral("./backup/") + Nome);
        const qint64 Movidos = Conta2.BytesIda() - Login;
        QCOMPARE(Backup.RetomadoDe(), Ficou);
        // The rest, plus SFTP's and SSH's own bytes (a few percent) and the commands.
        QVERIFY2(
            Movidos >= Total - Ficou && Movidos <= (Total - Ficou) * 105 / 100 + 64 * 1024,
            qPrintable(
                QStringLiteral("%1 de %2, retomado de %3").arg(Movidos).arg(Total).arg(Ficou)));
        const QString Remoto = TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
        QCOMPARE(TesteLer(Remoto), TesteLer(Local));
        QCOMPARE(Backup.Sha512(), TSha512::ArquivoHex(Local).toLower());
        QVERIFY(!QFile::exists(Parcial(Nome)));
        QCOMPARE(TesteLer(Parcial(QStringLiteral("outro.bin"))), QByteArray("de outro arquivo"));
        QFile::remove(Remoto);
        QFile::remove(Parcial(QStringLiteral("outro.bin")));
    }

    // What sits under the hidden name is trusted only as far as the server's digest proves it:
    // anything else is sent again from the start, and nothing is written through a link.
    void parcialRecusada_data()
    {
        QTest::addColumn<QString>("Forma");
        QTest::newRow("prefixo alterado") << QStringLiteral("alterado");
        QTest::newRow("maior que o local") << QStringLiteral("maior");
        QTest::newRow("vazia") << QStringLiteral("vazia");
        QTest::newRow("link para outro arquivo") << QStringLiteral("link");
    }
    void parcialRecusada()
    {
        QFETCH(QString, Forma);
        const qint64 Total = (2 << 20) + 5;
        const QString Nome = QStringLiteral("recusada.bin");
        const QString Local = fDir.filePath(Nome);
        const QByteArray Conteudo = TesteAleatorio(Total);
        TesteGravar(Local, Conteudo);
        const QString Alvo = TSSHDTeste::Home() + QStringLiteral("/alvo.bin");
        if (Forma == QLatin1String("alterado")) {
            QByteArray Prefixo = Conteudo.left(Total / 2);
            Prefixo[1000] = char(Prefixo[1000] ^ 1);
            TSSHDTeste::Gravar(QStringLiteral("backup/.recusada.bin.orv-parcial"), Prefixo);
        } else if (Forma == QLatin1String("maior")) {
            TSSHDTeste::Gravar(QStringLiteral("backup/.recusada.bin.orv-parcial"),
                               Conteudo + "mais");
        } else if (Forma == QLatin1String("vazia")) {
            TSSHDTeste::Gravar(QStringLiteral("backup/.recusada.bin.orv-parcial"), QByteArray());
        } else {
            // A link whose target holds the very prefix: still never followed.
            TSSHDTeste::Gravar(QStringLiteral("alvo.bin"), Conteudo.left(Total / 2));
            QVERIFY(QFile::link(Alvo, Parcial(Nome)));
        }
        TProxyTeste Contador(TSSHDTeste::Porta());
        TBackup Backup(fPerguntas, fRelato);
        Backup.Login(Conta(Contador.Porta()));
        const qint64 Login = Contador.BytesIda();
        Backup.Realizar(Local, QStringLiteral("./backup/") + Nome);
        QCOMPARE(Backup.RetomadoDe(), qint64(0));
        QVERIFY(Contador.BytesIda() - Login >= Total);
        const QString Remoto = TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
        QCOMPARE(TesteLer(Remoto), Conteudo);
        QVERIFY(!QFileInfo(Remoto).isSymLink());
        if (Forma == QLatin1String("link"))
            QCOMPARE(TesteLer(Alvo), Conteudo.left(Total / 2));
        QFile::remove(Remoto);
        QFile::remove(Alvo);
    }

    // The server unknown to an empty known-hosts file, its key refused: no login, nothing kept.
    void chaveRecusada()
    {
        QTemporaryDir Vazia;
        const QString Conhecidos = Vazia.filePath(QStringLiteral("known_hosts"));
        const auto Volta = qScopeGuard(
            [Antes = TLibSSH2::ConhecidosArquivo()] { TLibSSH2::ConhecidosArquivoDefinir(Antes); });
        TLibSSH2::ConhecidosArquivoDefinir(Conhecidos);
        fPerguntas.Confiar = false;
        TBackup Backup(fPerguntas, fRelato);
        QVERIFY(!TesteErro([&] { Backup.Login(Conta()); }).isEmpty());
        QCOMPARE(fPerguntas.ChavesPerguntadas.size(), 1);
        QVERIFY(!QFile::exists(Conhecidos));
    }
};

QTEST_GUILESS_MAIN(tst_UBackup)
#include "tst_UBackup.moc"
