/*
 * Unit-tests the TPacote helpers the update runner is built on: version comparison and validation,
 * decoding of manifest bytes into lines, listing tasks for an installed version, reading that
 * version from licenca, unpacking with the package password, sorting tasks by type, and keeping
 * task paths inside the package folder. Each call under test is wrapped in Erro, which turns a
 * raised EOrvaErro into its message, so success and failure are checked the same way. The fixture
 * sends package folders into its own data home and points the configuration at a missing INI file,
 * so the built-in password holds. Only VersaoObter needs the database, and it skips itself when
 * the MySQL programs are absent.
 */
#include "UBDProgramasTeste.h"
#include "UBDUtils.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UMariaDBTeste.h"
#include "UPacote.h"
#include "UPacoteTeste.h"
#include "UPastaPacote.h"
#include "UTesteBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TPacote::TTarefaTipo;
// Registers the enum so it can be a QTest data column in TarefaTipo_data.
Q_DECLARE_METATYPE(TTarefaTipo)

namespace {

// What a call raised, or an empty text when it did not raise.
template <class F> QString Erro(F &&Chamada)
{
    try {
        Chamada();
    } catch (const EOrvaErro &E) {
        return E.Mensagem();
    }
    return QString();
}

// Sets PATH for one test and puts it back.
class TCaminho
{
public:
    // Keeps the old value so the destructor can put it back at the end of the scope, even when a
    // check fails first.
    explicit TCaminho(const QString &Novo) : fAntigo(qgetenv("PATH"))
    {
        qputenv("PATH", Novo.toLocal8Bit());
    }
    ~TCaminho() { qputenv("PATH", fAntigo); }

private:
    QByteArray fAntigo;
};

} // namespace

class tst_UPacote : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fPasta;
    std::unique_ptr<TMariaDBTeste> fBanco;
    QString fBD;

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        // The user's private folder, where package folders are made, is this test's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(fPasta.filePath(QStringLiteral("dados"))));
        // No INI: the built-in package password holds.
        TConfiguracao::ArquivoDefinir(fPasta.filePath(QStringLiteral("nenhum.ini")));
        // Without the MySQL programs fBanco stays null, and VersaoObter skips itself.
        if (!BDProgramasAusentes().isEmpty())
            return;
        fBanco = std::make_unique<TMariaDBTeste>();
        fBD = fBanco->BancoCriar(QStringLiteral("pacote"));
    }

    void cleanupTestCase()
    {
        // fBD is empty when the database was never created.
        if (fBanco && !fBD.isEmpty())
            fBanco->BancoRemover(fBD);
        // Returns the configuration to its default file for whatever runs next in the process.
        TConfiguracao::ArquivoDefinir(QString());
    }

    void VersaoComparar_data()
    {
        QTest::addColumn<QString>("A");
        QTest::addColumn<QString>("B");
        QTest::addColumn<int>("Esperado");
        QTest::newRow("iguais") << "4.0.2"
                                << "4.0.2" << 0;
        QTest::newRow("ausentes valem zero") << "4.1"
                                             << "4.1.0.0" << 0;
        QTest::newRow("B maior") << "4.0.2"
                                 << "4.0.3" << 1;
        QTest::newRow("B menor") << "4.0.2"
                                 << "4.0.1.9" << -1;
        QTest::newRow("numeros, nao texto") << "4.0.2.5"
                                            << "4.0.10" << 1;
        QTest::newRow("quarto componente") << "4.0.2.5"
                                           << "4.0.2.6" << 1;
        QTest::newRow("primeiro decide") << "5"
                                         << "4.9.9.9" << -1;
        QTest::newRow("quinto nao conta") << "4.0.0.0.1"
                                          << "4.0.0.0.9" << 0;
        QTest::newRow("limite de 32 bits") << "2147483646"
                                           << "2147483647" << 1;
    }

    void VersaoComparar()
    {
        QFETCH(QString, A);
        QFETCH(QString, B);
        QFETCH(int, Esperado);
        QCOMPARE(TPacote::VersaoComparar(A, B), Esperado);
        // Swapping the arguments must flip the sign.
        QCOMPARE(TPacote::VersaoComparar(B, A), -Esperado);
    }

    // Each row must raise on either side. 2147483648 is one more than the largest 32-bit int, a
    // trailing space makes the text invalid, and a fifth part must still be numeric even though it
    // is never compared.
    void VersaoCompararInvalida_data()
    {
        QTest::addColumn<QString>("Versao");
        QTest::newRow("letra") << "4.x.1";
        QTest::newRow("parte vazia") << "4..1";
        QTest::newRow("vazia") << "";
        QTest::newRow("estouro") << "4.0.2147483648";
        QTest::newRow("espaco") << "4.0.2 ";
        QTest::newRow("quinta parte") << "4.0.0.0.a";
    }

    void VersaoCompararInvalida()
    {
        QFETCH(QString, Versao);
        // The message quotes the version exactly as given, trailing space and all.
        const QString Esperado = QStringLiteral("Versão inválida: '%1'").arg(Versao);
        QCOMPARE(Erro([&] { TPacote::VersaoComparar(Versao, QStringLiteral("4.0")); }), Esperado);
        QCOMPARE(Erro([&] { TPacote::VersaoComparar(QStringLiteral("4.0"), Versao); }), Esperado);
    }

    void Decodificar_data()
    {
        QTest::addColumn<QByteArray>("Bytes");
        QTest::addColumn<QStringList>("Linhas");
        // Mixes CRLF, LF and a lone CR, plus non-ASCII letters, so each encoding is also checked
        // for line breaks.
        const QString Texto = QStringLiteral("#4.0.0#\r\n* ação.config\n4.1 b.sql\rúltima");
        const QStringList Todas = {QStringLiteral("#4.0.0#"), QStringLiteral("* ação.config"),
                                   QStringLiteral("4.1 b.sql"), QStringLiteral("última")};
        // The LE copy writes each code unit low byte first and the BE copy high byte first, each
        // after its own byte-order mark.
        QByteArray Le("\xFF\xFE", 2), Be("\xFE\xFF", 2);
        for (const QChar C : Texto) {
            Le += char(C.unicode() & 0xFF);
            Le += char(C.unicode() >> 8);
            Be += char(C.unicode() >> 8);
            Be += char(C.unicode() & 0xFF);
        }
        QTest::newRow("UTF-8 com BOM") << QByteArray("\xEF\xBB\xBF") + Texto.toUtf8() << Todas;
        QTest::newRow("UTF-16 LE") << Le << Todas;
        QTest::newRow("UTF-16 BE") << Be << Todas;
        QTest::newRow("sem BOM, 8 bits da localidade") << Texto.toLocal8Bit() << Todas;
        // A final break does not add an empty last line.
        QTest::newRow("quebra final nao conta")
            << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        // "\r\r\n" is two breaks, a lone CR and then a CRLF. So "a\n\n\rb\r\r\n" yields a, "", "",
        // b, "".
        QTest::newRow("linhas vazias contam")
            << QByteArray("a\n\n\rb\r\r\n") << QStringList{"a", "", "", "b", ""};
        QTest::newRow("espacos mantidos") << QByteArray(" a \t\n") << QStringList{" a \t"};
        // A byte-order mark alone gives no lines, while a single break gives one empty line.
        QTest::newRow("so a BOM") << QByteArray("\xEF\xBB\xBF") << QStringList{};
        QTest::newRow("so uma quebra") << QByteArray("\r\n") << QStringList{""};
    }

    void Decodificar()
    {
        QFETCH(QByteArray, Bytes);
        QFETCH(QStringList, Linhas);
        QCOMPARE(TPacote::LinhasSeparar(TPacote::TextoDecodificar(Bytes)), Linhas);
    }

    void TarefasListar_data()
    {
        QTest::addColumn<QString>("Manifesto");
        QTest::addColumn<QString>("Versao");
        QTest::addColumn<QStringList>("Tarefas");
        // 4.0.2 corrige.sql equals the installed version and is dropped; the "*" line and the
        // newer lines keep their manifest order.
        QTest::newRow("exemplo")
            << "#4.0.0#\n* ajuste.config\n4.0.2 corrige.sql\n4.0.3 tabelas.sql\n4.1 instalador.exe"
            << "4.0.2" << QStringList{"ajuste.config", "tabelas.sql", "instalador.exe"};
        QTest::newRow("quatro componentes")
            << "#4.0.0#\n4.0.2 x.sql\n4.0.2.6 y.sql\n4.0.10 z.sql\n4.0.2.5 igual.sql"
            << "4.0.2.5" << QStringList{"y.sql", "z.sql"};
        // A header with a trailing space is not recognised, so every line is listed word for word
        // and the version 5.0 plays no part.
        QTest::newRow("cabecalho com espaco e simples")
            << "#4.0.0# \n4.9 a.sql\n* b.config"
            << "5.0" << QStringList{"#4.0.0# ", "4.9 a.sql", "* b.config"};
        QTest::newRow("outro cabecalho e simples")
            << "#4.0.1#\nleia-me.txt"
            << "4.0.2" << QStringList{"#4.0.1#", "leia-me.txt"};
        QTest::newRow("so o cabecalho") << "#4.0.0#"
                                        << "4.0.2" << QStringList{};
        // A repeated header and empty lines are skipped, not turned into tasks.
        QTest::newRow("cabecalho repetido e linha vazia pulados")
            << "#4.0.0#\n\n5 a.sql\n#4.0.0#\n5 b.sql"
            << "4.0.2" << QStringList{"a.sql", "b.sql"};
        // "4.1" has no space before a task, so it yields an empty task name.
        QTest::newRow("sem espaco lista tarefa vazia")
            << "#4.0.0#\n4.1\n* leia-me.config"
            << "4.0.2" << QStringList{"", "leia-me.config"};
        // Everything after "* " is the task, trailing space included.
        QTest::newRow("tarefa com espacos") << "#4.0.0#\n* pasta com espaco\\a b.sql "
                                            << "9" << QStringList{"pasta com espaco\\a b.sql "};
        // A "*" line needs no comparison, so an installed version that cannot be parsed raises
        // nothing here.
        QTest::newRow("asterisco com versao instalada invalida")
            << "#4.0.0#\n* a.config"
            << "desconhecida" << QStringList{"a.config"};
    }

    void TarefasListar()
    {
        QFETCH(QString, Manifesto);
        QFETCH(QString, Versao);
        QFETCH(QStringList, Tarefas);
        QStringList Obtidas;
        TPacote::TarefasListar(TPacote::LinhasSeparar(Manifesto), Versao, Obtidas);
        QCOMPARE(Obtidas, Tarefas);
    }

    void TarefasListarErros_data()
    {
        QTest::addColumn<QString>("Manifesto");
        QTest::addColumn<QString>("Versao");
        QTest::addColumn<QString>("Mensagem");
        QTest::addColumn<QStringList>("Aceitas");
        QTest::newRow("vazio") << ""
                               << "4.0.2"
                               << "O arquivo de manifesto está vazio" << QStringList{};
        QTest::newRow("componente nao numerico")
            << "#4.0.0#\n5 a.sql\n4.x.1 b.sql\n5 c.sql"
            << "4.0.2"
            << "Versão inválida na linha 3 do manifesto: '4.x.1'" << QStringList{"a.sql"};
        QTest::newRow("componente vazio") << "#4.0.0#\n* a.config\n5 b.sql\n\n4..1 c.sql"
                                          << "4.0.2"
                                          << "Versão inválida na linha 5 do manifesto: '4..1'"
                                          << QStringList{"a.config", "b.sql"};
        // The bad installed version is reported before any task is accepted, because the first
        // versioned line needs it.
        QTest::newRow("versao instalada invalida")
            << "#4.0.0#\n5 a.sql"
            << "4.0.2-beta"
            << "A versão instalada do sistema é inválida: '4.0.2-beta'" << QStringList{};
    }

    void TarefasListarErros()
    {
        QFETCH(QString, Manifesto);
        QFETCH(QString, Versao);
        QFETCH(QString, Mensagem);
        QFETCH(QStringList, Aceitas);
        QStringList Obtidas;
        QCOMPARE(Erro([&] {
                     TPacote::TarefasListar(TPacote::LinhasSeparar(Manifesto), Versao, Obtidas);
                 }),
                 Mensagem);
        QCOMPARE(Obtidas, Aceitas);
    }

    // An empty Versao means an error is expected. Only a table with exactly one row gives a
    // version; two rows, no rows and no table all raise.
    void VersaoObter_data()
    {
        QTest::addColumn<QString>("Licenca");
        QTest::addColumn<QString>("Versao");
        QTest::newRow("uma linha") << "INSERT INTO licenca VALUES ('4.0.2.5');"
                                   << "4.0.2.5";
        QTest::newRow("duas linhas") << "INSERT INTO licenca VALUES ('4.0.2'), ('4.0.3');"
                                     << "";
        QTest::newRow("tabela vazia") << ""
                                      << "";
        QTest::newRow("sem tabela") << "DROP TABLE licenca;"
                                    << "";
    }

    void VersaoObter()
    {
        QFETCH(QString, Licenca);
        QFETCH(QString, Versao);
        if (!fBanco)
            ORVA_BD_PROGRAMAS_EXIGIR();
        // Recreating licenca first lets each row start from an empty table.
        fBanco->AdminExecutar(QStringLiteral("DROP TABLE IF EXISTS licenca; "
                                             "CREATE TABLE licenca (versao VARCHAR(20)); ") +
                                  Licenca,
                              fBD);
        const TBDUsuario Login = fBanco->Login(fBD);
        if (!Versao.isEmpty()) {
            QCOMPARE(TPacote::VersaoObter(Login), Versao);
            return;
        }
        const QString Mensagem = Erro([&] { TPacote::VersaoObter(Login); });
        QVERIFY2(Mensagem.startsWith(QStringLiteral("Não foi possível obter a versão do usuário")),
                 qPrintable(Mensagem));
    }

    void Extrair()
    {
        const QString Pacote = fPasta.filePath(QStringLiteral("bom.7z"));
        QVERIFY(PacoteCriar(Pacote,
                            {{"manifesto.txt", "#4.0.0#\n* scripts\\001.sql\n"},
                             {"scripts/001.sql", "select 1;\n"},
                             {"instalador.exe", "#!/bin/sh\nexit 0\n"}},
                            TPacote::Senha()));
        // The folder comes from TPastaPacote, under the fixture's data home; Extrair creates
        // Destino itself.
        const TPastaPacote Pasta;
        const QString Destino = Pasta.Caminho(QStringLiteral("pacote/"));
        TPacote::Extrair(Pacote, Destino);

#ifndef Q_OS_WIN
        // Owner, group and others: the owner alone (Windows: the profile folder's access list).
        QCOMPARE(QFile::permissions(Destino) & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
        // Lines come back as written, backslash and header kept.
        QCOMPARE(TPacote::ManifestoLer(Destino), QStringList({"#4.0.0#", "* scripts\\001.sql"}));
        // The backslash in the task line resolves to the scripts folder under Destino.
        const QString Script = TPacote::TarefaCaminho(Destino, QStringLiteral("scripts\\001.sql"));
        QCOMPARE(TesteLer(Script), QByteArray("select 1;\n"));
        // The unpacked program must be executable to be run as a task.
        QVERIFY(QFileInfo(TPacote::TarefaCaminho(Destino, QStringLiteral("instalador.exe")))
                    .isExecutable());
        // A folder that is there already is never unpacked into.
        QVERIFY(Erro([&] {
                    TPacote::Extrair(Pacote, Destino);
                }).startsWith(QStringLiteral("Não foi possível criar a pasta")));
    }

    // A wrong password fails inside Extrair. A package whose manifest has another name unpacks
    // fine, and only ManifestoLer fails, so the file name must match exactly.
    void ExtrairFalhas()
    {
        const QString Outra = fPasta.filePath(QStringLiteral("outra-senha.7z"));
        QVERIFY(
            PacoteCriar(Outra, {{"manifesto.txt", "a.sql\n"}}, QStringLiteral("outra-senha-1")));
        const QString Destino1 = fPasta.filePath(QStringLiteral("d1/"));
        const QString Mensagem = Erro([&] { TPacote::Extrair(Outra, Destino1); });
        QVERIFY2(Mensagem.contains(QLatin1String("Senha incorreta")), qPrintable(Mensagem));

        const QString SemManifesto = fPasta.filePath(QStringLiteral("sem-manifesto.7z"));
        QVERIFY(PacoteCriar(SemManifesto, {{"manifest.txt", "a.sql\n"}}, TPacote::Senha()));
        const QString Destino2 = fPasta.filePath(QStringLiteral("d2/"));
        TPacote::Extrair(SemManifesto, Destino2);
        QCOMPARE(Erro([&] { TPacote::ManifestoLer(Destino2); }),
                 QStringLiteral("O arquivo de manifesto não foi encontrado"));
    }

    // An installation with its own package password reads packages made with it, and the
    // password never reaches 7-Zip's arguments.
    void SenhaConfigurada()
    {
        // The INI's SenhaPacote key takes the place of the built-in password.
        const QString Ini = fPasta.filePath(QStringLiteral("OrvaSuporte.ini"));
        QFile Arquivo(Ini);
        QVERIFY(Arquivo.open(QIODevice::WriteOnly));
        Arquivo.write("[OrvaSuporte]\nSenhaPacote=Senha-Propria_99\n");
        Arquivo.close();
        TConfiguracao::ArquivoDefinir(Ini);
        // Afterwards the missing INI is set back, so later tests use the built-in password again.
        const auto Restaurar = qScopeGuard(
            [&] { TConfiguracao::ArquivoDefinir(fPasta.filePath(QStringLiteral("nenhum.ini"))); });
        QCOMPARE(TPacote::Senha(), QStringLiteral("Senha-Propria_99"));

        const QString Pacote = fPasta.filePath(QStringLiteral("propria.7z"));
        QVERIFY(PacoteCriar(Pacote, {{"manifesto.txt", "a.sql\n"}}, TPacote::Senha()));
        const QString Destino = fPasta.filePath(QStringLiteral("d3/"));
        TPacote::Extrair(Pacote, Destino);
        QCOMPARE(TPacote::ManifestoLer(Destino), QStringList{"a.sql"});

#ifdef Q_OS_WIN
        QSKIP("the 7-Zip stand-in that records its arguments is a shell script; the password "
              "above was read by the real 7-Zip");
#endif
        // A stand-in 7zz (a 7-Zip by its banner) records its arguments and input.
        const QString Falso = fPasta.filePath(QStringLiteral("falso"));
        QVERIFY(QDir().mkpath(Falso));
        const QString Registro = fPasta.filePath(QStringLiteral("registro.txt"));
        // Run with no arguments, the script prints the banner and exits 0. Otherwise it writes
        // each argument on its own line to Registro, then appends whatever it reads from standard
        // input.
        QFile Programa(Falso + QStringLiteral("/7zz"));
        QVERIFY(Programa.open(QIODevice::WriteOnly));
        Programa.write(
            QStringLiteral("#!/bin/sh\n[ $# -eq 0 ] && echo '7-Zip (z) 26.02' && exit 0\n"
                           "printf '%s\\n' \"$@\" > '%1'\ncat >> '%1'\n")
                .arg(Registro)
                .toUtf8());
        Programa.close();
        // Without the owner's execute bit the shell could not run it from PATH.
        QFile::setPermissions(Programa.fileName(),
                              QFile::permissions(Programa.fileName()) | QFileDevice::ExeOwner);
        // Puts Falso first in PATH, with the ":" separator used on Unix only, so this 7zz is found
        // before any other.
        const TCaminho Caminho(Falso + QLatin1Char(':') + QString::fromLocal8Bit(qgetenv("PATH")));
        TPacote::Extrair(Pacote, fPasta.filePath(QStringLiteral("d4/")));
        const QByteArray Visto = TesteLer(Registro);
        QVERIFY(Visto.contains(Pacote.toUtf8()));
        // The password appears once, at the very end, after the arguments, so it came in through
        // standard input and not on the command line.
        QVERIFY(Visto.endsWith("\nSenha-Propria_99\n"));
        QCOMPARE(Visto.count("Senha-Propria_99"), 1);
    }

    // The extension decides the type, whatever its case. A trailing space, an extension found only
    // on a folder name, or no extension at all gives Outro.
    void TarefaTipo_data()
    {
        QTest::addColumn<QString>("Linha");
        QTest::addColumn<TTarefaTipo>("Tipo");
        QTest::newRow("exe") << "prog.EXE" << TTarefaTipo::Executavel;
        QTest::newRow("sql") << "Script.Sql" << TTarefaTipo::Script;
        QTest::newRow("config") << "App.CONFIG" << TTarefaTipo::Configuracao;
        QTest::newRow("em pasta") << "scripts\\001.sql" << TTarefaTipo::Script;
        QTest::newRow("espaco no fim") << "script.sql " << TTarefaTipo::Outro;
        QTest::newRow("texto") << "leia-me.txt" << TTarefaTipo::Outro;
        QTest::newRow("sem extensao") << "LEIAME" << TTarefaTipo::Outro;
        QTest::newRow("ponto so na pasta") << "v1.sql\\instalar" << TTarefaTipo::Outro;
        QTest::newRow("vazia") << "" << TTarefaTipo::Outro;
    }

    void TarefaTipo()
    {
        QFETCH(QString, Linha);
        QFETCH(TTarefaTipo, Tipo);
        QCOMPARE(TPacote::TarefaTipo(Linha), Tipo);
    }

    // A task line names a file inside the package folder, whichever separator it uses; "..",
    // a root, a drive, a UNC or device path, or a name Windows would read as ".." is refused
    // with the line named.
    void TarefaFora_data()
    {
        QTest::addColumn<QString>("Linha");
        QTest::addColumn<bool>("Fora");
        // Each row is named by the line itself. Any ".." component is refused even when the path
        // would stay inside, as in "scripts\..\001.sql". Root, drive, UNC and device prefixes are
        // refused, as is a ":" naming an NTFS stream.
        const char *Fora[] = {"..\\x.exe",
                              "../x.exe",
                              "scripts\\..\\..\\x.sql",
                              "scripts/../../x.config",
                              "scripts/..\\..\\x.sql",
                              "scripts\\..\\001.sql",
                              "..",
                              "\\x.exe",
                              "/etc/x.sql",
                              "C:\\Windows\\x.exe",
                              "c:x.exe",
                              "C:/x.exe",
                              "\\\\servidor\\pasta\\x.exe",
                              "//servidor/pasta/x.exe",
                              "\\\\?\\C:\\x.exe",
                              "...\\x.sql",
                              "scripts\\. .\\x.sql",
                              ".. /x.exe",
                              "x.sql:fluxo"};
        for (const char *Linha : Fora)
            QTest::newRow(Linha) << QString::fromLatin1(Linha) << true;
        // ".." as part of a longer name, and a leading ".\", stay inside and are allowed.
        const char *Dentro[] = {
            "scripts\\001.sql", "scripts/001.sql",  ".\\a.sql",   "a..b.sql",
            "..a\\b.sql",       "scripts\\..a.sql", "x..\\y.exe", "pasta com espaço\\a b.sql "};
        for (const char *Linha : Dentro)
            QTest::newRow(Linha) << QString::fromUtf8(Linha) << false;
    }

    void TarefaFora()
    {
        QFETCH(QString, Linha);
        QFETCH(bool, Fora);
        const QString Destino = fPasta.filePath(QStringLiteral("pacote/"));
        QString Caminho;
        // Caminho is assigned only when no error is raised.
        const QString Mensagem = Erro([&] { Caminho = TPacote::TarefaCaminho(Destino, Linha); });
        if (Fora) {
            QCOMPARE(Mensagem, QStringLiteral("A tarefa \"%1\" aponta para fora da pasta do "
                                              "pacote e foi recusada")
                                   .arg(Linha));
            return;
        }
        QCOMPARE(Mensagem, QString());
        // Windows keeps the line's "\\", its own separator.
        QCOMPARE(QDir::fromNativeSeparators(Caminho),
                 Destino + QString(Linha).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }

    // Signing checks every task line of the manifest, whatever its version, as opening does.
    void TarefasConferir_data()
    {
        // Motivo is the start of the expected error, and an empty one means none. With no header
        // every line is a task and is checked, and versioned lines are checked even when their
        // version does not apply.
        QTest::addColumn<QString>("Manifesto");
        QTest::addColumn<QString>("Motivo");
        QTest::newRow("sem versoes") << "a.sql\n..\\x.exe\n"
                                     << "linha 2 do manifesto: A tarefa \"..\\x.exe\" aponta";
        QTest::newRow("versao que nao se aplica")
            << "#4.0.0#\n* a.sql\n1.0 scripts\\..\\..\\x.sql\n"
            << "linha 3 do manifesto: A tarefa \"scripts\\..\\..\\x.sql\" aponta";
        QTest::newRow("caminho absoluto") << "#4.0.0#\n9 C:\\x.config\n"
                                          << "linha 2 do manifesto: A tarefa \"C:\\x.config\"";
        QTest::newRow("so dentro") << "#4.0.0#\n* a.sql\n4.1 scripts\\b.exe\n* ../leia-me.txt\n"
                                   << "";
    }

    void TarefasConferir()
    {
        QFETCH(QString, Manifesto);
        QFETCH(QString, Motivo);
        const QString Mensagem =
            Erro([&] { TPacote::TarefasConferir(TPacote::LinhasSeparar(Manifesto)); });
        // The row passes when the message starts with Motivo, or when both are empty.
        QVERIFY2(Motivo.isEmpty() ? Mensagem.isEmpty() : Mensagem.startsWith(Motivo),
                 qPrintable(Mensagem));
    }

    // A link inside the folder that leads out of it is refused too, though its line looks
    // harmless.
    void TarefaLinkFora()
    {
#ifdef Q_OS_WIN
        QSKIP("symbolic links: on Windows QFile::link makes a shortcut, which no path follows");
#endif
        // a.sql links to a file outside the folder and must be refused. b.sql's relative link
        // resolves to Destino/b.sql, inside the folder, so it is accepted, and the returned path
        // is the link's own path, not its target's.
        const QString Destino = fPasta.filePath(QStringLiteral("pacote-link/"));
        QVERIFY(QDir().mkpath(Destino + QStringLiteral("scripts")));
        TesteGravar(fPasta.filePath(QStringLiteral("alheio.sql")), "DROP TABLE x;\n");
        QVERIFY(QFile::link(fPasta.filePath(QStringLiteral("alheio.sql")),
                            Destino + QStringLiteral("scripts/a.sql")));
        QVERIFY(QFile::link(QStringLiteral("../b.sql"), Destino + QStringLiteral("scripts/b.sql")));
        TesteGravar(Destino + QStringLiteral("b.sql"), "select 1;\n");
        QCOMPARE(Erro([&] { TPacote::TarefaCaminho(Destino, QStringLiteral("scripts\\a.sql")); }),
                 QStringLiteral("A tarefa \"scripts\\a.sql\" aponta para fora da pasta do pacote "
                                "e foi recusada"));
        QCOMPARE(TPacote::TarefaCaminho(Destino, QStringLiteral("scripts\\b.sql")),
                 Destino + QStringLiteral("scripts/b.sql"));
    }
};

QTEST_GUILESS_MAIN(tst_UPacote)
#include "tst_UPacote.moc"
