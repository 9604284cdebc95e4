/*
 * Tests how update packages are signed, checked and opened. A command-line tool signs a folder
 * into a password-protected archive and verifies it. TAtualizacao::Abrir checks the signature
 * against the keys trusted by the INI before any task list exists. initTestCase builds one
 * temporary tree for the whole run: two key pairs, the INI, the archives, a "tmp" folder used as
 * TMPDIR, and the user's private data folder. When the MySQL programs exist it also creates a
 * database. Before each case, init rewrites the INI to trust only fConfiavel, resets the tables
 * and the installed version, and empties "tmp", so Sobras reports only what that case left behind.
 */
#include "UAssinatura.h"
#include "UAssinaturaTeste.h"
#include "UAtualizacao.h"
#include "UBDProgramasTeste.h"
#include "UConfiguracao.h"
#include "UEstado.h"
#include "UMariaDBTeste.h"
#include "UPacote.h"
#include "UPastaPacote.h"
#include "UProgramaTeste.h"
#include "UTesteBase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Opening this content expects the tasks cria.sql and scripts\dados.sql, with init setting the
// installed version to 4.0.2; velho.sql, listed under 4.0.1, is not among them. The manifest uses
// CRLF and a backslash path, while the file itself is written under scripts/.
const TPacoteConteudo Conteudo = {
    {"manifesto.txt", "#4.0.0#\r\n* cria.sql\r\n4.1 scripts\\dados.sql\r\n4.0.1 velho.sql\r\n"},
    {"cria.sql", "CREATE TABLE assinada (id INT);\n"},
    {"scripts/dados.sql", "INSERT INTO assinada VALUES (1);\n"},
    {"velho.sql", "CREATE TABLE velha (id INT);\n"},
};

} // namespace

// All cases share one fixture, and fPacotes keeps counting across cases and data rows.
class tst_UAssinatura : public QObject
{
    Q_OBJECT

private:
    // Root of keys, INI, archives, source folders and tmp; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir fPasta;
    QString fTemp; // TMPDIR of this test: package folders and dumps land here
    // Stays null when the MySQL programs are missing; init then skips every case except the two
    // that open no package.
    std::unique_ptr<TMariaDBTeste> fBanco;
    // Name of the database created once in initTestCase and dropped in cleanupTestCase.
    QString fBD;
    // The key pair that init's INI trusts.
    TChavesTeste fConfiavel;
    // Created beside the trusted pair but absent from init's INI, so anything it signs must fail
    // verification.
    TChavesTeste fEstranha;
    // Installed as the configuration file in initTestCase; IniGravar replaces its whole content.
    QString fIni;
    // Shared suffix counter: after three calls, NovoNome("recusado") yields "recusado-4.7z".
    int fPacotes = 0;

    QString NovoNome(const QString &Base)
    {
        // The counter is never reset, so archives from earlier cases stay in fPasta without their
        // names clashing.
        return fPasta.filePath(QStringLiteral("%1-%2.7z").arg(Base).arg(++fPacotes));
    }

    // Callers pass complete lines ending in '\n'; they always land under the one section header.
    void IniGravar(const QByteArray &Linhas) { TesteGravar(fIni, "[OrvaSuporte]\n" + Linhas); }

    // What the update left: package folders in the user's private folder, anything at all in
    // the temporary one.
    QString Sobras() const
    {
        // An empty string means nothing was left. Only "pacote_*" entries count in the private
        // folder, but any entry, hidden ones included, counts in tmp. Source folders live directly
        // under fPasta, outside both, so they never show up here.
        return (QDir(TPastaPacote::Base())
                    .entryList({QStringLiteral("pacote_*")},
                               QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) +
                QDir(fTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            .join(QLatin1Char(' '));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        // The test's TMPDIR; init deletes and recreates it before every case.
        fTemp = fPasta.filePath(QStringLiteral("tmp"));
        QVERIFY(TesteTemporariaDefinir(fTemp));
        // The user's private folder; the program run by the tests inherits it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
        // Both pairs share the "chaves" folder; ChavesConfiaveis relies on the trusted public key
        // sitting at chaves/orva-teste.pub.pem relative to the INI.
        fConfiavel = ChavesCriar(fPasta.filePath(QStringLiteral("chaves")), "orva-teste");
        fEstranha = ChavesCriar(fPasta.filePath(QStringLiteral("chaves")), "estranha");
        fIni = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        // Set before any case runs, so every key lookup and signature policy comes from fIni.
        TConfiguracao::ArquivoDefinir(fIni);
        // Opening a package asks the database for the installed version.
        if (!BDProgramasAusentes().isEmpty())
            return;
        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("assinatura"));
    }

    void init()
    {
        // Some cases delete or rewrite the INI, so each case starts again from trusting fConfiavel
        // alone.
        IniGravar("ChavesPacotes=" + fConfiavel.Publica.toUtf8() + '\n');
        // Only the cases that open no package run without the MySQL programs.
        const QByteArray Caso = QTest::currentTestFunction();
        if (!fBanco && Caso != "FerramentaVerificar" && Caso != "FormatoDaLista")
            ORVA_BD_PROGRAMAS_EXIGIR();
        if (fBanco) {
            // Drops the tables the package scripts create, so TabelaExiste and SELECT checks see
            // only this case's run.
            fBanco->AdminExecutar(QStringLiteral("DROP TABLE IF EXISTS assinada, velha;"), fBD);
            // The installed version that opening a package compares the manifest with; it decides
            // which manifest lines become tasks.
            fBanco->LicencaDefinir(QStringLiteral("('4.0.2')"), fBD);
        }
        TEstado::Redefinir();
        // Emptying tmp before each case lets Sobras blame leftovers on the current case only.
        QDir(fTemp).removeRecursively();
        QDir().mkpath(fTemp);
    }

    void cleanupTestCase()
    {
        if (fBanco && !fBD.isEmpty())
            fBanco->BancoRemover(fBD);
        // An empty path detaches the configuration from fIni after the run.
        TConfiguracao::ArquivoDefinir(QString());
    }

    // The maker's tool signs a folder; the package it makes verifies, opens with the signer's
    // name and runs. Trust comes from the INI alone.
    void FerramentaAssinaEExecuta()
    {
        // The XXXXXX is replaced by a unique suffix; the folder sits under fPasta, not tmp, so
        // Sobras ignores it.
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        // The empty folder exists before signing, and the tool still signs and reports only 4
        // files. Compare the "pasta" row of Recusados, where an empty folder added after signing
        // is refused.
        QVERIFY(QDir().mkpath(Pasta.filePath(QStringLiteral("pasta-vazia"))));
        const QString Saida = NovoNome(QStringLiteral("ferramenta"));
        // With --ini, the tool reports which trusted key matches the one used to sign.
        TSaidaPrograma R = Programa({"pacote", "assinar", "--chave", fConfiavel.Privada, "--ini",
                                     fIni, Pasta.path(), Saida});
        QCOMPARE(R.Codigo, 0);
        QVERIFY2(R.Saida.contains(QStringLiteral("(4 arquivos)")), qPrintable(R.Saida));
        QVERIFY2(R.Saida.contains(QStringLiteral("Chave confiável correspondente: orva-teste")),
                 qPrintable(R.Saida));

        R = Programa({"pacote", "verificar", "--ini", fIni, Saida});
        QCOMPARE(R.Codigo, 0);
        // The whole standard output is compared, so any extra line from verification fails here.
        QCOMPARE(R.Saida, QStringLiteral("Assinado por: orva-teste\n"
                                         "Os 4 arquivos conferem com a assinatura.\n"));

        TPerguntasTeste Perguntas;
        // A signed package from a trusted key opens without asking anything; Perguntas records
        // every confirmation it would have asked for.
        const auto Pacote = TAtualizacao::Abrir(Saida, fBanco->Login(fBD), Perguntas);
        QVERIFY(Pacote);
        QCOMPARE(Pacote->Assinante, QStringLiteral("orva-teste"));
        // Task names keep the manifest's backslash even though the file was stored under scripts/.
        QCOMPARE(Pacote->Tarefas, QStringList({"cria.sql", "scripts\\dados.sql"}));
        QVERIFY(Perguntas.ConfirmacoesPedidas.isEmpty());
        TRelatoTeste Relato;
        TAtualizacao::Executar(*Pacote, Pacote->Tarefas, fBanco->Login(fBD), Perguntas, Relato);
        QCOMPARE(fBanco->AdminExecutar(QStringLiteral("SELECT id FROM assinada"), fBD).trimmed(),
                 QStringLiteral("1"));
        // After a full run, no package folder remains in the private folder and nothing remains in
        // tmp.
        QCOMPARE(Sobras(), QString());
    }

    // What the command says to anybody checking a package, and its exit status.
    void FerramentaVerificar()
    {
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        const QString Estranho = NovoNome(QStringLiteral("estranho"));
        // Signing with an untrusted key still succeeds with exit code 0; the tool only warns.
        TSaidaPrograma R = Programa({"pacote", "assinar", "--chave", fEstranha.Privada, "--ini",
                                     fIni, Pasta.path(), Estranho});
        QCOMPARE(R.Codigo, 0);
        QVERIFY2(R.Saida.contains(QStringLiteral("Aviso: a chave usada não está entre as chaves "
                                                 "confiáveis")),
                 qPrintable(R.Saida));
        R = Programa({"pacote", "verificar", "--ini", fIni, Estranho});
        QCOMPARE(R.Codigo, 1);
        QVERIFY2(R.Erro.contains(QStringLiteral("não confere com nenhuma chave confiável")),
                 qPrintable(R.Erro));
        // Without an INI only the maker's built-in key is trusted.
        R = Programa({"pacote", "verificar", Estranho});
        QCOMPARE(R.Codigo, 1);

        const QString SemAssinatura = NovoNome(QStringLiteral("sem-assinatura"));
        // An archive with the package password but no list or signature file; verification exits 1
        // and prints its verdict on standard output.
        QVERIFY(PacoteCriar(SemAssinatura, Conteudo, TPacote::Senha()));
        R = Programa({"pacote", "verificar", "--ini", fIni, SemAssinatura});
        QCOMPARE(R.Codigo, 1);
        QCOMPARE(R.Saida, QStringLiteral("O pacote não está assinado.\n"));

        // Each invocation lacks something or names something wrong: no --chave, no output path, no
        // package, the unknown sub-command "apagar", or an INI path that does not exist. Every one
        // must exit with 2.
        for (const QStringList &Uso :
             {QStringList{"pacote", "assinar", Pasta.path(), Estranho},
              QStringList{"pacote", "assinar", "--chave", fConfiavel.Privada, Pasta.path()},
              QStringList{"pacote", "verificar"}, QStringList{"pacote", "apagar", Estranho},
              QStringList{"pacote", "verificar", "--ini", fIni + "x", Estranho}}) {
            R = Programa(Uso);
            QVERIFY2(R.Codigo == 2, qPrintable(Uso.join(' ')));
        }
        // A folder without a manifest is no package.
        QVERIFY(QFile::remove(Pasta.filePath(QStringLiteral("manifesto.txt"))));
        R = Programa({"pacote", "assinar", "--chave", fConfiavel.Privada, Pasta.path(),
                      NovoNome(QStringLiteral("sem-manifesto"))});
        // A missing manifest is a failure (1), not a usage error (2), and the error names the
        // file.
        QCOMPARE(R.Codigo, 1);
        QVERIFY2(R.Erro.contains(QStringLiteral("manifesto.txt")), qPrintable(R.Erro));
    }

    // Every way a signed package can differ from what its maker signed is refused before the
    // task list exists: nothing is asked, nothing runs, nothing of it stays on disk.
    void Recusados_data()
    {
        // Caso selects the tampering Recusados applies after signing; Motivo is the text expected
        // right after the refusal prefix.
        QTest::addColumn<QString>("Caso");
        QTest::addColumn<QString>("Motivo");
        QTest::newRow("chave desconhecida") << "chave"
                                            << "a assinatura não confere com nenhuma chave "
                                               "confiável";
        QTest::newRow("um byte alterado") << "byte"
                                          << "o arquivo scripts/dados.sql foi alterado depois "
                                             "da assinatura";
        QTest::newRow("arquivo incluido") << "incluido"
                                          << "o arquivo scripts/extra.exe não consta da lista "
                                             "assinada";
        QTest::newRow("arquivo removido") << "removido"
                                          << "o arquivo cria.sql da lista assinada não está no "
                                             "pacote";
        QTest::newRow("lista editada com o arquivo") << "lista"
                                                     << "a assinatura não confere com nenhuma "
                                                        "chave confiável";
        QTest::newRow("sem o arquivo da assinatura") << "sig"
                                                     << "a assinatura está incompleta";
        QTest::newRow("link") << "link"
                              << "atalho.sql é um link";
        QTest::newRow("pasta fora da lista") << "pasta"
                                             << "a pasta vazia não consta da lista assinada";
        // 7-Zip unpacks "../cria.sql" as "cria.sql": only the archive's own listing tells.
        QTest::newRow("item para fora na listagem")
            << "listagem"
            << "o item ../cria.sql do pacote não corresponde ao que foi extraído";
        QTest::newRow("lista assinada com caminho para fora")
            << "fora"
            << "a lista assinada está malformada (linha 6: caminho fora do padrão: ../fora.sql";
    }

    void Recusados()
    {
        QFETCH(QString, Caso);
        QFETCH(QString, Motivo);
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        const QDir Raiz(Pasta.path());
        const QString Lista = Raiz.filePath(QLatin1String(TAssinatura::ListaNome));
        // Only the "chave" row signs with the untrusted key; every other row signs with the
        // trusted one and tampers afterwards.
        PastaAssinar(Pasta.path(), (Caso == "chave" ? fEstranha : fConfiavel).PrivadaPem());
        if (Caso == "byte") {
            QByteArray Dados = TesteLer(Raiz.filePath(QStringLiteral("scripts/dados.sql")));
            // Changes the first '1' in "INSERT INTO assinada VALUES (1);" to '2'; the size stays
            // the same, so only the hash can reveal the change.
            Dados[Dados.indexOf('1')] = '2';
            TesteGravar(Raiz.filePath(QStringLiteral("scripts/dados.sql")), Dados);
        } else if (Caso == "incluido") {
            PastaPreencher(Pasta.path(), {{"scripts/extra.exe", "#!/bin/sh\ntouch x\n"}});
        } else if (Caso == "removido") {
            QVERIFY(QFile::remove(Raiz.filePath(QStringLiteral("cria.sql"))));
        } else if (Caso == "lista") {
            // What a forger would do: change a script and its line in the list.
            const QByteArray Novo = "DROP DATABASE " + fBD.toUtf8() + ";\n";
            TesteGravar(Raiz.filePath(QStringLiteral("cria.sql")), Novo);
            QByteArray Texto = TesteLer(Lista);
            // Conteudo.at(1) is cria.sql. Its hash is swapped for the new script's, so list and
            // file agree, but the old signature no longer matches the edited list.
            const QByteArray Antigo =
                QCryptographicHash::hash(Conteudo.at(1).second, QCryptographicHash::Sha256).toHex();
            QVERIFY(Texto.contains(Antigo));
            Texto.replace(Antigo,
                          QCryptographicHash::hash(Novo, QCryptographicHash::Sha256).toHex());
            TesteGravar(Lista, Texto);
        } else if (Caso == "sig") {
            // The list stays in place; only its signature file is missing.
            QVERIFY(QFile::remove(Raiz.filePath(QLatin1String(TAssinatura::AssinaturaNome))));
        } else if (Caso == "link") {
            // A relative symbolic link pointing to cria.sql, added after signing.
            QVERIFY(QFile::link(QStringLiteral("cria.sql"), Raiz.filePath("atalho.sql")));
        } else if (Caso == "pasta") {
            QVERIFY(Raiz.mkdir(QStringLiteral("vazia")));
        } else if (Caso == "fora") {
            // 64 'a' characters have the length of a SHA-256 hex digest, and two spaces separate
            // it from the name, as in a real line. Re-signing with the trusted key leaves only the
            // path check to refuse it.
            const QByteArray Texto = TesteLer(Lista) + QByteArray(64, 'a') + "  ../fora.sql\n";
            TesteGravar(Lista, Texto);
            TesteGravar(Raiz.filePath(QLatin1String(TAssinatura::AssinaturaNome)),
                        TAssinatura::Assinar(Texto, fConfiavel.PrivadaPem()));
        }
        const QString Arquivo = NovoNome(QStringLiteral("recusado"));
        // The signature files are packed along with the folder's content.
        QVERIFY(PastaCompactar(Pasta.path(), Arquivo, TPacote::Senha()));
        if (Caso == "listagem") {
            QProcess Zip;
            // "-p" with no value makes 7zz read the password from standard input, written below.
            // "-bso0" silences standard output, and "--" keeps the names from being read as
            // switches.
            Zip.start(QStringLiteral("7zz"),
                      {"rn", "-p", "-bso0", "--", Arquivo, "cria.sql", "../cria.sql"});
            Zip.write(TPacote::Senha().toUtf8() + '\n');
            Zip.closeWriteChannel();
            QVERIFY(Zip.waitForFinished() && Zip.exitCode() == 0);
        }

        TPerguntasTeste Perguntas;
        Perguntas.Confirmacao = true;
        QStringList Parcial;
        // TesteErro runs the lambda and returns the error message it raised. Parcial would receive
        // any task list built before the refusal.
        const QString Mensagem = TesteErro(
            [&] { TAtualizacao::Abrir(Arquivo, fBanco->Login(fBD), Perguntas, &Parcial); });
        QVERIFY2(
            Mensagem.startsWith(QStringLiteral("O pacote de atualização foi recusado: ") + Motivo),
            qPrintable(Mensagem));
        // Every refusal must happen before any confirmation is asked, any task is listed, anything
        // stays unpacked or any script runs.
        QVERIFY(Perguntas.ConfirmacoesPedidas.isEmpty());
        QVERIFY(Parcial.isEmpty());
        QCOMPARE(Sobras(), QString());
        QVERIFY(!fBanco->TabelaExiste(QStringLiteral("assinada"), fBD));
    }

    // A package made before signing: a warning naming the risk, opened only on a yes; refused
    // outright when the installation demands signatures. Links are refused all the same.
    void SemAssinatura_data()
    {
        // Ini holds extra INI lines, Resposta answers the confirmation, Erro is a substring of the
        // expected message (empty means none), and Aberto says whether a package results.
        QTest::addColumn<QByteArray>("Ini");
        QTest::addColumn<bool>("Resposta");
        QTest::addColumn<QString>("Erro");
        QTest::addColumn<bool>("Aberto");
        QTest::newRow("nao") << QByteArray() << false << QString() << false;
        QTest::newRow("sim") << QByteArray() << true << QString() << true;
        QTest::newRow("ExigirAssinatura=Nao")
            << QByteArray("ExigirAssinatura=Nao\n") << true << QString() << true;
        QTest::newRow("ExigirAssinatura=Sim")
            << QByteArray("ExigirAssinatura=Sim\n") << true
            << "O pacote de atualização foi recusado: ele não está assinado, e esta instalação "
               "só aceita pacotes assinados (ExigirAssinatura=Sim)."
            << false;
        // Lower case and spaces around '=' are still recognised; only the closing part of the
        // message is checked.
        QTest::newRow("ExigirAssinatura=sim")
            << QByteArray("exigirassinatura = sim\n") << true << "(ExigirAssinatura=Sim)" << false;
    }

    void SemAssinatura()
    {
        QFETCH(QByteArray, Ini);
        QFETCH(bool, Resposta);
        QFETCH(QString, Erro);
        QFETCH(bool, Aberto);
        IniGravar("ChavesPacotes=" + fConfiavel.Publica.toUtf8() + '\n' + Ini);
        const QString Arquivo = NovoNome(QStringLiteral("sem-assinatura"));
        QVERIFY(PacoteCriar(Arquivo, Conteudo, TPacote::Senha()));

        TPerguntasTeste Perguntas;
        Perguntas.Confirmacao = Resposta;
        // Stays empty both when Abrir raises an error and when the answer is no.
        std::optional<TAtualizacao::TPacoteAberto> Pacote;
        const QString Mensagem = TesteErro(
            [&] { Pacote = TAtualizacao::Abrir(Arquivo, fBanco->Login(fBD), Perguntas); });
        // In the "nao" row, Erro is empty, so declining must produce no error at all, only an
        // empty result.
        QVERIFY2(Erro.isEmpty() ? Mensagem.isEmpty() : Mensagem.contains(Erro),
                 qPrintable(Mensagem));
        QCOMPARE(bool(Pacote), Aberto);
        // Exactly one question when the package can be opened; with ExigirAssinatura=Sim it is
        // refused without asking.
        QCOMPARE(Perguntas.ConfirmacoesPedidas,
                 Erro.isEmpty() ? QStringList{TAtualizacao::SemAssinaturaPergunta()}
                                : QStringList());
        QVERIFY(
            TAtualizacao::SemAssinaturaPergunta().contains(QStringLiteral("não está assinado")));
        if (!Aberto) {
            QCOMPARE(Sobras(), QString());
            return;
        }
        // An unsigned package has no signer name.
        QVERIFY(Pacote->Assinante.isEmpty());
        QCOMPARE(Pacote->Tarefas, QStringList({"cria.sql", "scripts\\dados.sql"}));

        // Links are no more welcome in an unsigned package, and nothing is asked about it.
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        PastaPreencher(Pasta.path(), Conteudo);
        QVERIFY(QFile::link(QStringLiteral("cria.sql"), Pasta.filePath("cria.config")));
        const QString ComLink = NovoNome(QStringLiteral("link"));
        QVERIFY(PastaCompactar(Pasta.path(), ComLink, TPacote::Senha()));
        const QString Link =
            TesteErro([&] { TAtualizacao::Abrir(ComLink, fBanco->Login(fBD), Perguntas); });
        QVERIFY2(Link.contains(QStringLiteral("cria.config é um link")), qPrintable(Link));
        // Perguntas is reused, so the count of 1 is the earlier question; the package with the
        // link was refused without asking.
        QCOMPARE(Perguntas.ConfirmacoesPedidas.size(), 1);
    }

    // The format the README gives the maker: a list made with plain tools and signed with
    // "openssl pkeyutl" is accepted, and the program's own list is the same bytes.
    void FormatoDaLista()
    {
        QTemporaryDir Pasta(fPasta.filePath(QStringLiteral("pasta-XXXXXX")));
        // The names include a space, non-ASCII letters and an upper-case initial, to pin down the
        // byte order of the sort.
        const TPacoteConteudo Arquivos = {{"manifesto.txt", "leia-me ção.txt\n"},
                                          {"scripts/b.sql", "select 2;\n"},
                                          {"leia-me ção.txt", "olá\n"},
                                          {"Z.sql", "select 1;\n"}};
        PastaPreencher(Pasta.path(), Arquivos);
        QList<QByteArray> Linhas;
        for (const auto &[Nome, Dados] : Arquivos)
            Linhas << QCryptographicHash::hash(Dados, QCryptographicHash::Sha256).toHex() + "  " +
                          Nome.toUtf8() + '\n';
        // mid(66) skips the 64-character hash and the two spaces, so lines sort by the UTF-8 bytes
        // of the name: "Z.sql" (0x5A) comes before "leia-me ção.txt" (0x6C), then manifesto.txt,
        // then scripts/b.sql.
        std::sort(Linhas.begin(), Linhas.end(),
                  [](const QByteArray &A, const QByteArray &B) { return A.mid(66) < B.mid(66); });
        const QByteArray Lista = "OrvaSuporte pacote assinado 1\n" + Linhas.join();
        // ListaMontar must produce exactly these bytes: header line, then one line per file.
        QCOMPARE(TAssinatura::ListaMontar(Pasta.path()), Lista);

#ifdef Q_OS_WIN
        QSKIP("no openssl program is built for Windows here: the signature's exchange with it "
              "runs on Linux; the list's format above was checked");
#endif
        const QString ListaArquivo = Pasta.filePath(QStringLiteral("assinatura.lst"));
        const QString Assinatura = Pasta.filePath(QStringLiteral("assinatura.sig"));
        TesteGravar(ListaArquivo, Lista);
        // "-rawin" signs the message itself rather than a digest, which Ed25519 keys need.
        QVERIFY(TesteExecutar(QStringLiteral("openssl"),
                              {"pkeyutl", "-sign", "-inkey", fConfiavel.Privada, "-rawin", "-in",
                               ListaArquivo, "-out", Assinatura}));
        const TAssinatura::TVerificacao Verificacao =
            TAssinatura::Verificar(Pasta.path(), {TAssinatura::ChaveLer(fEstranha.Publica),
                                                  TAssinatura::ChaveLer(fConfiavel.Publica)});
        QVERIFY(Verificacao.Assinado);
        QCOMPARE(Verificacao.Chave, QStringLiteral("orva-teste"));
        QCOMPARE(Verificacao.Arquivos, 4);

        // And the other way round: openssl accepts the program's signature.
        TesteGravar(Assinatura, TAssinatura::Assinar(Lista, fConfiavel.PrivadaPem()));
        QVERIFY(TesteExecutar(QStringLiteral("openssl"),
                              {"pkeyutl", "-verify", "-pubin", "-inkey", fConfiavel.Publica,
                               "-rawin", "-in", ListaArquivo, "-sigfile", Assinatura}));
    }

    // "ChavesPacotes": several files (relative ones beside the INI), each named after its file;
    // without it the built-in key; a file that is no Ed25519 public key is an error naming it.
    void ChavesConfiaveis()
    {
        QFile::remove(fIni);
        // With the INI removed, only the built-in key is trusted.
        QList<TAssinatura::TChave> Chaves = TAssinatura::ChavesConfiaveis();
        QCOMPARE(Chaves.size(), 1);
        QCOMPARE(Chaves.at(0).Nome, QStringLiteral("Orva Sistemas"));
        const QString Padrao = fPasta.filePath(QStringLiteral("padrao.pem"));
        TesteGravar(Padrao, Chaves.at(0).Pem);
        // The name comes from the file name: "padrao.pem" gives "padrao", and "orva-teste.pub.pem"
        // below gives "orva-teste".
        QCOMPARE(TAssinatura::ChaveLer(Padrao).Nome, QStringLiteral("padrao"));

        // A quoted, semicolon-separated value. The relative path resolves beside the INI, to
        // fPasta/chaves/orva-teste.pub.pem. The space and the trailing semicolon are tolerated,
        // and the order of the keys is kept.
        IniGravar("ChavesPacotes=\"chaves/orva-teste.pub.pem; " + fEstranha.Publica.toUtf8() +
                  ";\"\n");
        Chaves = TAssinatura::ChavesConfiaveis();
        QCOMPARE(Chaves.size(), 2);
        QCOMPARE(Chaves.at(0).Nome, QStringLiteral("orva-teste"));
        QCOMPARE(Chaves.at(0).Pem, TesteLer(fConfiavel.Publica));
        QCOMPARE(Chaves.at(1).Nome, QStringLiteral("estranha"));

        IniGravar("ChavesPacotes=chaves/nenhuma.pub.pem\n");
        QString Erro = TesteErro([] { TAssinatura::ChavesConfiaveis(); });
        QVERIFY2(Erro.contains(QStringLiteral("nenhuma.pub.pem")), qPrintable(Erro));
        // A private key file is refused as not holding an Ed25519 public key.
        IniGravar("ChavesPacotes=" + fConfiavel.Privada.toUtf8() + '\n');
        Erro = TesteErro([] { TAssinatura::ChavesConfiaveis(); });
        QVERIFY2(Erro.contains(QStringLiteral("não contém uma chave pública Ed25519")),
                 qPrintable(Erro));
        // And a key that cannot be read leaves the package closed before it is unpacked.
        const QString Arquivo = NovoNome(QStringLiteral("qualquer"));
        QVERIFY(PacoteCriar(Arquivo, Conteudo, TPacote::Senha()));
        TPerguntasTeste Perguntas;
        // Abrir fails with exactly the key error, and Sobras shows the archive was never unpacked.
        QCOMPARE(TesteErro([&] { TAtualizacao::Abrir(Arquivo, fBanco->Login(fBD), Perguntas); }),
                 Erro);
        QCOMPARE(Sobras(), QString());
    }

    // A line that leaves the package folder stops the run before anything runs, the copy of
    // the database included; a copy already made (the backup's) is used, not made again.
    void ExecutarCopia()
    {
        TPacoteConteudo ComErro = Conteudo;
        // The unclosed parenthesis makes the server fail with ERROR 1064 once erro.sql runs.
        ComErro << qMakePair(QStringLiteral("erro.sql"), QByteArray("CREATE TABLE x (id INT;\n"));
        const QString Arquivo = NovoNome(QStringLiteral("copia"));
        QVERIFY(PacoteAssinadoCriar(Arquivo, ComErro, TPacote::Senha(), fConfiavel.PrivadaPem()));
        const TBDUsuario Login = fBanco->Login(fBD);
        TPerguntasTeste Perguntas;
        TRelatoTeste Relato;
        const auto Pacote = TAtualizacao::Abrir(Arquivo, Login, Perguntas);
        QVERIFY(Pacote);
        QStringList Copias;
        TAtualizacao::TCopiaSeguranca Copia;
        // Pronta receives the path of each database copy used during a run.
        Copia.Pronta = [&](const QString &Feita) { Copias << Feita; };

        QCOMPARE(TesteErro([&] {
                     // A task path leaving the package folder is refused before any step is
                     // reported or any copy is made.
                     TAtualizacao::Executar(*Pacote, {"cria.sql", "scripts/../../fora.exe"}, Login,
                                            Perguntas, Relato, Copia);
                 }),
                 QStringLiteral("A tarefa \"scripts/../../fora.exe\" aponta para fora da pasta "
                                "do pacote e foi recusada"));
        QVERIFY(Relato.Etapas.isEmpty());
        QVERIFY(Copias.isEmpty());
        QCOMPARE(Sobras(), QString());

        // No script, no copy.
        TAtualizacao::Executar(*Pacote, {"leia-me.txt"}, Login, Perguntas, Relato, Copia);
        QVERIFY(Copias.isEmpty());
        QCOMPARE(Sobras(), QString());

        // A preset Arquivo is a copy that already exists; Executar reports it through Pronta
        // rather than making another.
        Copia.Arquivo = fPasta.filePath(QStringLiteral("backup_do_backup.sql"));
        const QString Mensagem = TesteErro([&] {
            TAtualizacao::Executar(*Pacote, {"cria.sql", "erro.sql"}, Login, Perguntas, Relato,
                                   Copia);
        });
        QVERIFY2(Mensagem.contains(QStringLiteral("ERROR 1064")), qPrintable(Mensagem));
        // On a failed script, the message ends by pointing at the copy that restores the database.
        QVERIFY2(Mensagem.endsWith(QStringLiteral("A cópia de segurança %1 guarda o banco de dados "
                                                  "como estava antes da atualização: restaure-a "
                                                  "para voltar atrás.")
                                       .arg(Copia.Arquivo)),
                 qPrintable(Mensagem));
        QCOMPARE(Copias, QStringList{Copia.Arquivo});
        QCOMPARE(Sobras(), QString());
        // cria.sql ran before erro.sql failed, so its table remains.
        QVERIFY(fBanco->TabelaExiste(QStringLiteral("assinada"), fBD));
    }
};

// Runs the cases without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_UAssinatura)
#include "tst_UAssinatura.moc"
