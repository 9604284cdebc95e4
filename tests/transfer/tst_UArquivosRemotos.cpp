/*
 * Checks the remote-listing helpers of TArquivosRemotos against a local test SSH server. The pure
 * string helpers (line splitting, base directory, file names, numbered names) need no network. The
 * listing cases write files under the server account's home and read them back through one shared
 * TLibSSH2 connection. initTestCase must run first: it points the known-hosts file at a copy
 * inside the temporary folder before connecting. init wipes the entrega folder so each case starts
 * empty, and Listar pairs each directory entry with its files, the shape every listing assertion
 * compares against.
 */
#include "UArquivosRemotos.h"
#include "ULibSSH2.h"
#include "USSHDTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_UArquivosRemotos : public QObject
{
    Q_OBJECT

private:
    // Holds the copied known-hosts file, so the path given to ConhecidosArquivoDefinir stays valid
    // for the whole test case.
    QTemporaryDir fDir;
    // One connection shared by all cases; it is reset in cleanupTestCase before the entrega folder
    // is removed.
    std::unique_ptr<TLibSSH2> fSsh;

    // Local path of the folder that the listing cases read remotely as ./entrega/.
    static QString Entrega() { return TSSHDTeste::Home() + QStringLiteral("/entrega"); }

    // Every listed category with its files, as the browser would show them.
    QList<QPair<QString, QStringList>> Listar(const QString &Diretorio)
    {
        QList<QPair<QString, QStringList>> Arvore;
        // One remote call for the entries, then one call per entry, so the result keeps the order
        // DiretoriosListar returns.
        const QStringList Entradas = TArquivosRemotos::DiretoriosListar(*fSsh, Diretorio);
        for (const QString &Entrada : Entradas)
            Arvore.append({Entrada, TArquivosRemotos::ArquivosListar(*fSsh, Diretorio, Entrada)});
        return Arvore;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        TLibSSH2::ConhecidosArquivoDefinir(TSSHDTeste::ConhecidosCopiar(fDir.path()));
        fSsh = std::make_unique<TLibSSH2>(TSSHDTeste::Host(), TSSHDTeste::Porta(),
                                          TSSHDTeste::Usuario(), TSSHDTeste::Senha(), QString());
        fSsh->Conectar();
    }
    // Leftovers from an earlier case would otherwise show up in the next listing.
    void init() { QDir(Entrega()).removeRecursively(); }
    void cleanupTestCase()
    {
        fSsh.reset();
        QDir(Entrega()).removeRecursively();
    }

    void linhasSeparar_data()
    {
        QTest::addColumn<QByteArray>("Saida");
        QTest::addColumn<QStringList>("Linhas");
        // Empty output gives an empty list, not one empty entry.
        QTest::newRow("vazia") << QByteArray() << QStringList();
        QTest::newRow("lf") << QByteArray("a/\nb/\n") << QStringList{"a/", "b/"};
        // CRLF and a lone CR both end a line.
        QTest::newRow("crlf e cr") << QByteArray("a\r\nb\rc") << QStringList{"a", "b", "c"};
        // A read-block boundary must never turn into a phantom empty entry.
        QTest::newRow("linhas vazias") << QByteArray("\n\na\n\n\nb\n\n") << QStringList{"a", "b"};
        // Leading and trailing blanks stay part of the name, and the UTF-8 bytes decode to
        // accented characters.
        QTest::newRow("brancos e acentos") << QByteArray("  relatório final.txt \n")
                                           << QStringList{QStringLiteral("  relatório final.txt ")};
    }
    void linhasSeparar()
    {
        QFETCH(QByteArray, Saida);
        QFETCH(QStringList, Linhas);
        QCOMPARE(TArquivosRemotos::LinhasSeparar(Saida), Linhas);
    }

    void diretorioBase_data()
    {
        QTest::addColumn<QString>("Base");
        QTest::addColumn<QString>("Diretorio");
        // An empty base gives a path rooted at /temp/; otherwise exactly one slash separates the
        // base from temp/, whether or not the base ends in one.
        QTest::newRow("vazio") << QString() << "/temp/";
        QTest::newRow("sem barra") << "dados"
                                   << "dados/temp/";
        QTest::newRow("com barra") << "dados/"
                                   << "dados/temp/";
        QTest::newRow("subpasta") << "clientes/ana"
                                  << "clientes/ana/temp/";
    }
    void diretorioBase()
    {
        QFETCH(QString, Base);
        QFETCH(QString, Diretorio);
        QCOMPARE(TArquivosRemotos::DiretorioBase(Base), Diretorio);
    }

    void nomes()
    {
        // Only the part after the last slash is kept, however many slashes or spaces the path has.
        QCOMPARE(TArquivosRemotos::ArquivoNome(QStringLiteral("./entrega//notas.txt")),
                 QStringLiteral("notas.txt"));
        QCOMPARE(TArquivosRemotos::ArquivoNome(QStringLiteral("./dados/temp/a b/r.zip")),
                 QStringLiteral("r.zip"));

        // Usados carries the names handed out so far; each NomeNumerado call checks against it and
        // records its answer in it.
        TNomeArquivo::TNomesLivres Usados;
        const QStringList Pedidos{"r.zip",  "r.zip",   "LEIAME",  "r (2).zip", "r.zip",
                                  "LEIAME", ".bashrc", ".bashrc", "a.tar.gz",  "a.tar.gz"};
        // Trace: a second r.zip becomes r (2).zip, so a later request for r (2).zip itself becomes
        // r (2) (2).zip, and a third r.zip becomes r (3).zip. The number goes before the last
        // extension only (a.tar (2).gz), and a leading dot does not count as an extension (.bashrc
        // (2)).
        const QStringList Esperados{"r.zip",     "r (2).zip",   "LEIAME",  "r (2) (2).zip",
                                    "r (3).zip", "LEIAME (2)",  ".bashrc", ".bashrc (2)",
                                    "a.tar.gz",  "a.tar (2).gz"};
        QStringList Obtidos;
        for (const QString &Nome : Pedidos)
            Obtidos << TArquivosRemotos::NomeNumerado(Nome, Usados);
        QCOMPARE(Obtidos, Esperados);
    }

    void listarEntrega()
    {
        TSSHDTeste::Gravar(QStringLiteral("entrega/b/dois.txt"), "2");
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/um.txt"), "1");
        TSSHDTeste::Gravar(QStringLiteral("entrega/a/sub/fundo.txt"), "f");
        TSSHDTeste::Gravar(QStringLiteral("entrega/x.txt"), "x");
        TSSHDTeste::Gravar(QStringLiteral("entrega/run.sh"), "#!/bin/sh\n");
        // An executable and a symlink are still listed as plain files of the folder itself.
        QFile(Entrega() + QStringLiteral("/run.sh"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::link(Entrega() + QStringLiteral("/x.txt"),
                            Entrega() + QStringLiteral("/atalho")));

        // Subfolders come in name order even though b was written first, then "/" for the top
        // folder. a/sub/ gets no entry of its own, so only one level is listed.
        const QList<QPair<QString, QStringList>> Esperado{
            {"a/", {"um.txt"}},
            {"b/", {"dois.txt"}},
            {"/", {"atalho", "run.sh", "x.txt"}},
        };
        QCOMPARE(Listar(QStringLiteral("./entrega/")), Esperado);
    }

    // Names that would change a command if they were not quoted, and names that differ only in
    // case.
    void listarNomesDificeis()
    {
        // Removes any marker from a former run, so the final check proves the $(...) in a folder
        // name was never executed.
        QDir(TSSHDTeste::Home()).remove(QStringLiteral("invadido"));
        TSSHDTeste::Gravar(QStringLiteral("entrega/pasta ção/relatório 1.txt"), "r");
        TSSHDTeste::Gravar(QStringLiteral("entrega/o'brien $(touch invadido)/a;b.txt"), "q");
        TSSHDTeste::Gravar(QStringLiteral("entrega/Docs/Maior.txt"), "M");
        // Windows takes "docs" for "Docs": the account makes it on the server.
        int Saida = -1;
        qint64 Bytes = 0;
        // Saida and Bytes are out parameters; an exit code of 0 proves both commands ran.
        fSsh->Executar("mkdir entrega/docs && printf m >entrega/docs/menor.txt", Saida, Bytes);
        QCOMPARE(Saida, 0);
        const QList<QPair<QString, QStringList>> Arvore = Listar(QStringLiteral("./entrega/"));
        QMap<QString, QStringList> Mapa;
        QStringList Ordem;
        for (const auto &[Entrada, Arquivos] : Arvore) {
            Mapa.insert(Entrada, Arquivos);
            Ordem << Entrada;
        }
        // Five entries: four subfolders plus "/", which comes last.
        QCOMPARE(Ordem.size(), 5);
        QCOMPARE(Ordem.last(), QStringLiteral("/"));
        QCOMPARE(Mapa.value(QStringLiteral("pasta ção/")),
                 QStringList{QStringLiteral("relatório 1.txt")});
        QCOMPARE(Mapa.value(QStringLiteral("o'brien $(touch invadido)/")),
                 QStringList{QStringLiteral("a;b.txt")});
        QCOMPARE(Mapa.value(QStringLiteral("Docs/")), QStringList{QStringLiteral("Maior.txt")});
        QCOMPARE(Mapa.value(QStringLiteral("docs/")), QStringList{QStringLiteral("menor.txt")});
        // Every file here is inside a subfolder, so the top folder lists none.
        QVERIFY(Mapa.value(QStringLiteral("/")).isEmpty());
        QVERIFY(!QFile::exists(TSSHDTeste::Home() + QStringLiteral("/invadido")));
    }

    void listarAusenteEGrande()
    {
        // A missing directory is not an error: it lists as a lone "/" with no files.
        QCOMPARE(Listar(QStringLiteral("nada/temp/")),
                 (QList<QPair<QString, QStringList>>{{"/", {}}}));

        // Far more than one read block of output, with a long name at every block boundary.
        QStringList Nomes;
        // Each name is 42 characters, about 129000 bytes of output for the 3000 names. The
        // zero-padded index makes name order equal creation order, so Nomes as built is the
        // expected list.
        for (int i = 0; i < 3000; ++i)
            Nomes << QStringLiteral("arquivo_com_um_nome_bem_comprido_%1.txt")
                         .arg(i, 5, 10, QLatin1Char('0'));
        // Gravar creates the muitos folder along with the first name; the loop then creates every
        // name as an empty file directly.
        TSSHDTeste::Gravar(QStringLiteral("entrega/muitos/") + Nomes.first(), "");
        for (const QString &Nome : std::as_const(Nomes)) {
            QFile f(Entrega() + QStringLiteral("/muitos/") + Nome);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TSSHDTeste::Possuir(Entrega());
        const QList<QPair<QString, QStringList>> Arvore = Listar(QStringLiteral("./entrega/"));
        QCOMPARE(Arvore.size(), 2);
        QCOMPARE(Arvore.at(0).first, QStringLiteral("muitos/"));
        QCOMPARE(Arvore.at(0).second, Nomes);
        QCOMPARE(Arvore.at(1), (QPair<QString, QStringList>{"/", {}}));
    }
};

QTEST_GUILESS_MAIN(tst_UArquivosRemotos)
#include "tst_UArquivosRemotos.moc"
