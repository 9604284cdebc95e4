/*
 * Integration tests for TLibSSH2 against the test SSH server TSSHDTeste, sometimes reached through
 * TProxyTeste, which can stall, cut, throttle or delay the link, or through a listener that never
 * completes a connect. init resets TEstado and gives each test a fresh copy of the server's
 * known-hosts file, so a key accepted or altered in one test does not carry into the next. The
 * tests cover connecting and its errors, host-key decisions, commands with their output and exit
 * status, shell quoting, SCP copies in both directions with progress observers, cancellation, and
 * time limits. After each failure they check whether the session survives and that no partial
 * download is left.
 */
#include "UEstado.h"
#include "ULibSSH2.h"
#include "UProxyTeste.h"
#include "USSHDTeste.h"
#include "USha512.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "USocketTeste.h"

namespace {

// Records every report; optionally stops the copy at the first one.
class TObservador : public TLibSSH2Progress
{
public:
    explicit TObservador(bool Cancelar = false) : fCancelar(Cancelar) {}
    void Progress(qint64 Value, qint64 MaxValue) override
    {
        // The report is stored before the throw, so a cancelling observer still keeps the one
        // report that stopped the copy.
        Relatos.append({Value, MaxValue});
        if (fCancelar)
            throw EOrvaCancelado();
    }
    QVector<QPair<qint64, qint64>> Relatos;

private:
    bool fCancelar;
};

QByteArray Aleatorio(int Tamanho)
{
    QByteArray b(Tamanho, Qt::Uninitialized);
    // fillRange writes Tamanho / 4 32-bit words: for 1000 bytes, 250 words fill every byte.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), Tamanho / 4);
    return b;
}

void Gravar(const QString &Arquivo, const QByteArray &Conteudo)
{
    QFile f(Arquivo);
    // QVERIFY and QCOMPARE inside a helper return only from the helper; the failure is still
    // recorded for the running test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(Conteudo), qint64(Conteudo.size()));
}

QByteArray Ler(const QString &Arquivo)
{
    QFile f(Arquivo);
    // A missing file reads as "<ausente>", so a comparison against expected content fails visibly
    // instead of matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// With no decision given, an unknown host key is refused (see chaveHost); the default client still
// connects because init installs a known-hosts file that holds the test server's key.
std::unique_ptr<TLibSSH2> Cliente(int Porta = TSSHDTeste::Porta(), TChaveHostDecisao Decisao = {})
{
    return std::make_unique<TLibSSH2>(TSSHDTeste::Host(), Porta, TSSHDTeste::Usuario(),
                                      TSSHDTeste::Senha(), QString(), std::move(Decisao));
}

// Accepts any host key; used where the client reaches the server through another port, such as the
// proxy's or a fake server's.
bool Aceitar(const TChaveHost &)
{
    return true;
}

// A listener whose backlog is full: the kernel drops further SYNs, so a connect never completes.
class TEscutaCheia
{
public:
    // fIniciado is declared first, so SocketsIniciar runs before either socket is created.
    TEscutaCheia()
        : fIniciado(SocketsIniciar()), fEscuta(::socket(AF_INET, SOCK_STREAM, 0)),
          fFila(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Port 0 lets the kernel pick a free port; getsockname below reads it back into a.
        sockaddr_in a = SocketLoopback(0);
        socklen_t n = sizeof a;
        // listen with a backlog of 0, then one connect from fFila takes the only slot, so later
        // connects to this port hang; any failed step aborts the run with qFatal.
        if (::bind(fEscuta, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(fEscuta, 0) != 0 ||
            ::getsockname(fEscuta, reinterpret_cast<sockaddr *>(&a), &n) != 0 ||
            ::connect(fFila, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            qFatal("a escuta cheia não foi montada");
        fPorta = ntohs(a.sin_port);
    }
    ~TEscutaCheia()
    {
        SocketFechar(fFila);
        SocketFechar(fEscuta);
    }
    int Porta() const { return fPorta; }

private:
    // Kept only so that initialization happens in member order.
    bool fIniciado;
    TSocket fEscuta, fFila;
    int fPorta = 0;
};

} // namespace

class tst_ULibSSH2 : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function.
    void init()
    {
        TEstado::Redefinir();
        QVERIFY(fDir.isValid());
        fConhecidos = fDir.filePath(QStringLiteral("known_hosts"));
        // QFile::copy does not overwrite an existing file, so the previous test's copy is removed
        // first.
        QFile::remove(fConhecidos);
        QVERIFY(QFile::copy(TSSHDTeste::ConhecidosArquivo(), fConhecidos));
        TLibSSH2::ConhecidosArquivoDefinir(fConhecidos);
    }

    void conectarErros_data()
    {
        QTest::addColumn<QString>("Host");
        QTest::addColumn<int>("Porta");
        QTest::addColumn<QString>("Senha");
        QTest::addColumn<QString>("Mensagem");
        const QString h = TSSHDTeste::Host();
        QTest::newRow("porta fechada") << h << 1 << TSSHDTeste::Senha() << "Could not connect";
        QTest::newRow("senha errada") << h << TSSHDTeste::Porta() << "errada"
                                      << "Authentication by password failed.";
        // No password and no key file: the failure is reported by the public-key attempt.
        QTest::newRow("sem senha e sem chave")
            << h << TSSHDTeste::Porta() << QString() << "Authentication by public key failed";
        QTest::newRow("host desconhecido")
            << "servidor-inexistente.invalid" << 22 << "x"
            << "Não foi possível encontrar o servidor \"servidor-inexistente.invalid\"";
        // Ports outside 1 to 65535 are refused with a message that names the host as given.
        QTest::newRow("porta zero") << h << 0 << "x"
                                    << "A porta 0 do servidor \"127.0.0.1\" não é válida";
        QTest::newRow("porta alta") << h << 65536 << "x"
                                    << "A porta 65536 do servidor \"127.0.0.1\" não é válida";
    }
    void conectarErros()
    {
        QFETCH(QString, Host);
        QFETCH(int, Porta);
        QFETCH(QString, Senha);
        QFETCH(QString, Mensagem);
        TLibSSH2 Ssh(Host, Porta, TSSHDTeste::Usuario(), Senha, QString());
        try {
            Ssh.Conectar();
            QFAIL("conectou");
        } catch (const EOrvaErro &e) {
            QVERIFY2(e.Mensagem().startsWith(Mensagem), qPrintable(e.Mensagem()));
            // The password must never leak into an error message.
            QVERIFY(!e.Mensagem().contains(TSSHDTeste::Senha()));
        }
        QVERIFY(!Ssh.Conectado());
    }

    void conectarSenhaEChave()
    {
        int Saida;
        qint64 Bytes;
        auto Ssh = Cliente();
        Ssh->Conectar();
        QVERIFY(Ssh->Conectado());
        // Our preference, not the library's order: AES-128 (GCM where libssh2 has it).
        QVERIFY2(Ssh->Algoritmos().startsWith(QLatin1String("aes128-")),
                 qPrintable(Ssh->Algoritmos()));
        QCOMPARE(Ssh->Executar("whoami", Saida, Bytes),
                 (TSSHDTeste::Usuario() + QLatin1Char('\n')).toLocal8Bit());
        Ssh->Desconectar();
        QVERIFY(!Ssh->Conectado());

        // Empty password plus the client key file: authentication goes by key alone.
        TLibSSH2 PorChave(TSSHDTeste::Host(), TSSHDTeste::Porta(), TSSHDTeste::Usuario(), QString(),
                          TSSHDTeste::ClienteChave());
        PorChave.Conectar();
        QCOMPARE(PorChave.Executar("echo chave", Saida, Bytes), QByteArray("chave\n"));
    }

    // What libssh2 builds offer, in their order, and what the client asks for.
    void cifrasPreferidas_data()
    {
        QTest::addColumn<QByteArray>("Oferecidas");
        QTest::addColumn<QByteArray>("Lista");
        // The expected lists show the ordering: CBC and Rijndael entries keep the offered order,
        // CTR is rearranged to 128, 192, 256, GCM 128 comes before GCM 256, and blowfish, arcfour,
        // cast128 and 3des are dropped.
        QTest::newRow("libssh2 1.10")
            << QByteArray("aes128-ctr,aes192-ctr,aes256-ctr,aes256-cbc,rijndael-cbc@lysator.liu.se,"
                          "aes192-cbc,aes128-cbc,blowfish-cbc,arcfour128,arcfour,cast128-cbc,"
                          "3des-cbc")
            << QByteArray("aes128-ctr,aes192-ctr,aes256-ctr,aes256-cbc,rijndael-cbc@lysator.liu.se,"
                          "aes192-cbc,aes128-cbc");
        QTest::newRow("com GCM")
            << QByteArray("aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,aes192-ctr,"
                          "aes128-ctr,aes256-cbc,3des-cbc")
            << QByteArray("aes128-gcm@openssh.com,aes256-gcm@openssh.com,aes128-ctr,aes192-ctr,"
                          "aes256-ctr,aes256-cbc");
        QTest::newRow("só GCM de 256") << QByteArray("3des-cbc,aes256-gcm@openssh.com")
                                       << QByteArray("aes256-gcm@openssh.com");
        // None of the preferred ciphers offered: an empty list, leaving the library's own order.
        QTest::newRow("nenhuma das nossas: a ordem da biblioteca")
            << QByteArray("aes256-cbc,3des-cbc") << QByteArray();
    }
    void cifrasPreferidas()
    {
        QFETCH(QByteArray, Oferecidas);
        QTEST(TLibSSH2::CifrasPreferidas(Oferecidas.split(',')), "Lista");
    }

    // Unknown host: asked once, recorded only when accepted; then known; a changed key is refused.
    void chaveHost()
    {
        // Without the file, the test server's key is unknown, so the decision is consulted.
        QFile::remove(fConhecidos);
        int Perguntas = 0;
        TChaveHost Visto;
        bool Aceitar = false;
        const auto Decisao = [&](const TChaveHost &c) {
            ++Perguntas;
            Visto = c;
            return Aceitar;
        };
        try {
            Cliente(TSSHDTeste::Porta(), Decisao)->Conectar();
            QFAIL("host recusado conectou");
        } catch (const EOrvaErro &e) {
            QVERIFY2(e.Mensagem().contains(QStringLiteral("não foi aceita")),
                     qPrintable(e.Mensagem()));
        }
        QCOMPARE(Perguntas, 1);
        QCOMPARE(Visto.Host, TSSHDTeste::Host());
        QCOMPARE(Visto.Porta, TSSHDTeste::Porta());
        QCOMPARE(Visto.Tipo, TSSHDTeste::ChaveTipo());
        QCOMPARE(Visto.ImpressaoDigital, TSSHDTeste::ChaveImpressaoDigital());
        // A refused key must not be written to the known-hosts file.
        QVERIFY(!QFile::exists(fConhecidos));

        try {
            // Perguntas stays at 1 here, proved by the count of 2 after the next, accepting
            // attempt.
            Cliente()->Conectar(); // no decision given: refused
            QFAIL("host desconhecido conectou sem decisão");
        } catch (const EOrvaErro &) {
        }

        Aceitar = true;
        Cliente(TSSHDTeste::Porta(), Decisao)->Conectar();
        QCOMPARE(Perguntas, 2);
        const QByteArray Gravado = Ler(fConhecidos);
        QCOMPARE(Gravado, Ler(TSSHDTeste::ConhecidosArquivo())); // same line OpenSSH would keep

        Cliente(TSSHDTeste::Porta(), Decisao)->Conectar();
        // Now recorded, the key is matched without asking again.
        QCOMPARE(Perguntas, 2);

        // Replaces the recorded key, so the server's real key no longer matches: refused without a
        // question, and the file left as it was.
        TSSHDTeste::ConhecidosOutraChave(fConhecidos);
        const QByteArray Antes = Ler(fConhecidos);
        try {
            Cliente(TSSHDTeste::Porta(), Decisao)->Conectar();
            QFAIL("chave trocada aceita");
        } catch (const EOrvaErro &e) {
            QVERIFY2(e.Mensagem().contains(QStringLiteral("mudou")), qPrintable(e.Mensagem()));
        }
        QCOMPARE(Perguntas, 2);
        QCOMPARE(Ler(fConhecidos), Antes);
    }

    void executar_data()
    {
        QTest::addColumn<QByteArray>("Comando");
        QTest::addColumn<QByteArray>("Esperado");
        QTest::addColumn<int>("Status");
        QByteArray Numeros;
        // The expected output of seq: 100000 lines totalling 588895 bytes, enough to arrive in
        // many channel reads.
        for (int i = 1; i <= 100000; ++i)
            Numeros += QByteArray::number(i) + '\n';
        QTest::newRow("vazio") << QByteArray("true") << QByteArray() << 0;
        QTest::newRow("uma linha") << QByteArray("echo ola") << QByteArray("ola\n") << 0;
        QTest::newRow("sem quebra final")
            << QByteArray("printf 'a\\nb'") << QByteArray("a\nb") << 0;
        QTest::newRow("muitos blocos") << QByteArray("seq 1 100000") << Numeros << 0;
        // Standard error is dropped from the result while the exit status 3 still comes back.
        QTest::newRow("erro padrão excluído")
            << QByteArray("echo erro >&2; echo saida; exit 3") << QByteArray("saida\n") << 3;
        // 5,000,000 bytes on standard error must not keep the command from finishing; Bytes counts
        // only the 4 bytes of "fim\n".
        QTest::newRow("muito erro padrão")
            << QByteArray("head -c 5000000 /dev/zero >&2; echo fim") << QByteArray("fim\n") << 0;
        // No output with status 1, from grep finding nothing.
        QTest::newRow("listagem vazia")
            << QByteArray("ls -F ./nao-existe/ | grep /") << QByteArray() << 1;
    }
    void executar()
    {
        QFETCH(QByteArray, Comando);
        QFETCH(QByteArray, Esperado);
        QFETCH(int, Status);
        auto Ssh = Cliente();
        Ssh->Conectar();
        // Start at -1 so the checks below prove Executar wrote both outputs.
        int Saida = -1;
        qint64 Bytes = -1;
        const QByteArray Resultado = Ssh->Executar(Comando, Saida, Bytes);
        // Sizes first, so a mismatch on large output reports lengths; the content check then uses
        // QVERIFY to avoid printing megabytes.
        QCOMPARE(Resultado.size(), Esperado.size());
        QVERIFY(Resultado == Esperado);
        QCOMPARE(Bytes, qint64(Esperado.size()));
        QCOMPARE(Saida, Status);
    }

    void executarSinal()
    {
        auto Ssh = Cliente();
        Ssh->Conectar();
        int Saida;
        qint64 Bytes;
        try {
            // Killing the remote shell surfaces as an error naming the signal, yet the session can
            // run another command.
            Ssh->Executar("echo antes; kill -KILL $$", Saida, Bytes);
            QFAIL("sem erro");
        } catch (const EOrvaErro &e) {
            QCOMPARE(e.Mensagem(), QStringLiteral("Got signal: KILL"));
        }
        QCOMPARE(Ssh->Executar("echo depois", Saida, Bytes),
                 QByteArray("depois\n")); // session still usable
    }

    // The GUI's events go on while the server takes its time.
    void executarServeEventos()
    {
        auto Ssh = Cliente();
        Ssh->Conectar();
        int Disparos = 0;
        QTimer Relogio;
        connect(&Relogio, &QTimer::timeout, [&] { ++Disparos; });
        // Above 20 ms: Qt on Windows serves shorter timers by multimedia timers, which Wine
        // fires only a few times a second.
        Relogio.start(25);
        int Saida;
        qint64 Bytes;
        QCOMPARE(Ssh->Executar("sleep 1; echo fim", Saida, Bytes), QByteArray("fim\n"));
        // One second at 25 ms would give about 40 ticks; at least 10 shows Executar kept the event
        // loop running while it waited.
        QVERIFY2(Disparos >= 10, qPrintable(QString::number(Disparos)));
    }

    void shellAspas_data()
    {
        QTest::addColumn<QString>("Nome");
        // A name that escaped its quoting would create "invadido" and add "INVADIDO" to the
        // output.
        QTest::newRow("ponto e vírgula") << QStringLiteral("a; touch invadido");
        QTest::newRow("substituição") << QStringLiteral("$(touch invadido)`touch invadido`");
        QTest::newRow("espaços") << QStringLiteral("  nome  com   espaços ");
        QTest::newRow("aspas") << QStringLiteral("it's \"x\" '' \\");
        QTest::newRow("vazio") << QString();
        QTest::newRow("barra e asterisco") << QStringLiteral("./entrega/* | grep /");
    }
    void shellAspas()
    {
        QFETCH(QString, Nome);
        auto Ssh = Cliente();
        Ssh->Conectar();
        int Saida;
        qint64 Bytes;
        const QByteArray Resultado = Ssh->Executar(
            ("printf '[%s]' " + TLibSSH2::ShellAspas(Nome) + "; test -e invadido && echo INVADIDO")
                .toLocal8Bit(),
            Saida, Bytes);
        // The whole output is compared, so any extra line from an injected command fails the row.
        QCOMPARE(QString::fromLocal8Bit(Resultado), QLatin1Char('[') + Nome + QLatin1Char(']'));
    }

    void scp_data()
    {
        QTest::addColumn<int>("Tamanho");
        QTest::addColumn<QString>("Remoto");
        QTest::addColumn<bool>("Ajustado"); // odd read and write sizes, a window above libssh2's
        QTest::newRow("vazio") << 0 << "backup/vazio.7z" << false;
        QTest::newRow("pequeno") << 1000 << "backup/pequeno.7z" << false;
        // (7 << 20) + 13 is 7340045 bytes, not a multiple of any power-of-two block size.
        QTest::newRow("vários MiB") << (7 << 20) + 13 << "backup/grande.7z" << false;
        QTest::newRow("vários MiB, tamanhos ajustados")
            << (7 << 20) + 13 << "backup/ajustado.7z" << true;
        QTest::newRow("nome com espaço e aspas")
            << 4096 << "dados/temp/it's a \"nome\" $(x).7z" << false;
    }
    void scp()
    {
        QFETCH(int, Tamanho);
        QFETCH(QString, Remoto);
        QFETCH(bool, Ajustado);
        const QByteArray Dados = Aleatorio(Tamanho);
        const QString Local = fDir.filePath(QStringLiteral("envio.bin"));
        Gravar(Local, Dados);
        // Other suites share the account's home and may have emptied it.
        TSSHDTeste::Gravar(QFileInfo(Remoto).path() + QStringLiteral("/.pasta"), QByteArray());
        auto Ssh = Cliente();
        if (Ajustado)
            Ssh->TamanhosDefinir(4093, 7001, 8u << 20);
        Ssh->Conectar();

        TObservador Envio;
        Ssh->RegisterProgress(&Envio);
        QByteArray Resumo;
        Ssh->SCPSend(Local, Remoto, &Resumo);
        Ssh->RemoveProgress(&Envio);
        const QString NoServidor = TSSHDTeste::Home() + QLatin1Char('/') + Remoto;
#ifdef Q_OS_WIN
        const bool Legivel = !Remoto.contains(QLatin1Char('"')); // a name Windows cannot open
#else
        const bool Legivel = true;
#endif
        if (Legivel) // else the server's digest below proves the copy
            QVERIFY(Ler(NoServidor) == Dados);
        int Saida;
        qint64 Bytes;
        // The mode as the server sees it (a Windows client reads no POSIX modes).
        const QByteArray Modo =
            Ssh->Executar("stat -c %a " + TLibSSH2::ShellAspas(Remoto).toUtf8(), Saida, Bytes);
        // The uploaded file is expected to have mode 750 on the server.
        QCOMPARE(Modo, QByteArray("750\n"));
        QCOMPARE(Saida, 0);
        // SCPSend fills Resumo with the SHA-512 of the sent bytes as upper-case hex.
        QCOMPARE(Resumo,
                 QCryptographicHash::hash(Dados, QCryptographicHash::Sha512).toHex().toUpper());
        QVERIFY(!Envio.Relatos.isEmpty());
        // The last report is the full size over the full size, (0, 0) for the empty file, and the
        // reported progress never goes backwards.
        QCOMPARE(Envio.Relatos.last(), qMakePair(qint64(Tamanho), qint64(Tamanho)));
        for (int i = 1; i < Envio.Relatos.size(); ++i)
            QVERIFY(Envio.Relatos[i].first >= Envio.Relatos[i - 1].first);

        // The server computes its own digest of the stored file; case is ignored because the
        // tool's hex case may differ.
        const QByteArray Prova = Ssh->Executar(TLibSSH2::Sha512Comando(Remoto), Saida, Bytes);
        QVERIFY2(Prova.toLower().contains(Resumo.toLower()), Prova.constData());

        TObservador Recebimento;
        Ssh->RegisterProgress(&Recebimento);
        const QString Volta = fDir.filePath(QStringLiteral("volta.bin"));
        Ssh->SCPGet(Remoto, Volta);
        QVERIFY(Ler(Volta) == Dados);
        QCOMPARE(Recebimento.Relatos.last(), qMakePair(qint64(Tamanho), qint64(Tamanho)));
        // The server removes it: other suites empty these folders, and Windows cannot name it.
        Ssh->Executar("rm -f -- " + TLibSSH2::ShellAspas(Remoto).toUtf8(), Saida, Bytes);
        QCOMPARE(Saida, 0);
    }

    void observadores()
    {
        const QString Local = fDir.filePath(QStringLiteral("obs.bin"));
        Gravar(Local, Aleatorio(1 << 16));
        auto Ssh = Cliente();
        Ssh->Conectar();
        TObservador Duas, Nunca;
        Ssh->RegisterProgress(&Duas);
        // Registering twice means every report arrives twice, so the count must be even.
        Ssh->RegisterProgress(&Duas);
        Ssh->RemoveProgress(&Nunca); // never registered: nothing changes
        Ssh->SCPSend(Local, QStringLiteral("backup/obs.bin"));
        QVERIFY(Duas.Relatos.size() >= 2);
        QCOMPARE(Duas.Relatos.size() % 2, 0);
        Ssh->RemoveProgress(&Duas);
        const int Antes = Duas.Relatos.size();
        Ssh->SCPSend(Local, QStringLiteral("backup/obs.bin"));
        // One RemoveProgress drops one registration: if the first send gave 2n reports, the second
        // adds n.
        QCOMPARE(Duas.Relatos.size(), Antes + Antes / 2);
    }

    // A send reports its whole size as soon as the last block is written, before the wait for
    // the server's end: stalling the link at that report must leave the copy unfinished.
    void envioCompletoRelatado()
    {
        const QString Local = fDir.filePath(QStringLiteral("ultimo.bin"));
        Gravar(Local, Aleatorio(1 << 16));
        // Default options only forward, until the observer stops the proxy.
        TProxyTeste Proxy(TSSHDTeste::Porta(), TProxyTeste::TOpcoes());
        auto Ssh = Cliente(Proxy.Porta(), Aceitar);
        Ssh->TempoLimiteDefinir(3);
        Ssh->Conectar();
        struct TParaNoFim : TLibSSH2Progress
        {
            TProxyTeste *Proxy;
            bool Visto = false;
            void Progress(qint64 Value, qint64 MaxValue) override
            {
                if (Value == MaxValue && !Visto) {
                    Visto = true;
                    Proxy->Parar();
                }
            }
        } Observador;
        Observador.Proxy = &Proxy;
        Ssh->RegisterProgress(&Observador);
        // The full-size report comes before the server confirms the copy, so stopping the link
        // there must still end in an error, not success.
        QVERIFY_THROWS_EXCEPTION(EOrvaErro,
                                 Ssh->SCPSend(Local, QStringLiteral("backup/ultimo.bin")));
        QVERIFY(Observador.Visto);
    }

    // An observer that throws stops the copy, a half-made local file goes, the session lives on.
    void cancelar_data()
    {
        QTest::addColumn<bool>("Baixar");
        QTest::newRow("envio") << false;
        QTest::newRow("recebimento") << true;
    }
    void cancelar()
    {
        QFETCH(bool, Baixar);
        const QString Local = fDir.filePath(QStringLiteral("cancelar.bin"));
        // 32 MiB, so the first progress report comes well before the end of the copy.
        Gravar(Local, Aleatorio(32 << 20));
        auto Ssh = Cliente();
        Ssh->Conectar();
        // The download row uploads first, before the cancelling observer is registered.
        if (Baixar)
            Ssh->SCPSend(Local, QStringLiteral("backup/cancelar.bin"));
        TObservador Para(true);
        Ssh->RegisterProgress(&Para);
        const QString Destino = fDir.filePath(QStringLiteral("baixado.bin"));
        QVERIFY_THROWS_EXCEPTION(
            EOrvaCancelado, Baixar ? Ssh->SCPGet(QStringLiteral("backup/cancelar.bin"), Destino)
                                   : Ssh->SCPSend(Local, QStringLiteral("backup/cancelar.bin")));
        Ssh->RemoveProgress(&Para);
        // Exactly one report, and not the final one: the throw stopped the copy at once.
        QCOMPARE(Para.Relatos.size(), 1);
        QVERIFY(Para.Relatos.first().first < Para.Relatos.first().second);
        QVERIFY(!QFile::exists(Destino));
        int Saida;
        qint64 Bytes;
        QCOMPARE(Ssh->Executar("echo vivo", Saida, Bytes), QByteArray("vivo\n"));
        // The server's scp saw the copy end early and removed what it had written.
        if (!Baixar)
            QTRY_VERIFY(
                !QFile::exists(TSSHDTeste::Home() + QStringLiteral("/backup/cancelar.bin")));
    }

    void scpErros()
    {
        auto Ssh = Cliente();
        Ssh->Conectar();
        try {
            Ssh->SCPGet(QStringLiteral("backup/nao-existe.7z"), fDir.filePath(QStringLiteral("x")));
            QFAIL("arquivo inexistente baixado");
        } catch (const EOrvaErro &e) {
            // A missing remote file fails the download without creating the local destination.
            QVERIFY(!e.Mensagem().isEmpty());
        }
        QVERIFY(!QFile::exists(fDir.filePath(QStringLiteral("x"))));
        try {
            Ssh->SCPSend(fDir.filePath(QStringLiteral("nao-existe.7z")),
                         QStringLiteral("backup/x"));
            QFAIL("arquivo local inexistente enviado");
        } catch (const EOrvaErro &e) {
            QVERIFY2(e.Mensagem().contains(QStringLiteral("nao-existe.7z")),
                     qPrintable(e.Mensagem()));
        }
        // Both failures so far leave the session connected.
        QVERIFY(Ssh->Conectado());
        // A refused send channel ends the session: the object is not used again.
        const QString Local = fDir.filePath(QStringLiteral("pasta.bin"));
        Gravar(Local, "x");
        try {
            Ssh->SCPSend(Local, QStringLiteral("pasta-inexistente/x.bin"));
            QFAIL("envio para pasta inexistente aceito");
        } catch (const EOrvaErro &e) {
            QVERIFY(!e.Mensagem().isEmpty()); // libssh2's own text
        }
        QVERIFY(!Ssh->Conectado());
    }

    // A server whose scp sends less than it announced, or reports a read error after the data.
    void recebimentoCurto_data()
    {
        QTest::addColumn<QByteArray>("Envio");
        QTest::addColumn<QString>("Mensagem");
        QTest::newRow("termina antes")
            << QByteArray("head -c 100 /dev/zero") << "chegou incompleto: 100 de 1000";
        QTest::newRow("erro depois dos dados")
            << QByteArray("head -c 1000 /dev/zero; printf '\\001scp: falha de leitura\\n'")
            << "falha de leitura";
    }
    void recebimentoCurto()
    {
        QFETCH(QByteArray, Envio);
        QFETCH(QString, Mensagem);
        SSHD_EXTRA_EXIGIR();
        // The fake scp reads one acknowledgement byte before each message, announces times and a
        // 1000-byte file, then runs Envio: 100 bytes only, or all 1000 followed by a scp error
        // line.
        TSSHDFalso Servidor(QStringLiteral("scp"),
                            "r() { dd bs=1 count=1 status=none >/dev/null; }\n"
                            "r; printf 'T1 0 1 0\\n'; r; printf 'C0644 1000 arquivo\\n'; r; " +
                                Envio);
        // The fake server's key is not in known_hosts, so any key is accepted.
        auto Ssh = Cliente(Servidor.Porta(), [](const TChaveHost &) { return true; });
        Ssh->Conectar();
        const QString Destino = fDir.filePath(QStringLiteral("curto.bin"));
        try {
            Ssh->SCPGet(QStringLiteral("arquivo"), Destino);
            QFAIL("recebimento curto aceito");
        } catch (const EOrvaErro &e) {
            QVERIFY2(e.Mensagem().contains(Mensagem), qPrintable(e.Mensagem()));
        }
        QVERIFY(!QFile::exists(Destino));
    }

    // A link that goes silent at any wait ends with the dead-link message after the limit, or
    // with EOrvaCancelado once a stop is asked for; either way the session is gone and a half
    // download removed.
    void enlaceParado_data()
    {
        QTest::addColumn<QString>("Etapa");
        QTest::addColumn<bool>("Cancelar");
        QTest::addColumn<QString>("Trecho"); // what the message says the client was doing
        const QList<QPair<QString, QString>> Etapas{
            {QStringLiteral("conexão TCP"), QStringLiteral("segundos ao conectar.")},
            {QStringLiteral("handshake"), QStringLiteral("segundos ao conectar.")},
            {QStringLiteral("autenticação"), QStringLiteral("durante a autenticação.")},
            {QStringLiteral("envio"), QStringLiteral("durante o envio de \"backup/parado.bin\".")},
            {QStringLiteral("recebimento"),
             QStringLiteral("durante o recebimento de \"backup/parado.bin\".")},
            {QStringLiteral("comando"),
             QStringLiteral("durante o comando \"sleep 20; echo fim\".")}};
        for (const auto &e : Etapas) {
            // Every stage runs twice: once waiting out the 3-second limit, once cancelled at 1
            // second.
            QTest::addRow("%s, limite", qPrintable(e.first)) << e.first << false << e.second;
            QTest::addRow("%s, Cancelar", qPrintable(e.first)) << e.first << true << e.second;
        }
    }
    void enlaceParado()
    {
        QFETCH(QString, Etapa);
        QFETCH(bool, Cancelar);
        QFETCH(QString, Trecho);
        constexpr qint64 MiB = 1 << 20;
        const QString Local = fDir.filePath(QStringLiteral("parado.bin"));
        const QString Destino = fDir.filePath(QStringLiteral("parado-volta.bin"));
        TProxyTeste::TOpcoes Opcoes;
        Opcoes.Modo = TProxyTeste::TModo::Parar;
        if (Etapa == QLatin1String("handshake")) {
            // Stop after the first 100 bytes from the server.
            Opcoes.Bytes = 100; // the banner and part of the key exchange
            Opcoes.Sentido = TProxyTeste::TSentido::Volta;
        } else if (Etapa == QLatin1String("envio")) {
            Gravar(Local, Aleatorio(8 * MiB));
            // 3 MiB of the 8 MiB copy gets through before the link stalls.
            Opcoes.Bytes = 3 * MiB;
            Opcoes.Sentido = TProxyTeste::TSentido::Ida;
        } else if (Etapa == QLatin1String("recebimento")) {
            TSSHDTeste::Gravar(QStringLiteral("backup/parado.bin"), Aleatorio(8 * MiB));
            Opcoes.Bytes = 3 * MiB;
            Opcoes.Sentido = TProxyTeste::TSentido::Volta;
        } else {
            // The proxy forwards, and the Parada timer stops it 300 ms into the command.
            Opcoes.Modo = TProxyTeste::TModo::Encaminhar; // stalled by command below
        }
        TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
        // Built for every row, but only the TCP-connection stage points the client at it.
        TEscutaCheia Cheia;
        const bool Conexao = Etapa == QStringLiteral("conexão TCP");
        // The server's key is asked about between the handshake and the login: stalled there.
        const bool Login = Etapa == QStringLiteral("autenticação");
        // In the authentication stage the key decision itself stops the proxy, so the login waits
        // on a dead link.
        auto Ssh = Cliente(Conexao ? Cheia.Porta() : Proxy.Porta(), [&](const TChaveHost &) {
            if (Login)
                Proxy.Parar();
            return true;
        });
        Ssh->TempoLimiteDefinir(3);
        // For copies and commands the session is set up first on a working link; the other stages
        // stall inside Conectar.
        const bool ConectarAntes = Etapa == QLatin1String("envio") ||
                                   Etapa == QLatin1String("recebimento") ||
                                   Etapa == QLatin1String("comando");
        if (ConectarAntes)
            Ssh->Conectar();

        QTimer Parada, Cancelamento;
        Parada.setSingleShot(true);
        Cancelamento.setSingleShot(true);
        connect(&Parada, &QTimer::timeout, [&] { Proxy.Parar(); });
        connect(&Cancelamento, &QTimer::timeout, [] { TEstado::CancelamentoPedir(); });
        if (Etapa == QLatin1String("comando"))
            Parada.start(300);
        if (Cancelar)
            Cancelamento.start(1000);
        int Saida;
        qint64 Bytes;
        try {
            if (Etapa == QLatin1String("envio"))
                Ssh->SCPSend(Local, QStringLiteral("backup/parado.bin"));
            else if (Etapa == QLatin1String("recebimento"))
                Ssh->SCPGet(QStringLiteral("backup/parado.bin"), Destino);
            else if (Etapa == QLatin1String("comando"))
                Ssh->Executar("sleep 20; echo fim", Saida, Bytes);
            else
                Ssh->Conectar();
            QFAIL("o enlace parado não foi notado");
        } catch (const EOrvaCancelado &) {
            // Cancellation is expected only in the Cancelar rows, and a timeout only in the
            // others.
            QVERIFY(Cancelar);
        } catch (const EOrvaErro &e) {
            QVERIFY2(!Cancelar, qPrintable(e.Mensagem()));
            QVERIFY2(e.Mensagem().startsWith(
                         QStringLiteral("O servidor \"127.0.0.1\" não respondeu por 3 segundos")),
                     qPrintable(e.Mensagem()));
            QVERIFY2(e.Mensagem().contains(Trecho), qPrintable(e.Mensagem()));
        }
        QVERIFY(!Ssh->Conectado());
        QVERIFY(!QFile::exists(Destino));
    }

    // A server that stays silent longer than the limit is alive all the same: it answers the
    // keepalives, here over a slow and distant link.
    void comandoSilencioso()
    {
        TProxyTeste::TOpcoes Opcoes;
        Opcoes.Taxa = 1000000;
        Opcoes.AtrasoMs = 50;
        TProxyTeste Proxy(TSSHDTeste::Porta(), Opcoes);
        auto Ssh = Cliente(Proxy.Porta(), Aceitar);
        // A 4-second limit against a 7-second silent command: it only passes if answers to
        // keepalives count as signs of life.
        Ssh->TempoLimiteDefinir(4);
        Ssh->Conectar();
        int Saida;
        qint64 Bytes;
        QCOMPARE(Ssh->Executar("sleep 7; echo ok", Saida, Bytes), QByteArray("ok\n"));
        QCOMPARE(Saida, 0);
        QVERIFY(Ssh->Conectado());
    }

    // A link cut in the middle of a copy: a clear error, and no half download left behind.
    void enlaceCortado_data()
    {
        QTest::addColumn<bool>("Baixar");
        QTest::newRow("envio") << false;
        QTest::newRow("recebimento") << true;
    }
    void enlaceCortado()
    {
        QFETCH(bool, Baixar);
        constexpr qint64 MiB = 1 << 20;
        const QString Local = fDir.filePath(QStringLiteral("cortado.bin"));
        const QString Destino = fDir.filePath(QStringLiteral("cortado-volta.bin"));
        Gravar(Local, Aleatorio(8 * MiB));
        // Both copies are prepared whatever the direction, so one row uploads and the other
        // downloads.
        TSSHDTeste::Gravar(QStringLiteral("backup/cortado.bin"), Aleatorio(8 * MiB));
        TProxyTeste Proxy(TSSHDTeste::Porta(),
                          {TProxyTeste::TModo::Cortar, 3 * MiB,
                           Baixar ? TProxyTeste::TSentido::Volta : TProxyTeste::TSentido::Ida, 0,
                           0});
        auto Ssh = Cliente(Proxy.Porta(), Aceitar);
        Ssh->Conectar();
        try {
            if (Baixar)
                Ssh->SCPGet(QStringLiteral("backup/cortado.bin"), Destino);
            else
                Ssh->SCPSend(Local, QStringLiteral("backup/cortado.bin"));
            QFAIL("a cópia cortada terminou sem erro");
        } catch (const EOrvaErro &e) {
            // The error must suggest checking the internet connection and name the remote file.
            QVERIFY2(e.Mensagem().contains(QStringLiteral("Verifique a conexão com a internet")),
                     qPrintable(e.Mensagem()));
            QVERIFY2(e.Mensagem().contains(QStringLiteral("backup/cortado.bin")),
                     qPrintable(e.Mensagem()));
        }
        QVERIFY(!QFile::exists(Destino));
    }

private:
    // One temporary folder for the whole run; init refreshes the known-hosts copy inside it before
    // every test.
    QTemporaryDir fDir;
    QString fConhecidos;
};

QTEST_GUILESS_MAIN(tst_ULibSSH2)
#include "tst_ULibSSH2.moc"
