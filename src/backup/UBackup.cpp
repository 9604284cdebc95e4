/*
 * Drives one backup session. Compactar packs files and remembers the archive, Login replaces the
 * SSH client and connects it, Realizar sends a file and checks it against the server's SHA-512,
 * and Download fetches a file. Realizar and Download reach the client through SSH(), which raises
 * until Login has run. Each copy registers a progress observer through TProgressoRegistro, which
 * removes it again when the copy ends, whether it returns or throws.
 */
#include "UBackup.h"

#include "UConfiguracao.h"
#include "UEstado.h"

#include <QFileInfo>

TBackupUsuario::TBackupUsuario(const QString &Host, const QString &Porta, const QString &Usuario,
                               const QString &Senha)
    : fHost(Host), fPorta(Porta), fUsuario(Usuario), fSenha(Senha)
{
}

int TBackupUsuario::PortaNumero() const
{
    bool Ok = false;
    const int Numero = fPorta.trimmed().toInt(&Ok);
    // Text is trimmed before it is checked: " 22 " gives 22, while "", "0", "65536" and "22a" all
    // raise with the text as typed.
    if (!Ok || Numero < 1 || Numero > 65535)
        throw EOrvaErro(QStringLiteral("A porta do servidor de backup \"%1\" é inválida: informe "
                                       "um número de 1 a 65535")
                            .arg(fPorta));
    return Numero;
}

void TBackupLibSSH2Progress::Progress(qint64 Value, qint64 MaxValue)
{
    // Checked before each report, so a stop asked for by the user raises out of the copy that is
    // running.
    TEstado::CancelamentoVerificar();
    fRelato.Andamento(Value, MaxValue);
}

namespace {
// Registers an observer for one copy and removes it on every path.
class TProgressoRegistro
{
public:
    TProgressoRegistro(TLibSSH2 &SSH, TLibSSH2Progress *Progresso)
        : fSSH(SSH), fProgresso(Progresso)
    {
        fSSH.RegisterProgress(fProgresso);
    }
    ~TProgressoRegistro() { fSSH.RemoveProgress(fProgresso); }
    TProgressoRegistro(const TProgressoRegistro &) = delete;
    TProgressoRegistro &operator=(const TProgressoRegistro &) = delete;

private:
    TLibSSH2 &fSSH;
    TLibSSH2Progress *fProgresso;
};
} // namespace

TBackup::TBackup(TPerguntas &Perguntas, TRelato &Relato) : fPerguntas(Perguntas), fRelato(Relato) {}

TBackup::~TBackup() = default;

TLibSSH2 &TBackup::SSH()
{
    if (!fSSH)
        throw EOrvaErro(QStringLiteral("Não há conexão com o servidor de backup"));
    return *fSSH;
}

void TBackup::Compactar(const QString &Nome, const QStringList &Arquivos, T7ZipProgress *Progresso)
{
    T7Zip Zip;
    if (Progresso)
        Zip.RegisterProgress(Progresso);
    Zip.Compactar(Arquivos, Nome);
    fArquivoCompactado = Nome;
}

void TBackup::Login(const TBackupUsuario &Usuario)
{
    const int Porta = Usuario.PortaNumero();
    // The old client is destroyed, and its session closed, before the new one is made; if
    // PortaNumero raised above, the old session is kept.
    fSSH.reset();
    fSSH = std::make_unique<TLibSSH2>(
        Usuario.Host(), Porta, Usuario.Usuario(), Usuario.Senha(), QString(),
        [this](const TChaveHost &Chave) { return fPerguntas.ChaveHostConfiar(Chave); });
    fSSH->TempoLimiteDefinir(TempoLimiteConexao());
    fSSH->ChaveFixadaDefinir(TConfiguracao::Ler(QStringLiteral("ServidorBackupChave")));
    fSSH->Conectar();
}

int TBackup::TempoLimiteConexao()
{
    bool Ok = false;
    const int Segundos =
        TConfiguracao::Ler(QStringLiteral("TempoLimiteConexao")).trimmed().toInt(&Ok);
    // Text that is not a number, or is zero or negative, falls back to the client's default:
    // "abc", "0" and "-5" all give TempoLimitePadrao.
    return Ok && Segundos > 0 ? Segundos : TLibSSH2::TempoLimitePadrao;
}

QString TBackup::NuvemCaminho(const QString &ArquivoLocal)
{
    QString Nome = ArquivoLocal;
    Nome.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes are turned into "/" first so that Windows paths split too: "C:\dados\b.7z" gives
    // "./backup/b.7z".
    return QStringLiteral("./backup/") + Nome.section(QLatin1Char('/'), -1);
}

void TBackup::Realizar()
{
    Realizar(fArquivoCompactado, NuvemCaminho(fArquivoCompactado));
}

void TBackup::Realizar(const QString &ArquivoLocal, const QString &ArquivoNuvem)
{
    TLibSSH2 &Cliente = SSH();
    // Cleared first, so that a failed send or check leaves no digest from an earlier copy.
    fSha512.clear();
    QByteArray Local;
    const std::unique_ptr<TTransferenciaRelato> Janela =
        fRelato.TransferenciaIniciar(EnvioTitulo());
    {
        // The block ends the observer's life, and the registration, before the server is asked for
        // its digest.
        TBackupLibSSH2Progress Progresso(*Janela);
        TProgressoRegistro Registro(Cliente, &Progresso);
        // The digest comes from the same read that feeds the copy.
        Cliente.SCPSend(ArquivoLocal, ArquivoNuvem, &Local);
    }
    // The server reads the whole file again for its digest: say so while the window waits.
    Janela->Conferindo();
    int ExitCode = 0;
    qint64 ByteCount = 0;
    const QByteArray Saida =
        Cliente.Executar(TLibSSH2::Sha512Comando(ArquivoNuvem), ExitCode, ByteCount);
    // The local digest must appear anywhere in the server's output, ignoring case; an empty local
    // digest always fails, so a send that produced no digest is refused.
    if (Local.isEmpty() || !Saida.toLower().contains(Local.toLower()))
        throw EOrvaErro(
            QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente"));
    // The digest is kept only after the check passes, in lower case.
    fSha512 = Local.toLower();
}

void TBackup::Download(const QString &OrigemNuvem, const QString &DestinoLocal)
{
    TLibSSH2 &Cliente = SSH();
    const std::unique_ptr<TTransferenciaRelato> Janela =
        fRelato.TransferenciaIniciar(DownloadTitulo());
    TBackupLibSSH2Progress Progresso(*Janela);
    // The registration is declared after the observer, so it is destroyed first and the observer
    // is removed before it goes away.
    TProgressoRegistro Registro(Cliente, &Progresso);
    Cliente.SCPGet(OrigemNuvem, DestinoLocal);
}
