#include "UBDProgramas.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Programs get the suffix the system looks for, so the fixtures also hold on Windows.
QString Exe(const QString &Caminho)
{
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows
               ? Caminho + QStringLiteral(".exe")
               : Caminho;
}

} // namespace

// Install trees as Windows lays them out, under temporary "Program Files" folders.
class tst_UBDProgramas : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> fRaiz;
    QByteArray fPath;

    QString Em(const QString &Relativo) const { return fRaiz->filePath(Relativo); }

    // An executable file at each path, relative to the test's folder.
    void Programas(const QStringList &Relativos)
    {
        for (const QString &Relativo : Relativos) {
            const QString Caminho = Exe(Em(Relativo));
            TesteGravar(Caminho, "#!/bin/sh\nexit 0\n");
            QVERIFY(QFile::setPermissions(Caminho,
                                          QFile::permissions(Caminho) | QFileDevice::ExeOwner));
        }
    }

    void Pastas(const QStringList &Relativos)
    {
        for (const QString &Relativo : Relativos)
            QVERIFY(QDir().mkpath(Em(Relativo)));
    }

    // The settings file of the test's folder, with MySQLPasta = Valor (no key when null).
    QString Ini(const QString &Valor)
    {
        const QString Arquivo = Em(QStringLiteral("OrvaSuporte.ini"));
        QByteArray Texto = "[OrvaSuporte]\nBDHost=localhost\n";
        if (!Valor.isNull())
            Texto += "MySQLPasta=" + Valor.toUtf8() + '\n';
        TesteGravar(Arquivo, Texto);
        TConfiguracao::ArquivoDefinir(Arquivo);
        return Arquivo;
    }

    void PathDefinir(const QStringList &Relativos)
    {
        QStringList Caminhos;
        for (const QString &Relativo : Relativos)
            Caminhos << Em(Relativo);
        qputenv("PATH", QFile::encodeName(Caminhos.join(QDir::listSeparator())));
    }

    // Valor with %1 read as the test's folder.
    QString NaPasta(const QString &Valor) const
    {
        return Valor.contains(QStringLiteral("%1")) ? Valor.arg(fRaiz->path()) : Valor;
    }

    QStringList Raizes() const { return {Em(QStringLiteral("64")), Em(QStringLiteral("x86"))}; }

private slots:
    void initTestCase() { fPath = qgetenv("PATH"); }

    void init()
    {
        fRaiz = std::make_unique<QTemporaryDir>();
        QVERIFY(fRaiz->isValid());
        Ini(QString());
        PathDefinir({QStringLiteral("path-vazio")});
    }

    void cleanup()
    {
        qputenv("PATH", fPath);
        TConfiguracao::ArquivoDefinir(QString());
    }

    // The Program Files folders come from the environment, 64-bit first, each once; relative
    // or empty values are no folders.
    void RaizesAmbiente()
    {
        QProcessEnvironment Ambiente;
        Ambiente.insert(QStringLiteral("ProgramFiles"), Em(QStringLiteral("64")) + '/');
        Ambiente.insert(QStringLiteral("ProgramW6432"), Em(QStringLiteral("64")));
        Ambiente.insert(QStringLiteral("ProgramFiles(x86)"), Em(QStringLiteral("x86")));
        QCOMPARE(TBDProgramas::RaizesAmbiente(Ambiente), Raizes());
        Ambiente.insert(QStringLiteral("ProgramW6432"), QStringLiteral("Program Files"));
        Ambiente.insert(QStringLiteral("ProgramFiles"), QStringLiteral("  "));
        QCOMPARE(TBDProgramas::RaizesAmbiente(Ambiente), QStringList{Em(QStringLiteral("x86"))});
        // Off Windows there are no such folders: PATH alone, as before.
        if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
            QCOMPARE(TBDProgramas::RaizesSistema(), QStringList());
    }

    // Newest version first across MySQL and MariaDB, numbers compared as numbers (10.11 after
    // 11.4, before 10.6 and 8.4); a tie keeps the 64-bit folder first; folders that are not
    // a server's install, or have no bin, are left out; the setting's folder comes first.
    void PastasOrdem()
    {
        Pastas({
            QStringLiteral("64/MySQL/MySQL Server 8.0/bin"),
            QStringLiteral("64/MySQL/MySQL Server 5.7/bin"),
            QStringLiteral("64/MariaDB 10.11/bin"),
            QStringLiteral("64/MariaDB 10.6/bin"),
            QStringLiteral("64/MariaDB 10.5"),
            QStringLiteral("64/MariaDB 10.x/bin"),
            QStringLiteral("64/MariaDB 10.11 antigo/bin"),
            QStringLiteral("64/MySQL/MySQL Workbench 8.0 CE/bin"),
            QStringLiteral("64/MySQL/MySQL Shell 8.0/bin"),
            QStringLiteral("64/MySQL Server 9.0/bin"),
            QStringLiteral("x86/MariaDB 11.4/bin"),
            QStringLiteral("x86/MariaDB 10.11/bin"),
            QStringLiteral("x86/MySQL/MySQL Server 8.4/bin"),
        });
        const QStringList Esperadas = {
            Em(QStringLiteral("x86/MariaDB 11.4/bin")),
            Em(QStringLiteral("64/MariaDB 10.11/bin")),
            Em(QStringLiteral("x86/MariaDB 10.11/bin")),
            Em(QStringLiteral("64/MariaDB 10.6/bin")),
            Em(QStringLiteral("x86/MySQL/MySQL Server 8.4/bin")),
            Em(QStringLiteral("64/MySQL/MySQL Server 8.0/bin")),
            Em(QStringLiteral("64/MySQL/MySQL Server 5.7/bin")),
        };
        QCOMPARE(TBDProgramas::PastasPadrao(Raizes()), Esperadas);
        QCOMPARE(TBDProgramas::PastasCandidatas(Raizes()), Esperadas);
        // A root listed twice gives each folder once.
        QCOMPARE(TBDProgramas::PastasPadrao(Raizes() + Raizes()), Esperadas);

        // The setting's folder first and not again in its place, whatever its version.
        Ini(Esperadas.at(5) + QStringLiteral("/"));
        QStringList ComConfiguracao = Esperadas;
        ComConfiguracao.move(5, 0);
        QCOMPARE(TBDProgramas::PastasCandidatas(Raizes()), ComConfiguracao);
    }

    // Which folder gives the programs: the first that holds a dump tool and a client, so both
    // come from one install; PATH only when no folder has both, each program found there as
    // before.
    void Localizar_data()
    {
        QTest::addColumn<QStringList>("Arquivos");
        QTest::addColumn<QStringList>("Path");
        QTest::addColumn<QString>("Dump");
        QTest::addColumn<QString>("Cliente");
        QTest::addColumn<QString>("Pasta"); // empty: from PATH

        const QString Maria = QStringLiteral("64/MariaDB 10.11/bin/");
        const QString MySQL = QStringLiteral("64/MySQL/MySQL Server 8.0/bin/");
        QTest::newRow("mais nova antes da PATH")
            << QStringList{MySQL + "mysqldump", MySQL + "mysql", Maria + "mysqldump",
                           Maria + "mysql",     "p/mysqldump",   "p/mysql"}
            << QStringList{"p"} << Maria + "mysqldump" << Maria + "mysql" << Maria;
        // The newest has a dump tool and no client, the next a client only: neither is used.
        QTest::newRow("par da mesma instalação")
            << QStringList{"x86/MariaDB 11.4/bin/mariadb-dump", MySQL + "mysql",
                           "x86/MariaDB 10.6/bin/mariadb-dump", "x86/MariaDB 10.6/bin/mariadb"}
            << QStringList{"p"} << "x86/MariaDB 10.6/bin/mariadb-dump"
            << "x86/MariaDB 10.6/bin/mariadb"
            << "x86/MariaDB 10.6/bin/";
        QTest::newRow("sem par nas pastas: PATH")
            << QStringList{MySQL + "mysql", "x86/MariaDB 11.4/bin/mariadb-dump", "p/mysqldump",
                           "p/mysql"}
            << QStringList{"p"} << "p/mysqldump"
            << "p/mysql"
            << "";
        QTest::newRow("PATH: cada um onde estiver")
            << QStringList{"a/mysqldump", "b/mariadb-dump", "b/mariadb"} << QStringList{"a", "b"}
            << "a/mysqldump"
            << "b/mariadb"
            << "";
        QTest::newRow("nenhum") << QStringList{Maria + "mysqlshow"} << QStringList{"p"} << ""
                                << ""
                                << "";
    }

    void Localizar()
    {
        QFETCH(QStringList, Arquivos);
        QFETCH(QStringList, Path);
        QFETCH(QString, Dump);
        QFETCH(QString, Cliente);
        QFETCH(QString, Pasta);
        Programas(Arquivos);
        Pastas(Path);
        PathDefinir(Path);
        const TBDProgramas Achados = TBDProgramas::Localizar(Raizes());
        const auto Caminho = [this](const QString &Relativo) {
            return Relativo.isEmpty() ? QString() : Exe(Em(Relativo));
        };
        QCOMPARE(Achados.Dump, Caminho(Dump));
        QCOMPARE(Achados.Cliente, Caminho(Cliente));
        QCOMPARE(Achados.Pasta, Pasta.isEmpty() ? QString() : QDir::cleanPath(Em(Pasta)));
        QVERIFY(!Achados.Configurada);
        if (!Dump.isEmpty() && !Cliente.isEmpty() && !Pasta.isEmpty())
            QCOMPARE(Achados.Descricao(), QStringLiteral("Programas do MySQL: %1")
                                              .arg(QDir::toNativeSeparators(Achados.Pasta)));
    }

    // Nothing found: the messages users know, then what to do, naming the key and the file.
    void Ausentes()
    {
        const QString Arquivo = QDir::toNativeSeparators(Ini(QString()));
        const TBDProgramas Nada = TBDProgramas::Localizar(Raizes());
        const QString Fazer =
            QStringLiteral(" Instale o cliente do MySQL ou do MariaDB, ou informe a pasta que "
                           "contém o mysqldump.exe e o mysql.exe na chave MySQLPasta da seção "
                           "[OrvaSuporte] do arquivo %1.")
                .arg(Arquivo);
        QCOMPARE(TesteErro([&] { Nada.DumpExigir(); }),
                 QStringLiteral("Não foi possível localizar o mysqldump.exe.") + Fazer);
        QCOMPARE(TesteErro([&] { Nada.ClienteExigir(); }),
                 QStringLiteral("Não foi possível localizar o mysql.exe.") + Fazer);
        QCOMPARE(TesteErro([&] { Nada.Descricao(); }),
                 QStringLiteral("Não foi possível localizar o mysqldump.exe.") + Fazer);
    }

    // The setting's folder is used before a newer install and PATH; a relative one is read
    // beside the settings file. When it lacks a program, the message says so and names it:
    // no program from elsewhere runs in its place.
    void Configurada_data()
    {
        QTest::addColumn<QString>("Valor"); // %1: the test's folder
        QTest::addColumn<QString>("Arquivos");
        QTest::addColumn<QString>("Falta"); // empty: found there

        QTest::newRow("absoluta") << "%1/cliente/bin"
                                  << "mysqldump mysql"
                                  << "";
        QTest::newRow("relativa ao ini") << "cliente/bin/"
                                         << "mariadb-dump mariadb"
                                         << "";
        QTest::newRow("sem dump") << "%1/cliente/bin"
                                  << "mysql"
                                  << "Não foi possível localizar o mysqldump.exe. A pasta %1, "
                                     "indicada na chave MySQLPasta do arquivo %2, não contém o "
                                     "mysqldump nem o mariadb-dump: informe a pasta bin de uma "
                                     "instalação do MySQL ou do MariaDB.";
        QTest::newRow("sem cliente") << "%1/cliente/bin"
                                     << "mariadb-dump"
                                     << "Não foi possível localizar o mysql.exe. A pasta %1, "
                                        "indicada na chave MySQLPasta do arquivo %2, não contém "
                                        "o mysql nem o mariadb: informe a pasta bin de uma "
                                        "instalação do MySQL ou do MariaDB.";
    }

    void Configurada()
    {
        QFETCH(QString, Valor);
        QFETCH(QString, Arquivos);
        QFETCH(QString, Falta);
        const QString Pasta = QStringLiteral("cliente/bin/");
        QStringList Lista;
        for (const QString &Nome : Arquivos.split(QLatin1Char(' ')))
            Lista << Pasta + Nome;
        Lista << QStringLiteral("64/MariaDB 11.4/bin/mysqldump")
              << QStringLiteral("64/MariaDB 11.4/bin/mysql") << QStringLiteral("p/mysqldump")
              << QStringLiteral("p/mysql");
        Programas(Lista);
        PathDefinir({QStringLiteral("p")});
        const QString Arquivo = Ini(NaPasta(Valor));

        const TBDProgramas Achados = TBDProgramas::Localizar(Raizes());
        QCOMPARE(Achados.Pasta, Em(QStringLiteral("cliente/bin")));
        QVERIFY(Achados.Configurada);
        const QString Erro = TesteErro([&] { Achados.Descricao(); });
        if (Falta.isEmpty()) {
            QCOMPARE(Erro, QString());
            const QStringList Nomes = Arquivos.split(QLatin1Char(' '));
            QCOMPARE(Achados.Dump, Exe(Em(Pasta + Nomes.at(0))));
            QCOMPARE(Achados.Cliente, Exe(Em(Pasta + Nomes.at(1))));
        } else {
            QCOMPARE(Erro, Falta.arg(QDir::toNativeSeparators(Em(QStringLiteral("cliente/bin"))),
                                     QDir::toNativeSeparators(Arquivo)));
        }
    }

    // A value that is no plain folder of this computer is refused before anything is looked
    // for, naming the key, the file and why; invisible characters are not echoed.
    void ConfiguradaInvalida_data()
    {
        QTest::addColumn<QString>("Valor"); // %1: the test's folder
        QTest::addColumn<QString>("Motivo");

        QTest::newRow("voltar pastas")
            << "%1/cliente/../cliente/bin"
            << "o caminho contém \"..\"; escreva-o por inteiro, sem \".\" nem \"..\"";
        QTest::newRow("ponto")
            << "./cliente/bin"
            << "o caminho contém \".\"; escreva-o por inteiro, sem \".\" nem \"..\"";
        QTest::newRow("barra vertical") << "%1/cliente|calc/bin"
                                        << "a pasta \"cliente|calc\" do caminho não é aceita";
        QTest::newRow("asterisco") << "%1/*/bin"
                                   << "a pasta \"*\" do caminho não é aceita";
        QTest::newRow("tabulação") << "%1/cli\tente/bin"
                                   << "o caminho contém um caractere de controle";
        QTest::newRow("separador de linha")
            << QStringLiteral("%1/cli\u2028ente") << "o caminho contém um caractere de controle";
        QTest::newRow("rede") << "//servidor/mysql/bin"
                              << "o caminho é de uma pasta de rede ou de um dispositivo";
        QTest::newRow("dispositivo") << "%1/CON/bin"
                                     << "a pasta \"CON\" do caminho não é aceita";
        QTest::newRow("ponto no fim") << "%1/cliente./bin"
                                      << "a pasta \"cliente.\" do caminho não é aceita";
        QTest::newRow("longo") << "%1/" + QString(1000, QLatin1Char('a'))
                               << "o caminho é longo demais";
        QTest::newRow("não existe") << "%1/nao/existe"
                                    << "a pasta %1/nao/existe não existe";
        QTest::newRow("arquivo") << "%1/OrvaSuporte.ini"
                                 << "%1/OrvaSuporte.ini não é uma pasta";
    }

    void ConfiguradaInvalida()
    {
        QFETCH(QString, Valor);
        QFETCH(QString, Motivo);
        Programas({QStringLiteral("cliente/bin/mysqldump"), QStringLiteral("cliente/bin/mysql"),
                   QStringLiteral("64/MariaDB 10.11/bin/mysqldump"),
                   QStringLiteral("64/MariaDB 10.11/bin/mysql")});
        const QString Arquivo = Ini(NaPasta(Valor));
        const QString Erro = TesteErro([&] { TBDProgramas::Localizar(Raizes()); });
        QVERIFY2(Erro.startsWith(QStringLiteral("A configuração MySQLPasta=")), qPrintable(Erro));
        Motivo = QDir::toNativeSeparators(NaPasta(Motivo));
        QVERIFY2(Erro.contains(QStringLiteral(" em %1 não é válida: %2")
                                   .arg(QDir::toNativeSeparators(Arquivo), Motivo)),
                 qPrintable(Erro));
        QVERIFY2(Erro.contains(QStringLiteral("ou apague a linha")), qPrintable(Erro));
        QVERIFY(!Erro.contains(QLatin1Char('\t')) && !Erro.contains(QChar(0x2028)));
        QCOMPARE(TesteErro([] { TBDProgramas::PastaConfigurada(); }), Erro);
    }
};

QTEST_GUILESS_MAIN(tst_UBDProgramas)
#include "tst_UBDProgramas.moc"
