/*
 * Drives TTransferencia end to end against the test SSH server. It covers listing a remote folder
 * and downloading chosen files into a local folder, with numbering of clashing names, unpacking of
 * .7z archives and digest checks. It also covers packing local files into temp.7z and sending it.
 * TPerguntasTeste supplies typed answers, and TRelatoTeste records status lines, stages,
 * transfers, progress and digest checks; its Interromper hook lets a case act at a given text, for
 * example changing the remote file or stopping a proxy mid-run. TProxyTeste sits between client
 * and server to cut or silence the link. initTestCase sets the environment and known-hosts file
 * once, and init resets shared state and the remote folders before every case.
 */
#include "U7Zip.h"
#include "UBackup.h"
#include "UChaveBackup.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UPacoteTeste.h"
#include "UProxyTeste.h"
#include "USSHDTeste.h"
#include "UTesteBase.h"
#include "UTransferencia.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>
#endif

namespace {
using TArvore = QList<QPair<QString, QStringList>>;

// Login for the test server; cases pass another port to go through a proxy or a fake server, or
// another password to force a refused login.
TBackupUsuario Conta(int Porta = TSSHDTeste::Porta(), const QString &Senha = TSSHDTeste::Senha())
{
    return TBackupUsuario(TSSHDTeste::Host(), QString::number(Porta), TSSHDTeste::Usuario(), Senha);
}

QStringList Itens(const QString &Pasta)
{
    // Hidden entries are included so a leftover such as .temp.7z.orv-parcial is counted. Names are
    // sorted, so comparisons with fixed lists are stable.
    return QDir(Pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDir::Name);
}

// Every file under Pasta, by relative path, with its content.
QMap<QString, QByteArray> Arquivos(const QString &Pasta)
{
    QMap<QString, QByteArray> Mapa;
    // Recursive and files only: keys are relative paths such as pasta/a.txt, so empty folders are
    // not seen.
    QDirIterator It(Pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Caminho = It.next();
        Mapa.insert(QDir(Pasta).relativeFilePath(Caminho), TesteLer(Caminho));
    }
    return Mapa;
}

constexpr qint64 MiB = 1024 * 1024;

// Puts De in Para's place in one step, as a rename on the server does (QFile::rename refuses
// an existing target).
bool Substituir(const QString &De, const QString &Para)
{
#ifdef Q_OS_WIN
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite Para; a nonzero return means success.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(De.utf16()),
                       reinterpret_cast<const wchar_t *>(Para.utf16()), MOVEFILE_REPLACE_EXISTING);
#else
    // POSIX rename replaces an existing target; 0 means success.
    return ::rename(QFile::encodeName(De).constData(), QFile::encodeName(Para).constData()) == 0;
#endif
}

// Text expected when the server's digest of the sent archive does not match the local one.
const QString ErroProva =
    QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente");
} // namespace

class tst_UTransferencia : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fDir;
    QString fTemp; // the run's private folder, where temp.7z is made
    // Answers given when the run asks something, such as a backup code; fresh for every case.
    TPerguntasTeste fPerguntas;
    // Records what the run reports; its Interromper callback is called with report texts such as
    // "copia" and "conferindo".
    TRelatoTeste fRelato;

    static QString Home(const QString &Caminho)
    {
        return TSSHDTeste::Home() + QLatin1Char('/') + Caminho;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        // Temporary and data folders are pointed into fDir before any case, so runs stay inside
        // the test's own folder.
        fTemp = fDir.filePath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(fTemp));
        qputenv("XDG_DATA_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("dados"))));
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
    }

    void init()
    {
        // Resets the shared state that the cancel cases set through CancelamentoPedir.
        TEstado::Redefinir();
        fPerguntas = TPerguntasTeste();
        fRelato = TRelatoTeste();
        // The run's private folder, where temp.7z is made: a fresh one for each case.
        QDir(fTemp).removeRecursively();
        // The old folder was removed just above, so Itens(fTemp) never counts files from an
        // earlier case.
        fTemp = TExecUtils::PastaExecucao();
        // Empties the three remote folders the cases write to, through the server's home.
        for (const char *Pasta : {"entrega", "dados", "temp"})
            QDir(Home(QLatin1String(Pasta))).removeRecursively();
    }

    void cleanupTestCase() { QDir(Home(QStringLiteral("temp"))).removeRecursively(); }

    // Subfolders in listing order, then "/" for the folder itself; a status line per stage and
    // per folder.
    void listar()
    {
        TSSHDTeste::Gravar(QStringLiteral("entrega/b/dois.txt"), "2");
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/um.txt"), "1");
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/tres.txt"), "3");
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        // Listar logs in by itself from the account it is given.
        const QList<TTransferencia::TCategoria> Categorias =
            TTransferencia::Listar(Conta(), QStringLiteral("./entrega/"), fPerguntas, fRelato);
        TArvore Arvore;
        for (const auto &Categoria : Categorias)
            Arvore.append({Categoria.Entrada, Categoria.Arquivos});
        // a/ lists tres.txt before um.txt, so files within a folder come in name order, not write
        // order.
        QCOMPARE(Arvore,
                 (TArvore{{"a/", {"tres.txt", "um.txt"}}, {"b/", {"dois.txt"}}, {"/", {"x.txt"}}}));
        // The status text has two spaces before the count, with the entry on its own line; with 3
        // entries the count runs from 1 de 3 to 3 de 3.
        QCOMPARE(fRelato.Situacoes,
                 QStringList({QStringLiteral("Fazendo login na nuvem"),
                              QStringLiteral("Obtendo a lista de diretórios"),
                              QStringLiteral("Obtendo os arquivos do diretório  (1 de 3)\na/"),
                              QStringLiteral("Obtendo os arquivos do diretório  (2 de 3)\nb/"),
                              QStringLiteral("Obtendo os arquivos do diretório  (3 de 3)\n/")}));
        // Listing reports status lines only, never stages.
        QVERIFY(fRelato.Etapas.isEmpty());

        // A refused login ends the listing at its first status line.
        fRelato = TRelatoTeste();
        // TesteErro gives the message the lambda failed with: empty on success, "<cancelado>" on a
        // stop.
        QCOMPARE(TesteErro([&] {
                     TTransferencia::Listar(Conta(TSSHDTeste::Porta(), QStringLiteral("errada")),
                                            QStringLiteral("./entrega/"), fPerguntas, fRelato);
                 }),
                 QStringLiteral("Authentication by password failed."));
        QCOMPARE(fRelato.Situacoes, QStringList{QStringLiteral("Fazendo login na nuvem")});
    }

    // Byte-identical copies into a folder the run makes; same names numbered; ".7z" (exactly)
    // unpacked beside itself.
    void baixar()
    {
        // An odd size a little over 3 MiB, checked byte for byte and as the final progress pair.
        const QByteArray Grande = TesteAleatorio(3 * 1024 * 1024 + 7);
        const QByteArray Zip = TesteAleatorio(1000);
        const QByteArray Pacote = Arquivo7z(QStringLiteral("conteudo.txt"), "dentro");
        // B.7Z must stay packed: only the exact lowercase ".7z" ending is unpacked.
        const QByteArray Maiusculo = Arquivo7z(QStringLiteral("maiusculo.txt"), "nao");
        TSSHDTeste::Gravar(QStringLiteral("entrega/pacote.7z"), Pacote);
        TSSHDTeste::Gravar(QStringLiteral("entrega/B.7Z"), Maiusculo);
        TSSHDTeste::Gravar(QStringLiteral("entrega/c.zip"), Zip);
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/mesmo.txt"), "A");
        TSSHDTeste::Gravar(QStringLiteral("entrega/b/mesmo.txt"), "B");
        TSSHDTeste::Gravar(QStringLiteral("entrega/pasta ção/relatório 1.txt"), "relatório");
        // Lives under dados/temp rather than entrega: any remote path can be fetched, not only
        // listed folders.
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/grande.bin"), Grande);
        // The doubled slash is what the top-folder entry "/" gives when joined to "./entrega/";
        // the local name is still taken after the last slash.
        const QStringList Remotos{"./entrega//pacote.7z",    "./entrega//B.7Z",
                                  "./entrega//c.zip",        "./entrega/a/mesmo.txt",
                                  "./entrega/b/mesmo.txt",   "./entrega/pasta ção/relatório 1.txt",
                                  "./dados/temp//grande.bin"};
        const QString Saida = fDir.filePath(QStringLiteral("saida"));
        // What the folder held before is kept as it was: the copies and the unpacked items
        // take numbered names.
        TesteGravar(Saida + QStringLiteral("/mesmo.txt"), "meu");
        TesteGravar(Saida + QStringLiteral("/conteudo.txt"), "meu também");

        QCOMPARE(TesteErro([&] {
                     TTransferencia::Baixar(Conta(), Remotos, Saida + QLatin1Char('/'), fPerguntas,
                                            fRelato);
                 }),
                 QString());
        // Trace: mesmo.txt already held "meu", so a/mesmo.txt becomes mesmo (2).txt and
        // b/mesmo.txt becomes mesmo (3).txt. pacote.7z is kept and its conteudo.txt unpacks as
        // conteudo (2).txt because conteudo.txt was already there.
        const QMap<QString, QByteArray> Esperado{{"pacote.7z", Pacote},
                                                 {"conteudo.txt", "meu também"},
                                                 {"conteudo (2).txt", "dentro"},
                                                 {"B.7Z", Maiusculo},
                                                 {"c.zip", Zip},
                                                 {"mesmo.txt", "meu"},
                                                 {"mesmo (2).txt", "A"},
                                                 {"mesmo (3).txt", "B"},
                                                 {"relatório 1.txt", "relatório"},
                                                 {"grande.bin", Grande}};
        QCOMPARE(Arquivos(Saida), Esperado);
        // Each copy was proven by the server's digest.
        QCOMPARE(fRelato.Conferencias, 7);

        // One login stage plus one stage per remote file (7 in all); unpacking adds none.
        QStringList Etapas{QStringLiteral("Fazendo login na nuvem")};
        for (int i = 1; i <= 7; ++i)
            Etapas << QStringLiteral("Fazendo o download dos arquivos (%1 de 7)").arg(i);
        QCOMPARE(fRelato.Etapas, Etapas);
        QCOMPARE(fRelato.Transferencias, QStringList(7, TBackup::DownloadTitulo()));
        // grande.bin is fetched last, and both numbers of its final progress pair equal its full
        // size.
        QCOMPARE(fRelato.Copias.last(), qMakePair(qint64(Grande.size()), qint64(Grande.size())));
    }

    // An encrypted backup fetched as a file opens with the code typed (this test has no
    // credential store); a wrong code unpacks nothing.
    void baixarCifrado_data()
    {
        QTest::addColumn<QStringList>("Codigos"); // typed, one per question
        QTest::addColumn<bool>("Aberto");
        // A wrong code first, then the right one ('*' is replaced by the generated code below), so
        // a wrong answer leads to asking again.
        QTest::newRow("código certo") << QStringList{"errado", "*"} << true;
        // With no answers the question is still asked, but nothing opens and the run ends with an
        // error.
        QTest::newRow("sem código") << QStringList() << false;
    }
    void baixarCifrado()
    {
        QFETCH(QStringList, Codigos);
        QFETCH(bool, Aberto);
        const QString Codigo = TChaveBackup::CodigoGerar();
        const QString Senha = TChaveBackup::SenhaGerar();
        const QString Local = fDir.filePath(QStringLiteral("cifrado/backup_x.7z"));
        TesteGravar(fDir.filePath(QStringLiteral("cifrado/conteudo.sql")), "segredo");
        T7Zip Zip;
        Zip.NomesOcultar(true);
        Zip.Compactar(fDir.filePath(QStringLiteral("cifrado/conteudo.sql")), Local, Senha);
        TSSHDTeste::Gravar(QStringLiteral("entrega/backup_x.7z"), TesteLer(Local));
        // The .chave file beside the archive holds the password sealed with the code, so the typed
        // code is needed to open the archive.
        TSSHDTeste::Gravar(QStringLiteral("entrega/backup_x.7z.chave"),
                           TChaveBackup::Selar(Senha, {}, Codigo));
        // One entry is used per question, in order.
        fPerguntas.Codigos = Codigos.replaceInStrings(QStringLiteral("*"), Codigo);
        const QString Saida = fDir.filePath(QStringLiteral("saida cifrada"));
        const QString Erro = TesteErro([&] {
            TTransferencia::Baixar(Conta(), {"./entrega//backup_x.7z"}, Saida + QLatin1Char('/'),
                                   fPerguntas, fRelato);
        });
        QCOMPARE(Erro.isEmpty(), Aberto);
        // A wrong or missing code must leave no conteudo.sql in the output folder.
        QCOMPARE(TesteLer(Saida + QStringLiteral("/conteudo.sql")),
                 Aberto ? QByteArray("segredo") : QByteArray("<ausente>"));
        QVERIFY(!fPerguntas.CodigosPedidos.isEmpty());
        // Removed so the next data row starts with no output folder.
        QDir(Saida).removeRecursively();
    }

    // The first failure ends the run with its message: what came before stays, the rest is not
    // attempted.
    void baixarFalhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Mensagem"); // part of the error's text
        QTest::addColumn<QStringList>("Presentes");
        QTest::addColumn<int>("Etapas");
        // removido: y.7z is never written, so the second of the three files fails after x.txt has
        // arrived; 3 stages means login plus two files.
        QTest::newRow("arquivo removido depois da lista") << "removido"
                                                          << "" << QStringList{"x.txt"} << 3;
        // senha7z: y.7z is copied but has a password, so unpacking it fails; z.txt is never
        // fetched.
        QTest::newRow("7z com senha") << "senha7z"
                                      << "" << QStringList{"x.txt", "y.7z"} << 3;
        // destino: the output folder's parent does not exist, so the run stops after login and
        // before any file.
        QTest::newRow("destino sem pasta pai")
            << "destino"
            << "Erro ao criar o diretório de destino: " << QStringList() << 1;
        // A refused login is the only stage, and no output folder is made.
        QTest::newRow("login recusado")
            << "login"
            << "Authentication by password failed." << QStringList() << 1;
    }
    void baixarFalhas()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Mensagem);
        QFETCH(QStringList, Presentes);
        QFETCH(int, Etapas);
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        TSSHDTeste::Gravar(QStringLiteral("entrega/z.txt"), "z");
        // y.7z is left out only for removido, so the file named in the list is missing when it is
        // fetched.
        if (Caso != QLatin1String("removido"))
            TSSHDTeste::Gravar(
                QStringLiteral("entrega/y.7z"),
                Arquivo7z(QStringLiteral("y.txt"), "y",
                          Caso == QLatin1String("senha7z") ? QStringLiteral("s") : QString()));
        QString Saida = fDir.filePath(QStringLiteral("falha-") + Caso);
        if (Caso == QLatin1String("destino"))
            Saida += QStringLiteral("/nao/existe");
        const QString Senha =
            Caso == QLatin1String("login") ? QStringLiteral("errada") : TSSHDTeste::Senha();

        const QString Erro = TesteErro([&] {
            TTransferencia::Baixar(Conta(TSSHDTeste::Porta(), Senha),
                                   {"./entrega//x.txt", "./entrega//y.7z", "./entrega//z.txt"},
                                   Saida + QLatin1Char('/'), fPerguntas, fRelato);
        });
        QVERIFY(!Erro.isEmpty());
        QVERIFY2(Erro.contains(Mensagem), qPrintable(Erro));
        if (Caso == QLatin1String("destino"))
            QVERIFY2(Erro.endsWith(QDir::toNativeSeparators(Saida + QLatin1Char('/'))),
                     qPrintable(Erro));
        // The output folder exists in every row except the missing parent and the refused login.
        QCOMPARE(QDir(Saida).exists(),
                 Caso != QLatin1String("destino") && Caso != QLatin1String("login"));
        QCOMPARE(Itens(Saida), Presentes);
        QCOMPARE(int(fRelato.Etapas.size()), Etapas);
    }

    // A name that is no plain file name on Windows refuses the run before anything starts,
    // with the name in the message.
    void baixarNomeInvalido_data()
    {
        QTest::addColumn<QString>("Nome");
        // Windows separators that climb out of the output folder, the reserved names CON and
        // nul.txt, a colon and a trailing dot are all refused.
        QTest::newRow("caminho do Windows") << "..\\..\\AppData\\Roaming\\Microsoft\\Windows\\"
                                               "Start Menu\\Programs\\Startup\\x.bat";
        QTest::newRow("CON") << "CON";
        QTest::newRow("nul.txt") << "nul.txt";
        QTest::newRow("dois pontos") << "a:b";
        QTest::newRow("ponto final") << "fim.";
    }
    void baixarNomeInvalido()
    {
        QFETCH(QString, Nome);
        TSSHDTeste::Gravar(QStringLiteral("entrega/ok.txt"), "ok");
        const QString Saida = fDir.filePath(QStringLiteral("invalido"));
        const QString Erro = TesteErro([&] {
            // ok.txt is valid and listed first, yet nothing is fetched: the whole list is checked
            // up front.
            TTransferencia::Baixar(Conta(), {"./entrega//ok.txt", "./entrega//" + Nome},
                                   Saida + QLatin1Char('/'), fPerguntas, fRelato);
        });
        QVERIFY2(Erro.startsWith(QStringLiteral("O arquivo \"%1\" do servidor não pode ser "
                                                "baixado: ")
                                     .arg(Nome)),
                 qPrintable(Erro));
        // Not even the login stage began, so names are checked before logging in.
        QVERIFY(fRelato.Etapas.isEmpty());
        QVERIFY(!QDir(Saida).exists());
    }

    // A link cut mid-copy: the file of that name already in the folder stays byte-identical and
    // nothing else is left there.
    void baixarCortado()
    {
        // An 8 MiB file, and the proxy cuts the link after 2 MiB, so the copy stops part way.
        TSSHDTeste::Gravar(QStringLiteral("entrega/grande.bin"), TesteAleatorio(8 * MiB));
        const QString Saida = fDir.filePath(QStringLiteral("cortado"));
        const QByteArray Meu = TesteAleatorio(100000);
        TesteGravar(Saida + QStringLiteral("/grande.bin"), Meu);
        TProxyTeste::TOpcoes Opcoes;
        Opcoes.Modo = TProxyTeste::TModo::Cortar;
        Opcoes.Bytes = 2 * MiB;
        Opcoes.Sentido = TProxyTeste::TSentido::Volta;
        TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
        const QString Erro = TesteErro([&] {
            TTransferencia::Baixar(Conta(Proxy.Porta()), {"./entrega//grande.bin"},
                                   Saida + QLatin1Char('/'), fPerguntas, fRelato);
        });
        QVERIFY2(Erro.startsWith(QStringLiteral("O arquivo \"./entrega//grande.bin\" do servidor "
                                                "chegou incompleto")),
                 qPrintable(Erro));
        // The existing grande.bin keeps its 100000 bytes, and no partial or numbered copy is left
        // beside it.
        QCOMPARE(Arquivos(Saida), (QMap<QString, QByteArray>{{"grande.bin", Meu}}));
        QCOMPARE(Itens(Saida), QStringList{"grande.bin"});
    }

    // The file changes on the server while it is fetched: what came is not what the server
    // holds, and nothing is kept.
    void baixarAlterado_data()
    {
        QTest::addColumn<bool>("Substituido"); // replaced by another file, else appended to
        QTest::newRow("acrescentado") << false;
        QTest::newRow("substituído") << true;
    }
    void baixarAlterado()
    {
        QFETCH(bool, Substituido);
        TSSHDTeste::Gravar(QStringLiteral("entrega/mudando.bin"), TesteAleatorio(8 * MiB));
        const QString Remoto = Home(QStringLiteral("entrega/mudando.bin"));
        bool Mudou = false;
        // The hook runs for every report; at the first "copia" report it changes the remote file
        // once, while the download is under way.
        fRelato.Interromper = [&](const QString &Texto) {
            if (Texto != QLatin1String("copia") || Mudou)
                return;
            Mudou = true;
            if (Substituido) {
                TSSHDTeste::Gravar(QStringLiteral("entrega/novo.bin"), TesteAleatorio(8 * MiB));
                // A new file of the same 8 MiB size with other bytes, so only the digest can tell.
                QVERIFY(Substituir(Home(QStringLiteral("entrega/novo.bin")), Remoto));
            } else {
                QFile Arquivo(Remoto);
                QVERIFY(Arquivo.open(QIODevice::Append));
                // Appending 4 bytes leaves the first 8 MiB as they were.
                Arquivo.write("mais");
            }
        };
        // The data tag keeps the two rows' output folders apart.
        const QString Saida = fDir.filePath(QStringLiteral("alterado-") + QTest::currentDataTag());
        const QString Erro = TesteErro([&] {
            TTransferencia::Baixar(Conta(), {"./entrega//mudando.bin"}, Saida + QLatin1Char('/'),
                                   fPerguntas, fRelato);
        });
        QVERIFY(Mudou);
        QVERIFY2(Erro.startsWith(QStringLiteral("O arquivo \"./entrega//mudando.bin\" do servidor "
                                                "não foi copiado corretamente")),
                 qPrintable(Erro));
        // Nothing is kept: the output folder has no entries.
        QCOMPARE(Itens(Saida), QStringList());
    }

    // The link goes silent while the server proves a download: the dead-link message within
    // the limit (TempoLimiteConexao), or the stop; the unproven copy is not kept.
    void baixarConferenciaParada_data()
    {
        QTest::addColumn<bool>("Cancelar");
        QTest::newRow("enlace morto") << false;
        QTest::newRow("Cancelar") << true;
    }
    void baixarConferenciaParada()
    {
        QFETCH(bool, Cancelar);
        const QString Ini = fDir.filePath(QStringLiteral("limite.ini"));
        // A 3-second limit keeps the dead-link case short. The scope guard restores the default
        // configuration even when a check returns early.
        TesteGravar(Ini, "[OrvaSuporte]\nTempoLimiteConexao=3\n");
        TConfiguracao::ArquivoDefinir(Ini);
        const auto Restaurar = qScopeGuard([] { TConfiguracao::ArquivoDefinir(QString()); });
        TSSHDTeste::Gravar(QStringLiteral("entrega/prova.bin"), TesteAleatorio(MiB));
        TProxyTeste Proxy(TSSHDTeste::Porta());
        // At the "conferindo" report the server is computing the digest; stopping the proxy there
        // silences the link at that exact point.
        fRelato.Interromper = [&](const QString &Texto) {
            if (Texto != QLatin1String("conferindo"))
                return;
            Proxy.Parar();
            if (Cancelar)
                QTimer::singleShot(300, [] { TEstado::CancelamentoPedir(); });
        };
        const QString Saida = fDir.filePath(QStringLiteral("parada-") + QTest::currentDataTag());
        const QString Erro = TesteErro([&] {
            TTransferencia::Baixar(Conta(Proxy.Porta()), {"./entrega//prova.bin"},
                                   Saida + QLatin1Char('/'), fPerguntas, fRelato);
        });
        // Exactly one digest check was started before the link went silent.
        QCOMPARE(fRelato.Conferencias, 1);
        if (Cancelar)
            QCOMPARE(Erro, QStringLiteral("<cancelado>"));
        else
            QVERIFY2(Erro.contains(QStringLiteral("não respondeu por 3 segundos durante o comando "
                                                  "\"sha512sum")),
                     qPrintable(Erro));
        QCOMPARE(Itens(Saida), QStringList());
    }

    // Packed into temp.7z in the temporary folder (an old one replaced) and sent to temp/ of
    // the base directory, replacing the remote one; proven; the remote path returned.
    void enviar_data()
    {
        QTest::addColumn<QString>("Diretorio");
        QTest::addColumn<bool>("ComArquivos");
        QTest::newRow("arquivos para dados/temp/") << "dados/temp/" << true;
        // "/temp/" is the empty-base form, and no local files gives an archive that extracts to
        // nothing.
        QTest::newRow("nada para /temp/") << "/temp/" << false;
    }
    void enviar()
    {
        QFETCH(QString, Diretorio);
        QFETCH(bool, ComArquivos);
        QStringList Locais;
        QMap<QString, QByteArray> Esperado;
        if (ComArquivos) {
            const QString Arquivo = fDir.filePath(QStringLiteral("envio/relatório.txt"));
            const QString Pasta = fDir.filePath(QStringLiteral("envio/pasta"));
            TesteGravar(Arquivo, "conteúdo");
            TesteGravar(Pasta + QStringLiteral("/a.txt"), "a");
            Locais << Arquivo << Pasta;
            Esperado = {{"relatório.txt", "conteúdo"}, {"pasta/a.txt", "a"}};
        }
        // Drops a leading slash so the path is under the server's home: "/temp/" gives
        // Home/temp/temp.7z, and "dados/temp/" gives Home/dados/temp/temp.7z.
        const QString Remoto = Home(Diretorio.mid(Diretorio.startsWith(QLatin1Char('/')) ? 1 : 0) +
                                    QStringLiteral("temp.7z"));
        // Old archives on both sides must be replaced, not reused.
        TesteGravar(fTemp + QStringLiteral("/temp.7z"), "velho");
        TSSHDTeste::Gravar(QDir(TSSHDTeste::Home()).relativeFilePath(Remoto), "velho remoto");

        QString Nuvem;
        QCOMPARE(TesteErro([&] {
                     Nuvem =
                         TTransferencia::Enviar(Conta(), Locais, Diretorio, fPerguntas, fRelato);
                 }),
                 QString());
        // The returned path is "./" plus the directory as given, so "/temp/" gives
        // ".//temp/temp.7z".
        QCOMPARE(Nuvem, QStringLiteral("./") + Diretorio + QStringLiteral("temp.7z"));
        QCOMPARE(fRelato.Situacoes,
                 QStringList({QStringLiteral("Compactando os arquivos..."),
                              QStringLiteral("Fazendo login na nuvem"),
                              QStringLiteral("Enviando o backup para a nuvem")}));
        QCOMPARE(fRelato.Transferencias, QStringList{TBackup::EnvioTitulo()});
        QCOMPARE(fRelato.Conferencias, 1);

        // Only the archive is left in the temporary folder, and the server has the same bytes.
        QCOMPARE(Itens(fTemp), QStringList{QStringLiteral("temp.7z")});
        const QByteArray Local = TesteLer(fTemp + QStringLiteral("/temp.7z"));
        QCOMPARE(TesteLer(Remoto), Local);
        const QString Extraido =
            fDir.filePath(QStringLiteral("extraido-") + QTest::currentDataTag());
        // Extracting the server's copy proves it is a whole archive with the expected contents.
        T7Zip().Extrair(Remoto, Extraido);
        QCOMPARE(Arquivos(Extraido), Esperado);
    }

    // A link cut mid-upload over a good temp.7z on the server leaves it byte-identical; the
    // next send replaces it and any partial copy left, so only temp.7z stays.
    void enviarCortado()
    {
        const QByteArray Bom = TesteAleatorio(4 * MiB);
        // A good 4 MiB archive is already on the server, and the upload is cut after 1 MiB.
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/temp.7z"), Bom);
        const QString Remoto = Home(QStringLiteral("dados/temp/temp.7z"));
        const QString Arquivo = fDir.filePath(QStringLiteral("cortado/dados.bin"));
        TesteGravar(Arquivo, TesteAleatorio(3 * MiB));
        {
            TProxyTeste::TOpcoes Opcoes;
            Opcoes.Modo = TProxyTeste::TModo::Cortar;
            Opcoes.Bytes = MiB;
            Opcoes.Sentido = TProxyTeste::TSentido::Ida;
            TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
            const QString Erro = TesteErro([&] {
                TTransferencia::Enviar(Conta(Proxy.Porta()), {Arquivo},
                                       QStringLiteral("dados/temp/"), fPerguntas, fRelato);
            });
            // Named as the user knows it, not by the name it travelled under.
            QVERIFY2(Erro.startsWith(QStringLiteral("O envio de \"./dados/temp/temp.7z\" para o "
                                                    "servidor")),
                     qPrintable(Erro));
        }
        // The cut upload did not touch the good remote archive.
        QCOMPARE(TesteLer(Remoto), Bom);

        // A part a cut left of an earlier packing: its bytes differ, the send starts again.
        TSSHDTeste::Gravar(QStringLiteral("dados/temp/.temp.7z.orv-parcial"), "resto");
        fRelato = TRelatoTeste();
        QCOMPARE(TesteErro([&] {
                     TTransferencia::Enviar(Conta(), {Arquivo}, QStringLiteral("dados/temp/"),
                                            fPerguntas, fRelato);
                 }),
                 QString());
        // The stray partial file is gone after a good send, so only temp.7z is left.
        QCOMPARE(Itens(Home(QStringLiteral("dados/temp"))), QStringList{"temp.7z"});
        QCOMPARE(TesteLer(Remoto), TesteLer(fTemp + QStringLiteral("/temp.7z")));
    }

    // A stop while 7-Zip packs, with no observer of the packing: 7-Zip is killed, nothing is
    // sent and no archive is left.
    void enviarParadoCompactando()
    {
        const QString Grande = fDir.filePath(QStringLiteral("parado/grande.bin"));
        // 32 MiB gives 7-Zip enough work for the cancel 300 ms later to land while it is still
        // packing.
        TesteGravar(Grande, TesteAleatorio(32 * MiB));
        fRelato.Interromper = [](const QString &Texto) {
            if (Texto == QLatin1String("Compactando os arquivos..."))
                QTimer::singleShot(300, [] { TEstado::CancelamentoPedir(); });
        };
        const QString Erro = TesteErro([&] {
            TTransferencia::Enviar(Conta(), {Grande}, QStringLiteral("dados/temp/"), fPerguntas,
                                   fRelato);
        });
        QCOMPARE(Erro, QStringLiteral("<cancelado>"));
        // The run never got past the packing status line.
        QCOMPARE(fRelato.Situacoes.last(), QStringLiteral("Compactando os arquivos..."));
        // The half-made archive was removed.
        QCOMPARE(Itens(fTemp), QStringList());
        QVERIFY(fRelato.Transferencias.isEmpty());
    }

    void enviarFalhas_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Situacao"); // the last status line
        QTest::addColumn<QString>("Mensagem"); // part of the error's text; null: no error
        // senha: a refused login is the last status line.
        QTest::newRow("senha errada") << "senha"
                                      << "Fazendo login na nuvem"
                                      << "Authentication by password failed.";
        // pasta: dados/nada/temp/ does not exist on the server, so the upload is refused and the
        // message names both the file and the folder.
        QTest::newRow("pasta remota ausente")
            << "pasta"
            << "Enviando o backup para a nuvem"
            << "não aceitou o arquivo \"./dados/nada/temp/temp.7z\". Confira se a pasta "
               "\"./dados/nada/temp/\" existe";
        // prova: the fake server reports another digest, so the sent copy fails its check.
        QTest::newRow("cópia não confere") << "prova"
                                           << "Enviando o backup para a nuvem" << ErroProva;
        // temp: a folder named temp.7z blocks the local replace. The run reports this on the
        // status line only and returns an empty path without raising an error.
        QTest::newRow("temp.7z não removível")
            << "temp"
            << "Não foi possível substituir o arquivo de atualização existente" << QString();
    }
    void enviarFalhas()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Situacao);
        QFETCH(QString, Mensagem);
        const QString Arquivo = fDir.filePath(QStringLiteral("erro.txt"));
        TesteGravar(Arquivo, "e");
        QString Diretorio = QStringLiteral("dados/temp/");
        if (Caso == QLatin1String("pasta"))
            Diretorio = QStringLiteral("dados/nada/temp/");
        else
            TSSHDTeste::Gravar(QStringLiteral("dados/temp/.manter"), "");
        TBackupUsuario Usuario = Conta();
        if (Caso == QLatin1String("senha"))
            Usuario = Conta(TSSHDTeste::Porta(), QStringLiteral("errada"));
        // A folder in its place cannot be removed as a file.
        if (Caso == QLatin1String("temp"))
            TesteGravar(fTemp + QStringLiteral("/temp.7z/x"), "x");
        // A second server whose sha512sum reports another digest; its key is accepted.
        std::unique_ptr<TSSHDFalso> Falso;
        if (Caso == QLatin1String("prova")) {
            SSHD_EXTRA_EXIGIR();
            Falso = std::make_unique<TSSHDFalso>(QStringLiteral("sha512sum"), Sha512Errado);
            Usuario = Conta(Falso->Porta());
        }

        // Sentinel: it stays "<nada>" when Enviar fails, so the check below proves no path came
        // back.
        QString Nuvem = QStringLiteral("<nada>");
        const QString Erro = TesteErro([&] {
            Nuvem = TTransferencia::Enviar(Usuario, {Arquivo}, Diretorio, fPerguntas, fRelato);
        });
        QCOMPARE(fRelato.Situacoes.last(), Situacao);
        const QString Remoto = Home(Diretorio + QStringLiteral("temp.7z"));
        // A null Mensagem marks the temp row, which ends without an error.
        if (Mensagem.isNull()) {
            // Said on the status line only; nothing packed or sent.
            QCOMPARE(Erro, QString());
            QCOMPARE(Nuvem, QString());
            QCOMPARE(fRelato.Situacoes.size(), 1);
            // The blocking folder is still there, and no archive was made beside it.
            QCOMPARE(Itens(fTemp), QStringList{QStringLiteral("temp.7z")});
            QVERIFY(QFileInfo(fTemp + QStringLiteral("/temp.7z")).isDir());
            QVERIFY(fRelato.Transferencias.isEmpty());
            QVERIFY(!QFile::exists(Remoto));
            return;
        }
        QVERIFY(!Erro.isEmpty());
        QVERIFY2(Erro.contains(Mensagem), qPrintable(Erro));
        QCOMPARE(Nuvem, QStringLiteral("<nada>"));
        // A copy that fails its proof never takes the name, and no partial copy stays.
        QVERIFY(!QFile::exists(Remoto));
        // Only .manter is left: the unproven copy neither took the name temp.7z nor stayed as a
        // partial file.
        if (Caso == QLatin1String("prova"))
            QCOMPARE(Itens(Home(QStringLiteral("dados/temp"))), QStringList{".manter"});
    }
};

QTEST_GUILESS_MAIN(tst_UTransferencia)
#include "tst_UTransferencia.moc"
