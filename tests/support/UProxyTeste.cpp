/*
 * Starts the proxy program with its options as command-line arguments, reads the port it reports
 * on its first line of output, and then drives it through its standard input with one-word
 * commands, each answered by a line on its standard output. Every exchange waits for a whole line,
 * and a proxy that stays silent for ten seconds or answers anything unexpected stops the test with
 * qFatal. Closing its input ends it, either from Encerrar or from the destructor.
 */
#include "UProxyTeste.h"

#include <QStringList>

TProxyTeste::TProxyTeste(int PortaDestino) : TProxyTeste(PortaDestino, TOpcoes()) {}

TProxyTeste::TProxyTeste(int PortaDestino, const TOpcoes &Opcoes)
{
    // Both arrays are indexed by the enum's value, so their order must match TModo and TSentido;
    // for example, TModo::Cortar (2) gives "cortar".
    static const char *const Modos[] = {"encaminhar", "parar", "cortar"};
    static const char *const Sentidos[] = {"ida", "volta", "ambos"};
    const QStringList Argumentos{
        QStringLiteral("--destino"), QString::number(PortaDestino),
        QStringLiteral("--modo"),    QString::fromLatin1(Modos[int(Opcoes.Modo)]),
        QStringLiteral("--bytes"),   QString::number(Opcoes.Bytes),
        QStringLiteral("--sentido"), QString::fromLatin1(Sentidos[int(Opcoes.Sentido)]),
        QStringLiteral("--taxa"),    QString::number(Opcoes.Taxa),
        QStringLiteral("--atraso"),  QString::number(Opcoes.AtrasoMs)};
    // The proxy's standard error goes straight to the test's, so standard output carries only the
    // protocol lines.
    fProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcesso.start(QStringLiteral(ORVA_PROXY_PROGRAMA), Argumentos);
    if (!fProcesso.waitForStarted())
        qFatal("o proxy de teste não iniciou: %s", qPrintable(fProcesso.errorString()));
    const QByteArray Linha = LinhaLer();
    if (!Linha.startsWith("porta="))
        qFatal("o proxy de teste respondeu \"%s\"", Linha.constData());
    // "porta=" is six characters long, so "porta=40123" gives 40123.
    fPorta = Linha.mid(6).toInt();
}

TProxyTeste::~TProxyTeste()
{
    Encerrar();
}

bool TProxyTeste::Encerrar()
{
    // A second call, such as the destructor's after an explicit Encerrar, skips this and only
    // reports how the process ended.
    if (fProcesso.state() != QProcess::NotRunning) {
        fProcesso.closeWriteChannel(); // the proxy ends when its input closes
        if (!fProcesso.waitForFinished(3000)) {
            // A killed process ends with a crash exit, so Encerrar then returns false.
            fProcesso.kill();
            fProcesso.waitForFinished();
        }
    }
    return fProcesso.exitStatus() == QProcess::NormalExit && fProcesso.exitCode() == 0;
}

void TProxyTeste::Parar()
{
    Comando("parar");
}

void TProxyTeste::Seguir()
{
    Comando("seguir");
}

void TProxyTeste::Cortar()
{
    Comando("cortar");
}

qint64 TProxyTeste::BytesIda()
{
    fProcesso.write("contar\n");
    fProcesso.waitForBytesWritten();
    const QByteArray Linha = LinhaLer();
    // The count line comes first and "ok" after it; a count line like "ida=1500 volta=300" gives
    // the digits before the first space, 1500.
    if (LinhaLer() != "ok" || !Linha.startsWith("ida="))
        qFatal("o proxy de teste não contou: \"%s\"", Linha.constData());
    return Linha.mid(4, Linha.indexOf(' ') - 4).toLongLong();
}

QByteArray TProxyTeste::LinhaLer()
{
    // A line may arrive in several pieces, so this waits until a whole one is there; trimmed drops
    // its line ending.
    while (!fProcesso.canReadLine())
        if (!fProcesso.waitForReadyRead(10000))
            qFatal("o proxy de teste não respondeu");
    return fProcesso.readLine().trimmed();
}

void TProxyTeste::Comando(const QByteArray &Texto)
{
    fProcesso.write(Texto + '\n');
    fProcesso.waitForBytesWritten();
    // Each command returns only once the proxy has answered "ok".
    if (LinhaLer() != "ok")
        qFatal("o proxy de teste recusou \"%s\"", Texto.constData());
}
