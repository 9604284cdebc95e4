#include "UBackup.h"

#include "UConfiguracao.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UNomeArquivo.h"
#include "USha512.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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
    if (!Ok || Numero < 1 || Numero > 65535)
        throw EOrvaErro(QStringLiteral("A porta do servidor de backup \"%1\" é inválida: informe "
                                       "um número de 1 a 65535")
                            .arg(fPorta));
    return Numero;
}

void TBackupLibSSH2Progress::Progress(qint64 Value, qint64 MaxValue)
{
    TEstado::CancelamentoVerificar();
    fJanela.Andamento(Value, MaxValue);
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

// A local file that is removed when the scope ends, unless kept.
class TArquivoProvisorio
{
public:
    explicit TArquivoProvisorio(const QString &Nome) : fNome(Nome) {}
    ~TArquivoProvisorio()
    {
        if (!fNome.isEmpty())
            QFile::remove(fNome);
    }
    TArquivoProvisorio(const TArquivoProvisorio &) = delete;
    TArquivoProvisorio &operator=(const TArquivoProvisorio &) = delete;
    void Manter() { fNome.clear(); }

private:
    QString fNome;
};

// How often, and how far apart, a partial copy's size is read until it stops growing.
constexpr int ParcialConferencias = 6;
constexpr int ParcialPausaMs = 500;

QString Nativo(const QString &Caminho)
{
    return QDir::toNativeSeparators(Caminho);
}

// The server's sha512sum of CaminhoRemoto holds the digest of what went or came.
bool CopiaConfere(TLibSSH2 &Cliente, const QString &CaminhoRemoto, const QByteArray &Local)
{
    int ExitCode = 0;
    qint64 ByteCount = 0;
    const QByteArray Saida =
        Cliente.Executar(TLibSSH2::Sha512Comando(CaminhoRemoto), ExitCode, ByteCount);
    return !Local.isEmpty() && Saida.toLower().contains(Local.toLower());
}

// Best effort, for a failed send: the link may be gone, and the error that brought us here is the
// one to report. On a link already found dead it returns at once; otherwise it waits as any
// command does (up to the limit, or until a stop). True only when the server said it is gone.
bool ParcialRemover(TLibSSH2 &Cliente, const QString &Parcial) noexcept
{
    try {
        int ExitCode = 0;
        qint64 ByteCount = 0;
        Cliente.Executar((QStringLiteral("rm -f -- ") + TLibSSH2::ShellAspas(Parcial) +
                          QStringLiteral(" && test ! -e ") + TLibSSH2::ShellAspas(Parcial))
                             .toUtf8(),
                         ExitCode, ByteCount);
        return ExitCode == 0;
    } catch (...) {
        return false;
    }
}

// The user knows a copy by its final name, not by the one it travels under.
EOrvaErro NomeTrocado(const EOrvaErro &Erro, const QString &Provisorio, const QString &Final)
{
    return EOrvaErro(QString(Erro.Mensagem())
                         .replace(Provisorio, Final)
                         .replace(Nativo(Provisorio), Nativo(Final)),
                     Erro.Causa());
}

// A send the link cut: what reached the server stays, and the next send goes on from it.
EOrvaErro EnvioCortado(const EOrvaErro &Erro, const QString &Parcial, const QString &Final)
{
    const EOrvaErro Trocado = NomeTrocado(Erro, Parcial, Final);
    return EOrvaErro(Trocado.Mensagem() +
                         QStringLiteral("\nA parte já enviada ficou no servidor (%1): o próximo "
                                        "envio continua dela em vez de começar do zero.")
                             .arg(Parcial),
                     Trocado.Causa());
}

// A failed send's error, saying what stays on the server.
EOrvaErro EnvioFalha(const EOrvaErro &Erro, const QString &Parcial, const QString &Final,
                     bool Removida)
{
    const EOrvaErro Trocado = NomeTrocado(Erro, Parcial, Final);
    const QString Sobra =
        Removida ? QStringLiteral("A cópia parcial no servidor foi apagada.")
                 : QStringLiteral("A cópia parcial %1 pode ter ficado no servidor: o próximo "
                                  "envio a confere e a substitui.")
                       .arg(Parcial);
    return EOrvaErro(Trocado.Mensagem() + QLatin1Char('\n') + Sobra, Trocado.Causa());
}

// Gives Temporario the name Final, or the first free numbered name beside it when Final is
// taken; never replaces a file. Returns the name given.
QString NomeLivreDar(const QString &Temporario, const QString &Final)
{
    const QFileInfo Info(Final);
    const QString Pasta = Info.absolutePath() + QLatin1Char('/');
    TNomeArquivo::TNomesLivres Nomes;
    QString Nome = Info.fileName();
    while (!QFile::rename(Temporario, Pasta + Nome)) {
        const QFileInfo Tomado(Pasta + Nome);
        if (!Tomado.exists() && !Tomado.isSymLink())
            throw EOrvaErro(
                QStringLiteral("Não foi possível gravar o arquivo %1").arg(Nativo(Pasta + Nome)));
        Nomes.Ocupar(Nome);
        Nome = Nomes.Reservar(Info.fileName());
    }
    return Pasta + Nome;
}
} // namespace

TBackup::TBackup(TPerguntas &Perguntas, TRelato &Relato) : fPerguntas(Perguntas), fRelato(Relato) {}

TBackup::~TBackup() = default;

TLibSSH2 &TBackup::SSH()
{
    if (!fSSH)
        throw EOrvaErro(QStringLiteral("Não há conexão com o servidor de backup"));
    return *fSSH;
}

void TBackup::Compactar(const QString &Nome, const QStringList &Arquivos, T7ZipProgress *Progresso,
                        const QString &Senha, T7ZipEscrita *Escrita)
{
    T7Zip Zip;
    Zip.EscritaAcompanhar(Escrita);
    Zip.NivelDefinir(NivelCompactacao());
    Zip.NomesOcultar(true);
    if (Progresso)
        Zip.RegisterProgress(Progresso);
    Zip.Compactar(Arquivos, Nome, Senha);
    fArquivoCompactado = Nome;
}

QList<TServidorAlvo> TBackup::Servidores(const TBackupUsuario &Usuario)
{
    return TServidores::Ler(Usuario.Host(), Usuario.PortaNumero(),
                            TConfiguracao::Ler(QStringLiteral("ServidorBackupChave")));
}

void TBackup::Login(const TBackupUsuario &Usuario)
{
    Login(Usuario, std::function<void()>());
}

void TBackup::Login(const TBackupUsuario &Usuario, const std::function<void()> &Trabalho,
                    const TServidorFalhou &Falhou)
{
    const QList<TServidorAlvo> Alvos = Servidores(Usuario);
    fFalhas.clear();
    for (const TServidorAlvo &Alvo : Alvos) {
        const QDateTime Inicio = QDateTime::currentDateTime();
        try {
            Login(Usuario, Alvo);
            if (Trabalho)
                Trabalho();
            return;
        } catch (const EOrvaErro &Erro) {
            // One server fails with its own words, as it always did.
            if (Alvos.size() == 1)
                throw;
            // A stop is no reason to try the next server.
            TEstado::CancelamentoVerificar();
            fFalhas << TServidores::Falha(Alvo.Nome, Erro);
            if (Falhou)
                Falhou(fFalhas.last(), Inicio);
            fRelato.Situacao(
                (fFalhas.last().Recusado()
                     ? QStringLiteral("O servidor %1 foi RECUSADO POR SEGURANÇA; tentando o "
                                      "próximo da lista")
                     : QStringLiteral("O servidor %1 não pôde ser usado; tentando o próximo "
                                      "da lista"))
                    .arg(Alvo.Nome));
        }
    }
    throw TServidores::FalhasErro(fFalhas);
}

void TBackup::ConexaoAdotar(TBackup &Outro)
{
    fAdotada = std::move(Outro.fSSH);
    fAdotadaFalha.reset();
    fAdotadaServidor = Outro.fServidor;
}

void TBackup::EnvioCortadoAdotar(const QString &Servidor, const EOrvaErro &Erro,
                                 const QString &ArquivoNuvem)
{
    fAdotada.reset();
    fAdotadaFalha = EnvioCortado(Erro, ParcialCaminho(ArquivoNuvem), ArquivoNuvem);
    fAdotadaServidor = Servidor;
}

void TBackup::Login(const TBackupUsuario &Usuario, const TServidorAlvo &Alvo)
{
    fSSH.reset();
    fServidor.clear();
    std::unique_ptr<TLibSSH2> Adotada = std::move(fAdotada);
    std::optional<EOrvaErro> Falha = std::move(fAdotadaFalha);
    fAdotadaFalha.reset();
    if (fAdotadaServidor == Alvo.Nome) {
        if (Adotada && Adotada->Conectado()) {
            fSSH = std::move(Adotada);
            fServidor = Alvo.Nome;
            return;
        }
        if (Falha)
            throw *Falha;
    }
    fSSH = std::make_unique<TLibSSH2>(
        Alvo.Host, Alvo.Porta, Usuario.Usuario(), Usuario.Senha(), QString(),
        [this](const TChaveHost &Chave) { return fPerguntas.ChaveHostConfiar(Chave); });
    fSSH->SinalDefinir(fSinal);
    fSSH->TempoLimiteDefinir(TempoLimiteConexao());
    fSSH->ChaveFixadaDefinir(Alvo.Chave);
    fSSH->Conectar();
    fServidor = Alvo.Nome;
}

int TBackup::TempoLimiteConexao()
{
    // An hour of silence is past any real link; a typo must not pass for the default.
    return TConfiguracao::Inteiro(QStringLiteral("TempoLimiteConexao"), TLibSSH2::TempoLimiteMinimo,
                                  3600, TLibSSH2::TempoLimitePadrao,
                                  QStringLiteral("segundos sem sinal do servidor de backup antes "
                                                 "de a conexão ser dada como perdida"));
}

int TBackup::NivelCompactacao()
{
    const QString Valor = TConfiguracao::Ler(QStringLiteral("NivelCompactacao")).trimmed();
    if (Valor.isEmpty())
        return NivelCompactacaoPadrao;
    bool Ok = false;
    const int Nivel = Valor.toInt(&Ok);
    if (!Ok || Nivel < 0 || Nivel > 9)
        throw EOrvaErro(QStringLiteral("A configuração NivelCompactacao=%1 em %2 não é válida: "
                                       "informe um número de 0 (sem compactar, mais rápido) a 9 "
                                       "(arquivo menor, mais lento), ou apague a linha para usar "
                                       "o padrão (%3).")
                            .arg(Valor, Nativo(TConfiguracao::Arquivo()))
                            .arg(NivelCompactacaoPadrao));
    return Nivel;
}

QString TBackup::NuvemCaminho(const QString &ArquivoLocal)
{
    QString Nome = ArquivoLocal;
    Nome.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("./backup/") + Nome.section(QLatin1Char('/'), -1);
}

QString TBackup::ParcialCaminho(const QString &ArquivoNuvem)
{
    const int Barra = ArquivoNuvem.lastIndexOf(QLatin1Char('/'));
    return ArquivoNuvem.left(Barra + 1) + QLatin1Char('.') + ArquivoNuvem.mid(Barra + 1) +
           QLatin1String(ParcialSufixo);
}

void TBackup::Realizar()
{
    Realizar(fArquivoCompactado, NuvemCaminho(fArquivoCompactado));
}

void TBackup::Realizar(const QString &ArquivoLocal, const QString &ArquivoNuvem)
{
    TLibSSH2 &Cliente = SSH();
    fSha512.clear();
    fRetomadoDe = 0;
    const QString Parcial = ParcialCaminho(ArquivoNuvem);
    QByteArray Local;
    const std::unique_ptr<TTransferenciaRelato> Janela =
        fRelato.TransferenciaIniciar(EnvioTitulo(), QFileInfo(ArquivoNuvem).fileName());
    try {
        {
            // The digest comes from the same reads that prove the prefix and feed the copy.
            auto Resumo = std::make_unique<TSha512>();
            fRetomadoDe = RetomadaInicio(ArquivoLocal, Parcial, Resumo);
            TBackupLibSSH2Progress Progresso(*Janela, fRelato);
            TProgressoRegistro Registro(Cliente, &Progresso);
            // SCP is the faster one where it can serve (scripts/bench-rede); only SFTP writes at
            // an offset.
            if (fRetomadoDe == 0) {
                Cliente.SCPSend(ArquivoLocal, Parcial, &Local, true);
            } else if (fRetomadoDe == QFileInfo(ArquivoLocal).size()) {
                Local = Resumo->Hex(); // all of it is there already
                Janela->Andamento(fRetomadoDe, fRetomadoDe);
            } else {
                Cliente.SFTPSend(ArquivoLocal, Parcial, fRetomadoDe, Resumo.get());
                Local = Resumo->Hex();
            }
        }
        // The server reads the whole file again for its digest: say so while the window waits.
        Janela->Conferindo();
        if (!CopiaConfere(Cliente, Parcial, Local))
            throw EOrvaErro(
                QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente"));
        // A rename within one folder is atomic: the final name holds the old file or the new one,
        // never a part.
        int ExitCode = 0;
        qint64 ByteCount = 0;
        Cliente.Executar((QStringLiteral("mv -f -- ") + TLibSSH2::ShellAspas(Parcial) +
                          QLatin1Char(' ') + TLibSSH2::ShellAspas(ArquivoNuvem))
                             .toUtf8(),
                         ExitCode, ByteCount);
        if (ExitCode != 0)
            throw EOrvaErro(QStringLiteral("O arquivo %1 chegou ao servidor e foi conferido, mas "
                                           "o servidor não permitiu dar a ele o nome final "
                                           "(código %2). Tente de novo.")
                                .arg(ArquivoNuvem)
                                .arg(ExitCode));
    } catch (const EOrvaCancelado &) {
        // What reached the server stays for the next send to go on from.
        throw;
    } catch (const EOrvaErro &Erro) {
        if (Erro.Causa() == TCausa::ConexaoPerdida)
            throw EnvioCortado(Erro, Parcial, ArquivoNuvem);
        throw EnvioFalha(Erro, Parcial, ArquivoNuvem, ParcialRemover(Cliente, Parcial));
    } catch (...) {
        ParcialRemover(Cliente, Parcial);
        throw;
    }
    fSha512 = Local.toLower();
}

// A partial copy counts only as far as the server's digest of its first bytes equals ours of
// the local file's: a name that is no plain file, one longer than the local file, or a prefix
// that differs (another packing, a damaged disk, a size that lied) starts the send from 0.
// Above 0, Resumo holds the digest of those bytes, to go on with.
qint64 TBackup::RetomadaInicio(const QString &ArquivoLocal, const QString &Parcial,
                               std::unique_ptr<TSha512> &Resumo)
{
    TLibSSH2 &Cliente = SSH();
    qint64 Tamanho = -1;
    try {
        // Right after a cut the server's side of the old copy may still be writing what it had
        // read: only a part that stopped growing, or is whole, is one to go on from.
        const qint64 Inteiro = QFileInfo(ArquivoLocal).size();
        for (int Vez = 0; Vez < ParcialConferencias; ++Vez) {
            const qint64 Antes = Tamanho;
            Tamanho = Cliente.SFTPTamanho(Parcial);
            if (Tamanho <= 0 || Tamanho == Antes || Tamanho >= Inteiro)
                break;
            if (Vez + 1 == ParcialConferencias)
                return 0;
            for (QDeadlineTimer Pausa(ParcialPausaMs); !Pausa.hasExpired();) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                TEstado::CancelamentoVerificar();
            }
        }
    } catch (const EOrvaErro &Erro) {
        // A server without SFTP still takes a send from the start by SCP.
        if (Erro.Causa() == TCausa::ConexaoPerdida)
            throw;
    }
    if (Tamanho <= 0 || Tamanho > QFileInfo(ArquivoLocal).size())
        return 0;
    fRelato.Situacao(QStringLiteral("Conferindo a parte do arquivo que já está na nuvem"));
    QFile Arquivo(ArquivoLocal);
    if (!Arquivo.open(QIODevice::ReadOnly))
        return 0; // the send itself says why
    constexpr qint64 Bloco = 1 << 20;
    const std::unique_ptr<char[]> Buffer(new char[Bloco]);
    for (qint64 Lido = 0; Lido < Tamanho;) {
        const qint64 n = Arquivo.read(Buffer.get(), qMin(Bloco, Tamanho - Lido));
        if (n <= 0)
            return 0;
        Resumo->Atualizar(Buffer.get(), n);
        Lido += n;
        TEstado::CancelamentoVerificar();
    }
    int ExitCode = 0;
    qint64 ByteCount = 0;
    const QByteArray Saida =
        Cliente.Executar(TLibSSH2::Sha512PrefixoComando(Parcial, Tamanho), ExitCode, ByteCount);
    if (ExitCode == 0 && Saida.toLower().startsWith(Resumo->ParcialHex().toLower() + ' '))
        return Tamanho;
    return 0;
}

QString TBackup::Download(const QString &OrigemNuvem, const QString &DestinoLocal)
{
    TLibSSH2 &Cliente = SSH();
    const QFileInfo Destino(DestinoLocal);
    // On the final name's disk, so the rename never crosses file systems; in this run's private
    // folder where it can be, so a run that dies leaves nothing in the user's folder.
    const QString Temporario =
        TExecUtils::ArquivoTemporarioNome(TExecUtils::PastaTrabalho(Destino.absolutePath()));
    if (Temporario.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar na pasta %1")
                            .arg(Nativo(Destino.absolutePath())));
    TArquivoProvisorio Provisorio(Temporario);
    try {
        const std::unique_ptr<TTransferenciaRelato> Janela =
            fRelato.TransferenciaIniciar(DownloadTitulo(), QFileInfo(OrigemNuvem).fileName());
        QByteArray Local;
        {
            TBackupLibSSH2Progress Progresso(*Janela, fRelato);
            TProgressoRegistro Registro(Cliente, &Progresso);
            Cliente.SCPGet(OrigemNuvem, Temporario, &Local);
        }
        Janela->Conferindo();
        if (!CopiaConfere(Cliente, OrigemNuvem, Local))
            throw EOrvaErro(QStringLiteral("O arquivo \"%1\" do servidor não foi copiado "
                                           "corretamente: ele mudou durante o download ou chegou "
                                           "danificado. Nada foi gravado; tente de novo.")
                                .arg(OrigemNuvem));
    } catch (const EOrvaErro &Erro) {
        throw NomeTrocado(Erro, Temporario, DestinoLocal);
    }
    const QString Final = NomeLivreDar(Temporario, Destino.absoluteFilePath());
    Provisorio.Manter();
    return Nativo(Final);
}

bool TBackup::Existe(const QString &ArquivoNuvem)
{
    int ExitCode = 0;
    qint64 ByteCount = 0;
    SSH().Executar((QStringLiteral("test -f ") + TLibSSH2::ShellAspas(ArquivoNuvem)).toUtf8(),
                   ExitCode, ByteCount);
    return ExitCode == 0;
}

bool TBackup::Apagar(const QString &ArquivoNuvem) noexcept
{
    return fSSH && ParcialRemover(*fSSH, ArquivoNuvem);
}
