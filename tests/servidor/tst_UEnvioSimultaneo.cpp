#include "UEnvioSimultaneo.h"
#include "UEstado.h"
#include "UProxyTeste.h"
#include "USSHDTeste.h"
#include "USha512.h"
#include "UTesteBase.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
TBackupUsuario Conta(int Porta)
{
    return TBackupUsuario(TSSHDTeste::Host(), QString::number(Porta), TSSHDTeste::Usuario(),
                          TSSHDTeste::Senha());
}

// Through a proxy the server's key is not the one known for its own port: pinned here, as a
// maker's INI pins it.
TServidorAlvo Alvo(int Porta, bool Fixar = true)
{
    TServidorAlvo Servidor = TBackup::Servidores(Conta(Porta)).constFirst();
    if (Fixar)
        Servidor.Chave = TSSHDTeste::ChaveImpressaoDigital();
    return Servidor;
}

QString NoServidor(const QString &Nome)
{
    return TSSHDTeste::Home() + QStringLiteral("/backup/") + Nome;
}

QString Parcial(const QString &Nome)
{
    return NoServidor(QLatin1Char('.') + Nome + QStringLiteral(".orv-parcial"));
}

qint64 Tamanho(const QString &Caminho)
{
    return QFileInfo::exists(Caminho) ? QFileInfo(Caminho).size() : -1;
}

constexpr qint64 Pedaco = 1 << 20;
constexpr int Pedacos = 3;
} // namespace

// The send that follows 7-Zip while it writes, against a real server: here the test plays 7-Zip
// (32 zero bytes, the rest in pieces, the real first bytes last, then the final name).
class tst_UEnvioSimultaneo : public QObject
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

    // Each piece reaches the server before the next is written; the send after the packing
    // takes over the connection, finds the whole archive proven and moves nothing again. Bytes
    // rewritten anywhere but the start are caught by that proof and the archive goes again.
    void seguirEscrita_data()
    {
        QTest::addColumn<bool>("ReescritaNoMeio");
        QTest::newRow("só o início reescrito") << false;
        QTest::newRow("um byte do meio reescrito") << true;
    }
    void seguirEscrita()
    {
        QFETCH(bool, ReescritaNoMeio);
        const QString Nome = QStringLiteral("seguir-%1.7z").arg(ReescritaNoMeio);
        const QString Final = fDir.filePath(Nome);
        const QString Escrito = fDir.filePath(QStringLiteral("trabalho-") + Nome);
        QByteArray Conteudo = TesteAleatorio(Pedacos * Pedaco + 77);
        TProxyTeste Proxy(TSSHDTeste::Porta());
        TBackup Backup(fPerguntas, fRelato);
        {
            TEnvioSimultaneo Envio(Conta(Proxy.Porta()), Alvo(Proxy.Porta()), Final);
            Envio.Comecou(Escrito);
            QFile Arquivo(Escrito);
            QVERIFY(Arquivo.open(QIODevice::WriteOnly));
            Arquivo.write(QByteArray(TEnvioSimultaneo::InicioTamanho, '\0'));
            for (int i = 0; i < Pedacos; ++i) {
                const qint64 Ate = (i + 1) * Pedaco;
                Arquivo.write(Conteudo.mid(Arquivo.pos(), Ate - Arquivo.pos()));
                Arquivo.flush();
                QTRY_VERIFY_WITH_TIMEOUT(Tamanho(Parcial(Nome)) == Ate, 20000);
            }
            Arquivo.write(Conteudo.mid(Arquivo.pos()));
            if (ReescritaNoMeio) {
                Conteudo[Pedaco + 5] = char(Conteudo[Pedaco + 5] ^ 1);
                Arquivo.seek(Pedaco + 5);
                Arquivo.write(Conteudo.mid(Pedaco + 5, 1));
            }
            Arquivo.seek(0);
            Arquivo.write(Conteudo.left(TEnvioSimultaneo::InicioTamanho));
            Arquivo.close();
            Envio.Parou(true);
            QVERIFY(QFile::rename(Escrito, Final));
            QVERIFY(Envio.Concluir(fRelato, Backup));
        }
        const qint64 Antes = Proxy.BytesIda();
        Backup.Login(Conta(Proxy.Porta()));
        // No second login: a key exchange alone sends more (a keepalive may go).
        QVERIFY2(Proxy.BytesIda() - Antes < 1024,
                 qPrintable(QString::number(Proxy.BytesIda() - Antes)));
        Backup.Realizar(Final, QStringLiteral("./backup/") + Nome);
        QCOMPARE(Backup.RetomadoDe(), ReescritaNoMeio ? qint64(0) : qint64(Conteudo.size()));
        QCOMPARE(TesteLer(NoServidor(Nome)), Conteudo);
        QCOMPARE(Backup.Sha512(), TSha512::ArquivoHex(Final).toLower());
        QVERIFY(!QFile::exists(Parcial(Nome)));
        QFile::remove(NoServidor(Nome));
    }

    // The real 7-Zip, plain and encrypted: what went while it wrote, with its start header sent
    // again, is the archive it made, so the send after it moves nothing.
    void compactacaoReal_data()
    {
        QTest::addColumn<QString>("Senha");
        QTest::newRow("simples") << QString();
        QTest::newRow("criptografado") << QStringLiteral("senha-do-arquivo");
    }
    void compactacaoReal()
    {
        QFETCH(QString, Senha);
        const QString Dados = fDir.filePath(QStringLiteral("dados.sql"));
        QByteArray Texto;
        for (int i = 0; Texto.size() < 6 * Pedaco; ++i)
            Texto += "INSERT INTO movimento VALUES (" + QByteArray::number(i) + ",'" +
                     TesteAleatorio(24).toHex() + "');\n";
        TesteGravar(Dados, Texto);
        const QString Nome = QStringLiteral("real-%1.7z").arg(Senha.isEmpty());
        const QString Final = fDir.filePath(Nome);
        TBackup Backup(fPerguntas, fRelato);
        {
            TEnvioSimultaneo Envio(Conta(TSSHDTeste::Porta()), Alvo(TSSHDTeste::Porta()), Final);
            Backup.Compactar(Final, {Dados}, nullptr, Senha, &Envio);
            QVERIFY(Envio.Concluir(fRelato, Backup));
        }
        Backup.Login(Conta(TSSHDTeste::Porta()));
        Backup.Realizar(Final, QStringLiteral("./backup/") + Nome);
        QCOMPARE(Backup.RetomadoDe(), QFileInfo(Final).size());
        QCOMPARE(TesteLer(NoServidor(Nome)), TesteLer(Final));
        QFile::remove(NoServidor(Nome));
    }

    // The link lost while the rest goes after the packing, the person watching: that is the
    // send's failure on that server, said as a cut send is, and the next send goes on from the
    // part, which starts with the archive's real first bytes.
    void corteDepoisDaCompactacao()
    {
        const QString Nome = QStringLiteral("corte-no-envio.7z");
        const QString Final = fDir.filePath(Nome);
        const QString Escrito = fDir.filePath(QStringLiteral("trabalho-") + Nome);
        const QByteArray Conteudo = TesteAleatorio(4 * Pedaco + 9);
        TesteGravar(Escrito, Conteudo);
        TBackup Backup(fPerguntas, fRelato);
        {
            TProxyTeste Proxy(TSSHDTeste::Porta(), {TProxyTeste::TModo::Cortar, 5 * Pedaco / 2,
                                                    TProxyTeste::TSentido::Ida, 2 * Pedaco, 0});
            TEnvioSimultaneo Envio(Conta(Proxy.Porta()), Alvo(Proxy.Porta()), Final);
            Envio.Comecou(Escrito);
            Envio.Parou(true);
            QVERIFY(QFile::rename(Escrito, Final));
            QVERIFY(!Envio.Concluir(fRelato, Backup));
        }
        const QString Erro = TesteErro([&] { Backup.Login(Conta(TSSHDTeste::Porta())); });
        QVERIFY2(Erro.contains(QStringLiteral("./backup/") + Nome) &&
                     Erro.endsWith(QStringLiteral("o próximo envio continua dela em vez de "
                                                  "começar do zero.")),
                 qPrintable(Erro));
        Backup.Login(Conta(TSSHDTeste::Porta()));
        Backup.Realizar(Final, QStringLiteral("./backup/") + Nome);
        QVERIFY2(Backup.RetomadoDe() > 0, qPrintable(QString::number(Backup.RetomadoDe())));
        QCOMPARE(TesteLer(NoServidor(Nome)), Conteudo);
        QFile::remove(NoServidor(Nome));
    }

    // Whatever ends it early, the send after the packing is left to do the work and nothing of
    // the run is asked or left behind: a failed packing's part is removed from the server, a
    // server whose key is not known yet is not asked about, a cut link leaves no error here.
    void semSeguir_data()
    {
        QTest::addColumn<QString>("Caso");
        QTest::newRow("compactação falhou") << QStringLiteral("falhou");
        QTest::newRow("chave desconhecida") << QStringLiteral("chave");
        QTest::newRow("enlace cortado") << QStringLiteral("corte");
    }
    void semSeguir()
    {
        QFETCH(QString, Caso);
        const QString Nome = QStringLiteral("sem-seguir-%1.7z").arg(Caso);
        const QString Final = fDir.filePath(Nome);
        const QString Escrito = fDir.filePath(QStringLiteral("trabalho-") + Nome);
        const QByteArray Conteudo = TesteAleatorio(4 * Pedaco);
        QTemporaryDir Vazia;
        const QString Conhecidos = Vazia.filePath(QStringLiteral("known_hosts"));
        const auto Volta = qScopeGuard(
            [Antes = TLibSSH2::ConhecidosArquivo()] { TLibSSH2::ConhecidosArquivoDefinir(Antes); });
        if (Caso == QLatin1String("chave"))
            TLibSSH2::ConhecidosArquivoDefinir(Conhecidos);
        TProxyTeste::TOpcoes Opcoes;
        if (Caso == QLatin1String("corte"))
            Opcoes = {TProxyTeste::TModo::Cortar, 2 * Pedaco, TProxyTeste::TSentido::Ida, 0, 0};
        TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
        TBackup Backup(fPerguntas, fRelato);
        {
            TEnvioSimultaneo Envio(Conta(Proxy.Porta()),
                                   Alvo(Proxy.Porta(), Caso != QLatin1String("chave")), Final);
            Envio.Comecou(Escrito);
            TesteGravar(Escrito, Conteudo.left(Pedaco));
            if (Caso == QLatin1String("falhou")) {
                QTRY_VERIFY_WITH_TIMEOUT(Tamanho(Parcial(Nome)) == Pedaco, 20000);
                Envio.Parou(false);
                QFile::remove(Escrito);
            } else {
                TesteGravar(Escrito, Conteudo);
                Envio.Parou(true);
                QVERIFY(QFile::rename(Escrito, Final));
                QVERIFY(!Envio.Concluir(fRelato, Backup));
            }
        }
        QVERIFY(!QFile::exists(NoServidor(Nome)));
        QVERIFY(fPerguntas.ChavesPerguntadas.isEmpty());
        QVERIFY(!QFile::exists(Conhecidos));
        if (Caso != QLatin1String("corte"))
            QCOMPARE(Tamanho(Parcial(Nome)), qint64(-1));
        QCOMPARE(fRelato.Transferencias, QStringList());
        QFile::remove(Parcial(Nome));
    }
};

QTEST_GUILESS_MAIN(tst_UEnvioSimultaneo)
#include "tst_UEnvioSimultaneo.moc"
