/*
 * Tests T7Zip, which packs and unpacks archives by running an external 7-Zip program. initTestCase
 * builds a small tree under fPasta once. Each test then packs or unpacks and checks the result in
 * one of three ways: by listing the archive with 7-Zip directly, by reading folders into maps, or
 * by the message and cause of the EOrvaErro that is thrown. Several tests put a fake 7zz first on
 * PATH, or change HOME or the TEstado cancel flag, and restore them before checking. Tests share
 * the "dados" tree, so they need initTestCase to run first, and they leave other files beside it.
 */
#include "TVigiaProcessos.h"
#include "U7Zip.h"
#include "UDiscoTeste.h"
#include "UErro.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UTexto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Progress observer that records every report and can stop a run by throwing EOrvaCancelado;
// Cancelar expects that exception to come out of Compactar.
class TObservador : public T7ZipProgress
{
public:
    // Appends before checking, so with CancelarEm 2 the second report is recorded and then throws.
    void Progress(qint64 Value, qint64 MaxValue) override
    {
        Valores << qMakePair(Value, MaxValue);
        if (CancelarEm > 0 && Valores.size() >= CancelarEm)
            throw EOrvaCancelado();
    }
    // Every (value, maximum) pair in the order T7Zip reported it, across all runs the observer is
    // registered for.
    QList<QPair<qint64, qint64>> Valores;
    // Number of reports after which Progress throws; zero or less never throws.
    int CancelarEm = 0;
};

// Creates missing parent folders first. A failed QVERIFY or QCOMPARE here returns only from this
// helper: the test is marked failed, but the caller goes on.
void Gravar(const QString &Nome, const QByteArray &Dados)
{
    QDir().mkpath(QFileInfo(Nome).absolutePath());
    QFile Arquivo(Nome);
    QVERIFY(Arquivo.open(QIODevice::WriteOnly));
    QCOMPARE(Arquivo.write(Dados), Dados.size());
}

// Seed 42 makes the output depend only on Tamanho, and shorter outputs are prefixes of longer
// ones. So sol.jpg (3000 bytes) equals the first 3000 bytes of praia.jpg (5000 bytes).
QByteArray Aleatorio(int Tamanho)
{
    QByteArray Dados(Tamanho, Qt::Uninitialized);
    QRandomGenerator Gerador(42);
    for (char &C : Dados)
        C = static_cast<char>(Gerador.bounded(256));
    return Dados;
}

QByteArray TesteLerSimples(const QString &Nome)
{
    QFile Arquivo(Nome);
    // An unreadable file gives the marker "<ausente>", so a comparison with an expected content
    // fails instead of matching an empty array.
    return Arquivo.open(QIODevice::ReadOnly) ? Arquivo.readAll() : QByteArray("<ausente>");
}

// Relative path -> contents of every file below Pasta.
QMap<QString, QByteArray> Conteudo(const QString &Pasta)
{
    QMap<QString, QByteArray> Mapa;
    // Hidden files are included. Folders give no entry, so an empty folder leaves no trace in the
    // map and must be checked on its own.
    QDirIterator It(Pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Nome = It.next();
        QFile Arquivo(Nome);
        Arquivo.open(QIODevice::ReadOnly);
        // Keys are relative to Pasta with "/" (e.g. "fotos/praia.jpg"). QMap keeps them sorted, so
        // two trees compare equal whatever order the iterator walks them in.
        Mapa.insert(QDir(Pasta).relativeFilePath(Nome), Arquivo.readAll());
    }
    return Mapa;
}

// Puts Pasta first on PATH.
void PathAntes(const QString &Pasta)
{
    // The caller must save PATH beforehand and put it back; this only prepends, with the
    // platform's list separator.
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(Pasta)) +
                        QDir::listSeparator().toLatin1() + qgetenv("PATH"));
}

// 7-Zip's output in lines, without the CR it ends them with on Windows.
QStringList Linhas(const QByteArray &Saida)
{
    return QString::fromUtf8(Saida).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

// Item paths as 7-Zip itself lists them ("/" between folders on every platform).
QStringList Listar(const QString &Arquivo)
{
    // Listing runs with no timeout and without checking the exit code: a failed run simply yields
    // an empty list.
    QProcess Sete;
    Sete.start(T7Zip::ProgramaLocalizar(),
               {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p-"),
                QStringLiteral("-sccUTF-8"), Arquivo});
    Sete.waitForFinished();
    QStringList Caminhos;
    for (const QString &Linha : Linhas(Sete.readAllStandardOutput()))
        if (Linha.startsWith(QLatin1String("Path = ")) &&
            Linha.mid(7) != QDir::toNativeSeparators(Arquivo))
            Caminhos << QDir::fromNativeSeparators(Linha.mid(7));
    // Sorted so tests can compare against a fixed alphabetical list.
    Caminhos.sort();
    return Caminhos;
}

// The compression method of each item, as 7-Zip lists it ("Copy", "LZMA2:24", ...).
QStringList Metodos(const QString &Arquivo)
{
    QProcess Sete;
    // The listing also holds a "Method = " line for the archive as a whole, so the list can have
    // one more entry than the items; Nivel expects two "Copy" for one file.
    Sete.start(T7Zip::ProgramaLocalizar(), {QStringLiteral("l"), QStringLiteral("-slt"), Arquivo});
    Sete.waitForFinished();
    QStringList Lista;
    for (const QString &Linha : Linhas(Sete.readAllStandardOutput()))
        if (Linha.startsWith(QLatin1String("Method = ")))
            Lista << Linha.mid(9);
    return Lista;
}

} // namespace

class tst_U7Zip : public QObject
{
    Q_OBJECT

private:
    // Shared by every test and removed with the test object. initTestCase checks that it was
    // created.
    QTemporaryDir fPasta;
    // Absolute path of Nome inside fPasta; Nome may contain "/" for subfolders.
    QString P(const QString &Nome) const { return fPasta.filePath(Nome); }

private slots:
    void initTestCase()
    {
        QVERIFY(fPasta.isValid());
        // Test mode sends QStandardPaths locations to test folders, keeping T7Zip's own folders
        // away from the user's.
        QStandardPaths::setTestModeEnabled(true); // the private folder of its own
        Gravar(P(QStringLiteral("dados/relatorio.pdf")), "%PDF relatorio");
        Gravar(P(QStringLiteral("dados/fotos/praia.jpg")), Aleatorio(5000));
        // A non-ASCII folder name, so that paths are checked as they pass to 7-Zip and back.
        Gravar(P(QStringLiteral("dados/fotos/férias/sol.jpg")), Aleatorio(3000));
        // An empty folder, which must survive the round trip; see the isDir check in IdaEVolta.
        QVERIFY(QDir().mkpath(P(QStringLiteral("dados/fotos/vazia"))));
    }

    // The rows match shifting both numbers right by 8 bits until Maximo is at most 255. For
    // example, 1000000 → 3906 → 15 and 500000 → 1953 → 7; 524288000 needs three shifts to reach
    // 31. Exactly 255 stays as is, and 256 becomes 1.
    void Escalar_data()
    {
        QTest::addColumn<qint64>("Valor");
        QTest::addColumn<qint64>("Maximo");
        QTest::addColumn<qint64>("ValorEsperado");
        QTest::addColumn<qint64>("MaximoEsperado");
        QTest::newRow("dois deslocamentos") << 500000LL << 1000000LL << 7LL << 15LL;
        QTest::newRow("um deslocamento") << 150LL << 300LL << 0LL << 1LL;
        QTest::newRow("255 intacto") << 200LL << 255LL << 200LL << 255LL;
        QTest::newRow("256 desloca") << 256LL << 256LL << 1LL << 1LL;
        QTest::newRow("percentual intacto") << 45LL << 100LL << 45LL << 100LL;
        QTest::newRow("zero") << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("500 MB") << 262144000LL << 524288000LL << 15LL << 31LL;
    }

    void Escalar()
    {
        QFETCH(qint64, Valor);
        QFETCH(qint64, Maximo);
        // Escalar changes both arguments in place; the test reads them back after the call.
        T7Zip::Escalar(Valor, Maximo);
        QTEST(Valor, "ValorEsperado");
        QTEST(Maximo, "MaximoEsperado");
    }

    // A file goes to the root, a folder keeps its name with its whole tree; a trailing
    // separator changes nothing.
    void CompactarArquivoEPasta_data()
    {
        QTest::addColumn<QString>("Pasta");
        QTest::newRow("sem barra") << "dados/fotos";
        QTest::newRow("com barra") << "dados/fotos/";
    }

    // Both rows must give the same listing: with or without a trailing "/" the folder enters the
    // archive as "fotos", beside relatorio.pdf at the root.
    void CompactarArquivoEPasta()
    {
        QFETCH(QString, Pasta);
        const QString Arquivo = P(QStringLiteral("exemplo.7z"));
        // Removed first so each row starts without an archive from the previous row.
        QFile::remove(Arquivo);
        T7Zip Zip;
        Zip.Compactar(QStringList{P(QStringLiteral("dados/relatorio.pdf")), P(Pasta)}, Arquivo);
        QCOMPARE(Listar(Arquivo), QStringList({"fotos", "fotos/férias", "fotos/férias/sol.jpg",
                                               "fotos/praia.jpg", "fotos/vazia", "relatorio.pdf"}));
#ifndef Q_OS_WIN // Qt shows no owner-only mode on Windows
        // Read and write for the user are masked out because Qt reports them separately from the
        // owner bits. What is left must be exactly owner read and write: no group or other access.
        QCOMPARE(QFile::permissions(Arquivo) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        // Nothing of the work folder is left beside the archive.
        QCOMPARE(QDir(fPasta.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"dados"});
    }

    void ListaVaziaEArquivoSubstituido()
    {
        const QString Arquivo = P(QStringLiteral("vazio.7z"));
        T7Zip Zip;
        // An empty list still produces an archive file with no items, and unpacking it adds
        // nothing to the destination.
        Zip.Compactar(QStringList(), Arquivo);
        QVERIFY(QFileInfo(Arquivo).size() > 0);
        QCOMPARE(Listar(Arquivo), QStringList());
        QTemporaryDir Destino;
        Zip.Extrair(Arquivo, Destino.path());
        QVERIFY(Conteudo(Destino.path()).isEmpty());

        // An existing archive is replaced, never added to.
        Zip.Compactar(P(QStringLiteral("dados/relatorio.pdf")), Arquivo);
        Zip.Compactar(P(QStringLiteral("dados/fotos/praia.jpg")), Arquivo);
        QCOMPARE(Listar(Arquivo), QStringList{"praia.jpg"});
    }

    // The level reaches 7-Zip: level 0 stores, the default is 7-Zip's own (as the program
    // packs without a level), a level gives what 7-Zip gives for it; out of range is refused.
    void Nivel_data()
    {
        QTest::addColumn<int>("Nivel");
        QTest::newRow("padrão") << T7Zip::NivelPadrao;
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("9") << 9;
    }
    void Nivel()
    {
        // Each row rewrites texto.sql and nivel.7z, so the rows do not depend on each other.
        QFETCH(int, Nivel);
        // Text that packs well and is large enough for the levels' dictionaries to differ.
        QByteArray Texto;
        for (int i = 0; i < 300000; ++i)
            Texto += QByteArray::number(i) + " cliente " + QByteArray::number(i % 97) + '\n';
        Gravar(P(QStringLiteral("nivel/texto.sql")), Texto);
        const QString Arquivo = P(QStringLiteral("nivel.7z"));
        T7Zip Zip;
        Zip.NivelDefinir(Nivel);
        QCOMPARE(Zip.Nivel(), Nivel);
        Zip.Compactar(P(QStringLiteral("nivel/texto.sql")), Arquivo);

        const QString Direto = P(QStringLiteral("direto.7z"));
        // 7-Zip's "a" adds to an archive that exists, so the reference archive is removed before
        // each row.
        QFile::remove(Direto);
        QStringList Argumentos = {QStringLiteral("a"), Direto,
                                  P(QStringLiteral("nivel/texto.sql"))};
        // The default level passes no -mx at all, matching what Compactar is expected to send for
        // NivelPadrao.
        if (Nivel != T7Zip::NivelPadrao)
            Argumentos << QStringLiteral("-mx=%1").arg(Nivel);
        QProcess Sete;
        Sete.start(T7Zip::ProgramaLocalizar(), Argumentos);
        QVERIFY(Sete.waitForFinished(60000));
        QCOMPARE(Sete.exitCode(), 0);
        QCOMPARE(Metodos(Arquivo), Metodos(Direto));
        // Same methods and the same byte size as 7-Zip run directly show that the level reached
        // 7-Zip unchanged.
        QCOMPARE(QFileInfo(Arquivo).size(), QFileInfo(Direto).size());
        if (Nivel == 0)
            QCOMPARE(Metodos(Arquivo), QStringList({"Copy", "Copy"})); // the archive, the item
        else
            QVERIFY2(Metodos(Arquivo).value(0).startsWith(QLatin1String("LZMA2")),
                     qPrintable(Metodos(Arquivo).join(' ')));
        QTemporaryDir Destino;
        Zip.Extrair(Arquivo, Destino.path());
        QCOMPARE(Conteudo(Destino.path()).value(QStringLiteral("texto.sql")), Texto);

        // Values below 0 and above 9 must throw and must leave the level set earlier unchanged.
        for (const int Fora : {-2, 10}) {
            QVERIFY_THROWS_EXCEPTION(EOrvaErro, Zip.NivelDefinir(Fora));
            QCOMPARE(Zip.Nivel(), Nivel);
        }
    }

    void IdaEVolta_data()
    {
        QTest::addColumn<QString>("Senha");
        QTest::newRow("sem senha") << "";
        // A quote, a backslash, an apostrophe, a space, "-p" and non-ASCII letters test that the
        // password reaches 7-Zip as one argument.
        QTest::newRow("com senha") << "s#e \"n' h\\a -p ção";
    }

    void IdaEVolta()
    {
        QFETCH(QString, Senha);
        const QString Arquivo = P(QStringLiteral("ida.7z"));
        // 6 MiB of random bytes, which barely compress, so the run lasts long enough to send
        // several progress reports.
        Gravar(P(QStringLiteral("dados/grande.bin")), Aleatorio(6 * 1024 * 1024));
        TObservador Observador;
        T7Zip Zip;
        Zip.RegisterProgress(&Observador);
        {
            // Records the command lines of the processes started while it lives, so the test can
            // check what 7-Zip was given.
            TVigiaProcessos Vigia;
            Zip.Compactar(QStringList{P(QStringLiteral("dados"))}, Arquivo, Senha);
            QTemporaryDir Destino;
            Zip.Extrair(Arquivo, Destino.path(), Senha);
            QCOMPARE(Conteudo(Destino.filePath(QStringLiteral("dados"))),
                     Conteudo(P(QStringLiteral("dados"))));
            QVERIFY(QFileInfo(Destino.filePath(QStringLiteral("dados/fotos/vazia"))).isDir());
            const QStringList Vistos = Vigia.Vistos();
            // At least one recorded command line holds " a ", the 7-Zip command that adds.
            QVERIFY2(!Vistos.filter(QStringLiteral(" a ")).isEmpty(),
                     qPrintable(Vistos.join('\n')));
            if (!Senha.isEmpty())
                for (const QString &Linha : Vistos)
                    QVERIFY2(!Linha.contains(QStringLiteral("s#e")), qPrintable(Linha));
        }
        // Removed so that later tests, which pack or compare "dados", see only the files made by
        // initTestCase.
        QFile::remove(P(QStringLiteral("dados/grande.bin")));

        // Observers got scaled values that only go forward and end at the total.
        QVERIFY(Observador.Valores.size() >= 2);
        qint64 Anterior = 0;
        int Finais = 0;
        for (const auto &Par : Observador.Valores) {
            QVERIFY(Par.second <= 255 && Par.first <= Par.second);
            // Compactar ends at 100; when the next value is 0, that is taken as Extrair's first
            // report, and the forward-only check starts again from 0.
            if (Par.first == 0 && Anterior == 100)
                Anterior = 0; // the second run (Extrair) starts over
            QVERIFY(Par.first >= Anterior);
            Anterior = Par.first;
            Finais += Par.first == Par.second;
        }
        // Each of the two runs must report its end (value equal to maximum) at least once.
        QVERIFY(Finais >= 2);
        QCOMPARE(Observador.Valores.last(), qMakePair(qint64(100), qint64(100)));

        if (!Senha.isEmpty()) {
            // Wrong and empty passwords fail with a clear message, never wait at a prompt.
            for (const QString &Errada : {QStringLiteral("errada"), QString()}) {
                QTemporaryDir Destino;
                try {
                    // Each wrong password, including an empty one, must throw; reaching QFAIL
                    // means the wrong password extracted.
                    Zip.Extrair(Arquivo, Destino.path(), Errada);
                    QFAIL("extraiu com a senha errada");
                } catch (const EOrvaErro &E) {
                    QVERIFY2(E.Mensagem().startsWith(QStringLiteral("Senha incorreta")) &&
                                 E.Mensagem().contains(QStringLiteral("Wrong password")),
                             qPrintable(E.Mensagem()));
                }
            }
        }
    }

    void VolumesDivididos()
    {
        // 300 KiB split at 100 KiB gives exactly three parts, .001 to .003, and no plain
        // partes.7z.
        const QByteArray Dados = Aleatorio(300 * 1024);
        Gravar(P(QStringLiteral("vol/dados.bin")), Dados);
        QProcess Sete;
        Sete.start(T7Zip::ProgramaLocalizar(),
                   {QStringLiteral("a"), QStringLiteral("-v100k"),
                    P(QStringLiteral("vol/partes.7z")), P(QStringLiteral("vol/dados.bin"))});
        QVERIFY(Sete.waitForFinished() && Sete.exitCode() == 0);
        QVERIFY(QFile::exists(P(QStringLiteral("vol/partes.7z.003"))));
        QVERIFY(!QFile::exists(P(QStringLiteral("vol/partes.7z"))));
        QTemporaryDir Destino;
        // Extraction starts from the first part; 7-Zip finds the rest beside it.
        T7Zip().Extrair(P(QStringLiteral("vol/partes.7z.001")), Destino.path());
        QCOMPARE(Conteudo(Destino.path()), (QMap<QString, QByteArray>{{"dados.bin", Dados}}));
    }

    void Falhas_data()
    {
        QTest::addColumn<int>("Caso");
        QTest::addColumn<QString>("Inicio");
        QTest::addColumn<QString>("Motivo");
        // Row columns: Caso picks the branch in Falhas, Inicio is the message's required start,
        // and Motivo is text it must contain (an empty Motivo matches any message).
        QTest::newRow("formato na extracao") << 0 << "Formato não suportado"
                                             << "";
        QTest::newRow("volume de formato desconhecido") << 1 << "Formato não suportado"
                                                        << "";
        QTest::newRow("formato na criacao") << 2 << "Formato não suportado"
                                            << "";
        // 7-Zip names the missing file with the system's words for it.
        QTest::newRow("origem ausente") << 3 << "Não foi possível criar o arquivo compactado"
#ifdef Q_OS_WIN
                                        << "nao-existe.txt";
#else
                                        << "No such file";
#endif
        QTest::newRow("arquivo danificado") << 4 << "Não foi possível extrair o arquivo"
                                            << "ERROR";
        QTest::newRow("destino sem permissao") << 5 << "Não foi possível criar o arquivo"
                                               << "";
    }

    // Each case must throw EOrvaErro; none may finish normally or leave falta.7z behind.
    void Falhas()
    {
        QFETCH(int, Caso);
        QFETCH(QString, Inicio);
        QFETCH(QString, Motivo);
        QTemporaryDir Destino;
        T7Zip Zip;
        const QString Danificado = P(QStringLiteral("danificado.7z"));
        // A valid archive with 2000 bytes of 0x55 written from offset 40, so the header stays but
        // the data is damaged.
        if (Caso == 4) {
            Zip.Compactar(P(QStringLiteral("dados/fotos")), Danificado);
            QFile Arquivo(Danificado);
            QVERIFY(Arquivo.open(QIODevice::ReadWrite));
            Arquivo.seek(40);
            Arquivo.write(QByteArray(2000, '\x55'));
        }
#ifdef Q_OS_WIN
        if (Caso == 5)
            QSKIP("no Windows o atributo somente leitura de uma pasta não impede criar arquivos");
#else
        // Root ignores the folder's permissions, so the unwritable-destination case cannot fail
        // there.
        if (Caso == 5 && ::geteuid() == 0)
            QSKIP("root escreve em qualquer pasta");
#endif
        const QString SemPermissao = P(QStringLiteral("trancada"));
        QDir().mkpath(SemPermissao);
        // Read and search for the owner only, so no file can be created inside. The folder is made
        // for every case but used only by case 5.
        QFile::setPermissions(SemPermissao, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        try {
            switch (Caso) {
            case 0:
                // A PDF is not an archive 7-Zip can open.
                Zip.Extrair(P(QStringLiteral("dados/relatorio.pdf")), Destino.path());
                break;
            case 1:
                // A volume name with an extension that is not an archive type; the file is never
                // created.
                Zip.Extrair(P(QStringLiteral("algo.txt.001")), Destino.path());
                break;
            case 2:
                // Packing to an unknown extension.
                Zip.Compactar(P(QStringLiteral("dados")), P(QStringLiteral("x.abc")));
                break;
            case 3:
                Zip.Compactar(QStringList{P(QStringLiteral("dados/relatorio.pdf")),
                                          P(QStringLiteral("nao-existe.txt"))},
                              P(QStringLiteral("falta.7z")));
                break;
            case 4:
                Zip.Extrair(Danificado, Destino.path());
                break;
            case 5:
                Zip.Compactar(P(QStringLiteral("dados")), SemPermissao + "/x.7z");
                break;
            }
            QFAIL("sem erro");
        } catch (const EOrvaErro &E) {
            QVERIFY2(E.Mensagem().startsWith(Inicio), qPrintable(E.Mensagem()));
            QVERIFY2(E.Mensagem().contains(Motivo), qPrintable(E.Mensagem()));
            // Progress redraws never reach the user.
            QVERIFY2(!E.Mensagem().contains(QLatin1Char('\b')) &&
                         !E.Mensagem().contains(QLatin1Char('%')),
                     qPrintable(E.Mensagem()));
        }
        QVERIFY(!QFile::exists(P(QStringLiteral("falta.7z"))));
    }

    // Only a 7-Zip from version 21 on is used; an older or a foreign program is named and
    // refused before any work.
    void VersaoMinima_data()
    {
        // Each row fakes 7zz with a script that only prints Banner, then checks the refusal
        // message.
        QTest::addColumn<QByteArray>("Banner");
        QTest::addColumn<QString>("Mensagem");
        QTest::newRow("16.02") << QByteArray("7-Zip [64] 16.02 : Copyright (c) 1999-2016")
                               << "é a versão 16.02, antiga demais";
        QTest::newRow("outro programa") << QByteArray("zip 3.0") << "não se identificou como 7-Zip";
    }
    void VersaoMinima()
    {
        QFETCH(QByteArray, Banner);
        QFETCH(QString, Mensagem);
        QTemporaryDir Falsos;
#ifdef Q_OS_WIN
        const QString Falso = Falsos.filePath(QStringLiteral("7zz.cmd"));
        Gravar(Falso, "@echo " + Banner + "\r\n");
#else
        const QString Falso = Falsos.filePath(QStringLiteral("7zz"));
        // The banner goes between single quotes so the shell prints it as it is.
        Gravar(Falso, "#!/bin/sh\necho '" + Banner + "'\n");
#endif
        // Owner read and execute, so the script can run.
        QFile::setPermissions(Falso, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray Path = qgetenv("PATH");
        PathAntes(Falsos.path());
        // The error is caught inside the lambda, so PATH is restored below before any QVERIFY
        // could return from the test.
        const QString Erro = [&] {
            try {
                T7Zip().Compactar(P(QStringLiteral("dados")), P(QStringLiteral("velho.7z")));
            } catch (const EOrvaErro &E) {
                return E.Mensagem();
            }
            return QString();
        }();
        qputenv("PATH", Path);
        // The message must name the refused program by its native path.
        QVERIFY2(Erro.contains(Mensagem) && Erro.contains(QDir::toNativeSeparators(Falso)),
                 qPrintable(Erro));
        QVERIFY(!QFile::exists(P(QStringLiteral("velho.7z"))));
    }

    void Cancelar()
    {
        // 30 MiB of random bytes keep 7-Zip busy well past the second progress report, when the
        // observer throws.
        Gravar(P(QStringLiteral("cancelar/grande.bin")), Aleatorio(30 * 1024 * 1024));
        const QString Arquivo = P(QStringLiteral("cancelar/cancelado.7z"));
        TObservador Observador;
        Observador.CancelarEm = 2;
        T7Zip Zip;
        Zip.RegisterProgress(&Observador);
        QElapsedTimer Relogio;
        Relogio.start();
        QVERIFY_THROWS_EXCEPTION(EOrvaCancelado,
                                 Zip.Compactar(P(QStringLiteral("cancelar/grande.bin")), Arquivo));
        // The stop must take effect quickly, under 3 s, and not only after 7-Zip has finished.
        QVERIFY(Relogio.elapsed() < 3000);
        // Only the source is left: no partial archive and no work folder.
        QCOMPARE(QDir(P(QStringLiteral("cancelar")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"grande.bin"});
    }

    // What the destination holds stays as it was: a clashing item of the archive's root gets a
    // numbered name, a file as a folder.
    void ExtrairNaoSubstitui()
    {
        const QString Arquivo = P(QStringLiteral("colisao.7z"));
        T7Zip().Compactar(
            QStringList{P(QStringLiteral("dados/relatorio.pdf")), P(QStringLiteral("dados/fotos"))},
            Arquivo);
        QTemporaryDir Destino;
        // The archive's relatorio.pdf clashes with an existing file and with "relatorio (2).pdf",
        // so it must come out as "relatorio (3).pdf". The folder fotos becomes "fotos (2)", and
        // the existing files keep their content.
        Gravar(Destino.filePath(QStringLiteral("relatorio.pdf")), "meu");
        Gravar(Destino.filePath(QStringLiteral("relatorio (2).pdf")), "meu 2");
        Gravar(Destino.filePath(QStringLiteral("fotos/minha.jpg")), "minha");
        const QMap<QString, QByteArray> Antes = Conteudo(Destino.path());

        T7Zip().Extrair(Arquivo, Destino.path());
        QMap<QString, QByteArray> Esperado = Antes;
        Esperado.insert(QStringLiteral("relatorio (3).pdf"), "%PDF relatorio");
        const QMap<QString, QByteArray> Fotos = Conteudo(P(QStringLiteral("dados/fotos")));
        for (auto It = Fotos.cbegin(); It != Fotos.cend(); ++It)
            Esperado.insert(QStringLiteral("fotos (2)/") + It.key(), It.value());
        QCOMPARE(Conteudo(Destino.path()), Esperado);
        // No unpacking folder is left behind.
        QCOMPARE(QDir(Destino.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"fotos", "fotos (2)"}));
    }

    // A stop while 7-Zip unpacks, with no observer of the run: 7-Zip is killed and the
    // destination holds what it held before. This 7-Zip (first on PATH) unpacks everything and
    // then lingers, so the stop surely comes mid-run.
    void ExtrairParado()
    {
        const QString Arquivo = P(QStringLiteral("parado.7z"));
        T7Zip().Compactar(P(QStringLiteral("dados")), Arquivo);
        QTemporaryDir Falsos;
#ifdef Q_OS_WIN
        // cmd.exe, and for the wait the runner's test child (tests/tools): both must go.
        const QString Lento = Falsos.filePath(QStringLiteral("7zz.cmd"));
        // For "x" only, the script runs the real 7-Zip, writes the flag file "feito" and waits 30
        // s through the test child. For other commands it exits with 7-Zip's code.
        QString Roteiro = QStringLiteral("@echo off\r\n\"REAL\" %*\r\nset r=%ERRORLEVEL%\r\n"
                                         "if not \"%1\"==\"x\" exit /b %r%\r\n"
                                         "echo feito> \"FEITO\"\r\n\"FILHO\" dormir 30000\r\n"
                                         "exit /b %r%\r\n");
        // REAL, FEITO and FILHO are placeholders in the script, replaced by native paths.
        Roteiro.replace(QStringLiteral("REAL"),
                        QDir::toNativeSeparators(T7Zip::ProgramaLocalizar()));
        Roteiro.replace(QStringLiteral("FEITO"),
                        QDir::toNativeSeparators(Falsos.filePath(QStringLiteral("feito"))));
        Roteiro.replace(QStringLiteral("FILHO"),
                        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                 QStringLiteral("/orva_filho_teste.exe")));
        // cmd reads the script in the local 8-bit code page.
        Gravar(Lento, Roteiro.toLocal8Bit());
#else
        const QString Lento = Falsos.filePath(QStringLiteral("7zz"));
        // The Unix variant works the same way: for "x" it touches "feito" and replaces itself with
        // sleep 30, so the process stays alive.
        Gravar(Lento,
               QStringLiteral("#!/bin/sh\n'%1' \"$@\"; r=$?\n[ \"$1\" = x ] && touch '%2' && exec "
                              "sleep 30\nexit $r\n")
                   .arg(T7Zip::ProgramaLocalizar(), Falsos.filePath(QStringLiteral("feito")))
                   .toUtf8());
#endif
        QFile::setPermissions(Lento, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray Path = qgetenv("PATH");
        PathAntes(Falsos.path());
        QTemporaryDir Destino;
        Gravar(Destino.filePath(QStringLiteral("meu.txt")), "meu");
        // Cleared before and after, so no earlier cancel request leaks into this run and none
        // leaks out of it.
        TEstado::Redefinir();
        QTimer Vigia;
        // Every 20 ms, once the fake 7-Zip has unpacked everything and written "feito", the timer
        // asks for a cancel; the run is still waiting at that point.
        connect(&Vigia, &QTimer::timeout, [&] {
            if (QFile::exists(Falsos.filePath(QStringLiteral("feito"))))
                TEstado::CancelamentoPedir();
        });
        Vigia.start(20);
        QString Erro;
        try {
            T7Zip().Extrair(Arquivo, Destino.path());
        } catch (const EOrvaCancelado &) {
            Erro = QStringLiteral("<cancelado>");
        }
        Vigia.stop();
        TEstado::Redefinir();
        // PATH is restored before the QCOMPAREs, which could return early from the test.
        qputenv("PATH", Path);
        QCOMPARE(Erro, QStringLiteral("<cancelado>"));
        QCOMPARE(
            QDir(Destino.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"meu.txt"});
    }

    // 7-Zip's reason is its distinct lines, noise left out: a wrong password on an archive of
    // 1,000,000 files prints as many lines. Work that grew with the square of the lines (32 s
    // for 100,000) would run for most of an hour here, far past the test's limit.
    void Motivo()
    {
        // Progress redraws, the password prompt, "Scanning the drive", dashes and blank lines are
        // dropped. The second "ERROR: x" is kept only once, and "  y  " is trimmed to "y".
        QCOMPARE(T7Zip::Motivo(QStringLiteral("\b\b\b  5% 1 + a\r\nEnter password:\nERROR: x\n"
                                              "Scanning the drive\nERROR: x\n-----\n\n  y  \n")),
                 QStringLiteral("ERROR: x\ny"));
        // A million distinct lines must reduce to the first 12 followed by "...", in time for the
        // test's limit.
        constexpr int Linhas = 1000000;
        QString Saida;
        Saida.reserve(Linhas * 40);
        for (int i = 0; i < Linhas; ++i)
            Saida += QStringLiteral("\b\b\b\b 7%\rERROR: Wrong password : arq%1.txt\n").arg(i);
        QStringList Esperado;
        for (int i = 0; i < 12; ++i)
            Esperado << QStringLiteral("ERROR: Wrong password : arq%1.txt").arg(i);
        Esperado << QStringLiteral("...");
        QCOMPARE(T7Zip::Motivo(Saida), Esperado.join(QLatin1Char('\n')));
    }

    // Percentages only at the start of a redrawn segment, whatever the blocks' cuts.
    void Percentual_data()
    {
        // Each entry in Esperado is what one call to Ler returns for its block, with -1 meaning no
        // new percentage. A single Leitor keeps state between the blocks of a row.
        QTest::addColumn<QList<QByteArray>>("Blocos");
        QTest::addColumn<QList<int>>("Esperado"); // Ler's answer for each block
        QTest::newRow("redesenho")
            << QList<QByteArray>{"\b\b\b\b  45% 3 + arquivo"} << QList<int>{45};
        QTest::newRow("vários num bloco")
            << QList<QByteArray>{"  1%\b\b\b\b  2%\b\b\b\b 13% x"} << QList<int>{13};
        // "\b\b 4", "5" and "% 3 + a" together make 45% only once the "%" arrives in the third
        // block.
        QTest::newRow("cortado entre blocos")
            << QList<QByteArray>{"\b\b 4", "5", "% 3 + a"} << QList<int>{-1, -1, 45};
        QTest::newRow("CR e LF") << QList<QByteArray>{"x\r 100%", "\n7%"} << QList<int>{100, 7};
        QTest::newRow("no meio da linha")
            << QList<QByteArray>{"arquivo 45% x", "\b abc 12%"} << QList<int>{-1, -1};
        // A percentage after 100 characters with no backspace, CR or LF is not at the start of a
        // segment, so it is not read.
        QTest::newRow("cauda longa cortada")
            << QList<QByteArray>{QByteArray(100, 'x'), " 55% fim"} << QList<int>{-1, -1};
        // Above 100, more than three digits, or a "%" with no digits all give -1.
        QTest::newRow("fora da escala")
            << QList<QByteArray>{"\b101%", "\b1234%", "\b%"} << QList<int>{-1, -1, -1};
    }
    void Percentual()
    {
        QFETCH(QList<QByteArray>, Blocos);
        QFETCH(QList<int>, Esperado);
        T7ZipPercentual Leitor;
        QList<int> Obtido;
        for (const QByteArray &Bloco : Blocos)
            Obtido << Leitor.Ler(Bloco);
        QCOMPARE(Obtido, Esperado);
    }

    // A redraw, then 64 MB with no backspace, CR or LF, read in pipe-sized blocks, then a
    // percent: keeping and scanning the growing tail since the last backspace (18 s for 8 MB)
    // would take about twenty minutes here.
    void PercentualSaidaLonga()
    {
        T7ZipPercentual Leitor;
        // A backspace starts a segment, so 1% is read.
        QCOMPARE(Leitor.Ler("\b\b\b\b  1%"), 1);
        const QByteArray Bloco(4096, 'x');
        int Visto = -1;
        // 64 × 256 blocks of 4096 bytes is 64 MiB with no separator, and no call may report a
        // percentage.
        for (int i = 0; i < 64 * 256; ++i)
            Visto = qMax(Visto, Leitor.Ler(Bloco));
        QCOMPARE(Visto, -1);
        // After the long tail, a new backspace must still start a segment that is read.
        QCOMPARE(Leitor.Ler("\b\b 7% ok"), 7);
    }

    // "*" and "?" in every path 7-Zip is given (the archive and its folder, the items, the
    // private folder, the destination) are read as they stand: neighbours the wildcards would
    // match are never taken, and nothing lands beside the destination.
    void CuringasNosCaminhos()
    {
#ifdef Q_OS_WIN
        QSKIP("nomes de arquivo do Windows não contêm * nem ?");
#endif
        QTemporaryDir Base;
        const QString Raiz = Base.filePath(QStringLiteral("c*s?a"));
        const QByteArray Casa = qgetenv("HOME");
        // HOME is set under Raiz so that a folder T7Zip creates from HOME also has wildcards in
        // its path. The scope guard restores HOME on every return, including QSKIP and failed
        // checks.
        qputenv("HOME", QFile::encodeName(Raiz + QStringLiteral("/casa*?")));
        const auto Voltar = qScopeGuard([&] { qputenv("HOME", Casa); });
        Gravar(Raiz + QStringLiteral("/origem/ar*q?.txt"), "certo");
        // Neighbours with names that "*" and "?" would match; they must be neither packed nor
        // overwritten.
        Gravar(Raiz + QStringLiteral("/origem/arXqZ.txt"), "vizinho");
        Gravar(Raiz + QStringLiteral("/pacXY.7z"), "vizinho");
        const QString Arquivo = Raiz + QStringLiteral("/pac*?.7z");
        T7Zip().Compactar(Raiz + QStringLiteral("/origem/ar*q?.txt"), Arquivo);
        QVERIFY(Listar(Arquivo).contains(QStringLiteral("ar*q?.txt")));
        const QString Destino = Raiz + QStringLiteral("/dest*?");
        T7Zip().Extrair(Arquivo, Destino);
        QCOMPARE(Conteudo(Destino), (QMap<QString, QByteArray>{{"ar*q?.txt", "certo"}}));
        // casa*? appears although the test never creates it: it comes from the run using the HOME
        // set above. Nothing else may appear beside the destination.
        QCOMPARE(QDir(Raiz).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name),
                 (QStringList{"casa*?", "dest*?", "origem", "pac*?.7z", "pacXY.7z"}));
        QCOMPARE(TesteLerSimples(Raiz + QStringLiteral("/pacXY.7z")), QByteArray("vizinho"));
    }

    // An archive that expands far past the destination's free space (64 MiB of zeros packed
    // into a few KiB, against a disk of 8 MiB) is refused before anything is written.
    void BombaRecusada()
    {
        QTemporaryDir Base;
        const QString Zeros = Base.filePath(QStringLiteral("zeros.bin"));
        {
            QFile Arquivo(Zeros);
            // Resizing an empty file to 64 MiB fills it with zeros, which pack to almost nothing.
            QVERIFY(Arquivo.open(QIODevice::WriteOnly) && Arquivo.resize(64 << 20));
        }
        const QString Arquivo = Base.filePath(QStringLiteral("bomba.7z"));
        T7Zip Zip;
        Zip.NivelDefinir(1);
        Zip.Compactar(Zeros, Arquivo);
        QVERIFY(QFileInfo(Arquivo).size() < (1 << 20));
        const QString Destino = Base.filePath(QStringLiteral("disco"));
        // An 8 MiB disk mounted at Destino; when mounting is not possible the test is skipped.
        TDiscoTeste Disco(Destino, 8);
        if (!Disco.Montado())
            QSKIP("não foi possível montar um tmpfs (é preciso ser root)");
        try {
            T7Zip().Extrair(Arquivo, Destino);
            QFAIL("extraída");
        } catch (const EOrvaErro &E) {
            // The refusal must carry the disk-full cause and name the unpacked size, formatted by
            // TTexto::Tamanho for 64 MiB.
            QCOMPARE(E.Causa(), TCausa::DiscoCheio);
            QVERIFY2(
                E.Mensagem().contains(
                    QStringLiteral("ocupa %1 depois de extraído").arg(TTexto::Tamanho(64 << 20))) &&
                    E.Mensagem().contains(QStringLiteral("Nada foi extraído")),
                qPrintable(E.Mensagem()));
        }
        QCOMPARE(QDir(Destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A disk that fills while 7-Zip packs: said in Portuguese, and the partial archive goes.
    void DiscoCheioAoCompactar()
    {
        QTemporaryDir Base;
        const QString Grande = Base.filePath(QStringLiteral("grande.bin"));
        // 8 MiB of random bytes barely compress, so the archive cannot fit on the 4 MiB disk.
        Gravar(Grande, Aleatorio(8 << 20));
        const QString Destino = Base.filePath(QStringLiteral("disco"));
        TDiscoTeste Disco(Destino, 4);
        if (!Disco.Montado())
            QSKIP("não foi possível montar um tmpfs (é preciso ser root)");
        try {
            T7Zip().Compactar(Grande, Destino + QStringLiteral("/cheio.7z"));
            QFAIL("compactado num disco cheio");
        } catch (const EOrvaErro &E) {
            QCOMPARE(E.Causa(), TCausa::DiscoCheio);
            QVERIFY2(E.Mensagem().contains(QStringLiteral("O disco ficou cheio")),
                     qPrintable(E.Mensagem()));
        }
        // The partial archive must be gone from the full disk.
        QCOMPARE(QDir(Destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // 7-Zip drops absolute paths and ".." parts: nothing lands outside the destination.
    void ExtracaoFicaNoDestino()
    {
        const QString Fora = P(QStringLiteral("fora/segredo.txt"));
        Gravar(Fora, "fora");
        const QString Arquivo = P(QStringLiteral("absoluto.7z"));
        QProcess Sete;
        // -spf stores the full path of the file, so the archive holds an absolute path.
        Sete.start(T7Zip::ProgramaLocalizar(),
                   {QStringLiteral("a"), QStringLiteral("-spf"), Arquivo, Fora});
        QVERIFY(Sete.waitForFinished() && Sete.exitCode() == 0);
        QVERIFY(Listar(Arquivo).join(' ').contains(QStringLiteral("fora/segredo.txt")));
        // Removed so that a file reappearing there could only come from the extraction.
        QVERIFY(QFile::remove(Fora));
        QTemporaryDir Destino;
        T7Zip().Extrair(Arquivo, Destino.path());
        QVERIFY(!QFile::exists(Fora));
        const QStringList Extraidos = Conteudo(Destino.path()).keys();
        QCOMPARE(Extraidos.size(), 1);
        // The single extracted file keeps its path but below the destination.
        QVERIFY(Extraidos.first().endsWith(QStringLiteral("fora/segredo.txt")));
    }

    // A root item whose name is not valid text cannot be moved by its name: the archive is
    // refused, the destination untouched, and the unpacked bytes do not stay in our folder.
    void NomeQueNaoETexto()
    {
#ifdef Q_OS_WIN
        QSKIP("no Windows todo nome de arquivo é texto (UTF-16)");
#endif
        QTemporaryDir Fonte;
        // The byte 0xff is not valid UTF-8. The name is built as raw bytes and the file is created
        // with fopen, because a QString name cannot hold it.
        const QByteArray Estranho = QFile::encodeName(Fonte.path()) + "/nome\xff.txt";
        FILE *Bruto = std::fopen(Estranho.constData(), "w");
        QVERIFY(Bruto);
        std::fputs("x", Bruto);
        std::fclose(Bruto);
        Gravar(Fonte.filePath(QStringLiteral("bom.txt")), "bom");
        const QString Arquivo = P(QStringLiteral("nome-estranho.7z"));
        QFile::remove(Arquivo);
        QProcess Sete;
        Sete.setWorkingDirectory(Fonte.path());
        // Packs "." from inside Fonte, so both files sit at the archive's root with their names as
        // they are.
        Sete.start(T7Zip::ProgramaLocalizar(), {QStringLiteral("a"), Arquivo, QStringLiteral(".")});
        QVERIFY(Sete.waitForFinished() && Sete.exitCode() == 0);
        QTemporaryDir Destino;
        QString Erro;
        try {
            T7Zip().Extrair(Arquivo, Destino.path());
        } catch (const EOrvaErro &E) {
            Erro = E.Mensagem();
        }
        // The message must show the odd byte escaped as "\xff" in the name.
        QVERIFY2(
            Erro.contains(QStringLiteral("o item nome\\xff.txt, cujo nome não é um texto UTF-8")),
            qPrintable(Erro));
        QVERIFY(QDir(Destino.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        // No ".orv-extrair-*" folder may remain in the execution folder after the refusal.
        QVERIFY(QDir(TExecUtils::PastaExecucao())
                    .entryList({QStringLiteral(".orv-extrair-*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    }
};

// A QCoreApplication without GUI, which ExtrairParado needs for its QTimer and applicationDirPath.
QTEST_GUILESS_MAIN(tst_U7Zip)
#include "tst_U7Zip.moc"
