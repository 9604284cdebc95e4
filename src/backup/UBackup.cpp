#include "UBackup.h"

#include "UAplicacao.h"
#include "UEstado.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "fProgresso.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>

#include <limits>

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

bool ChaveHostPerguntar(const TChaveHost &Chave)
{
    const QString Texto =
        QStringLiteral("O servidor %1 (porta %2) ainda não é conhecido por este computador.\n\n"
                       "Tipo da chave: %3\nImpressão digital: %4\n\n"
                       "Confirme com o suporte que a impressão digital está correta. "
                       "Deseja confiar neste servidor e continuar?")
            .arg(Chave.Host)
            .arg(Chave.Porta)
            .arg(Chave.Tipo, Chave.ImpressaoDigital);
    return MensagemMostrar(Texto, TAplicacao::Titulo(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---------------------------------------------------------------------------------------------

TBackupLibSSH2Progress::TBackupLibSSH2Progress()
    : TBackupLibSSH2Progress(QStringLiteral("Enviado o backup para a nuvem"))
{
}

TBackupLibSSH2Progress::TBackupLibSSH2Progress(const QString &SituacaoGeral)
{
    frmProgresso = new TfrmProgresso(TPassos::FormPrincipal());
    frmProgresso->setAttribute(Qt::WA_DeleteOnClose, false);
    // The transfer window never advances the wizard: the run page does when the copy ends.
    frmProgresso->btnAvancar->hide();
    SituacaoIniciar(SituacaoGeral);
    frmProgresso->show();
    fInicio.start();
    QCoreApplication::processEvents();
}

TBackupLibSSH2Progress::~TBackupLibSSH2Progress()
{
    delete frmProgresso.data();
}

void TBackupLibSSH2Progress::SituacaoIniciar(const QString &SituacaoGeral)
{
    frmProgresso->PassoGeral(SituacaoGeral);
    frmProgresso->Passo(QString());
}

void TBackupLibSSH2Progress::Progress(qint64 Value, qint64 MaxValue)
{
    TEstado::CancelamentoVerificar();
    if (!frmProgresso)
        return;
    const bool Ultimo = Value >= MaxValue;
    if (!Ultimo && fAtualizacao.isValid() && fAtualizacao.elapsed() < IntervaloMs)
        return;
    fAtualizacao.start();

    // The window counts in int: large files are scaled down, keeping the ratio.
    qint64 Valor = Value, Total = MaxValue;
    while (Total > std::numeric_limits<int>::max()) {
        Valor >>= 1;
        Total >>= 1;
    }
    frmProgresso->SituacaoAtualMostrar(SituacaoTexto(Value, MaxValue, fInicio.elapsed()));
    frmProgresso->NumeroPassos(int(Total));
    frmProgresso->Passo(Valor);
    TEstado::CancelamentoVerificar();
}

QString TBackupLibSSH2Progress::TamanhoTexto(qint64 Bytes)
{
    static const char *const Unidades[] = {"bytes", "KB", "MB", "GB", "TB"};
    const QLocale Local(QLocale::Portuguese, QLocale::Brazil);
    double Valor = double(Bytes);
    int Unidade = 0;
    while (Valor >= 1024.0 && Unidade < 4) {
        Valor /= 1024.0;
        ++Unidade;
    }
    const int Casas = (Unidade > 0 && Valor < 10.0) ? 1 : 0;
    return QStringLiteral("%1 %2").arg(Local.toString(Valor, 'f', Casas),
                                       QLatin1String(Unidades[Unidade]));
}

QString TBackupLibSSH2Progress::SituacaoTexto(qint64 Value, qint64 MaxValue, qint64 Milissegundos)
{
    QString Texto = QStringLiteral("%1 de %2").arg(TamanhoTexto(Value), TamanhoTexto(MaxValue));
    if (Milissegundos <= 0 || Value <= 0)
        return Texto;
    const double Velocidade = double(Value) * 1000.0 / double(Milissegundos);
    Texto += QStringLiteral(" — %1/s").arg(TamanhoTexto(qint64(Velocidade)));
    if (Value < MaxValue) {
        const qint64 Restante = qint64(double(MaxValue - Value) / Velocidade + 0.999);
        const QString Tempo =
            Restante >= 3600
                ? QStringLiteral("%1 h %2 min").arg(Restante / 3600).arg(Restante % 3600 / 60)
            : Restante >= 60 ? QStringLiteral("%1 min %2 s").arg(Restante / 60).arg(Restante % 60)
                             : QStringLiteral("%1 s").arg(Restante);
        Texto += QStringLiteral(" — %1 restantes").arg(Tempo);
    }
    return Texto;
}

TDownloadLibSSH2Progress::TDownloadLibSSH2Progress()
    : TBackupLibSSH2Progress(QStringLiteral("Fazendo o download do arquivo..."))
{
}

// ---------------------------------------------------------------------------------------------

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

TBackup::TBackup() = default;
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
    fSSH.reset();
    fSSH = std::make_unique<TLibSSH2>(Usuario.Host(), Porta, Usuario.Usuario(), Usuario.Senha(),
                                      QString(), ChaveHostPerguntar);
    fSSH->Conectar();
}

QString TBackup::NuvemCaminho(const QString &ArquivoLocal)
{
    QString Nome = ArquivoLocal;
    Nome.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("./backup/") + Nome.section(QLatin1Char('/'), -1);
}

void TBackup::Realizar()
{
    Realizar(fArquivoCompactado, NuvemCaminho(fArquivoCompactado));
}

void TBackup::Realizar(const QString &ArquivoLocal, const QString &ArquivoNuvem)
{
    TLibSSH2 &Cliente = SSH();
    QByteArray Local;
    TBackupLibSSH2Progress Progresso;
    {
        TProgressoRegistro Registro(Cliente, &Progresso);
        // The digest comes from the same read that feeds the copy.
        Cliente.SCPSend(ArquivoLocal, ArquivoNuvem, &Local);
    }
    // The server reads the whole file again for its digest: say so while the window waits.
    if (TfrmProgresso *Janela = Progresso.Janela())
        Janela->SituacaoAtualMostrar(QStringLiteral("Conferindo a cópia no servidor..."));
    int ExitCode = 0;
    qint64 ByteCount = 0;
    const QByteArray Saida =
        Cliente.Executar(TLibSSH2::Sha512Comando(ArquivoNuvem), ExitCode, ByteCount);
    if (Local.isEmpty() || !Saida.toLower().contains(Local.toLower()))
        throw EOrvaErro(
            QStringLiteral("O ArquivoNuvem de backup da nuvem não foi copiado corretamente"));
}

void TBackup::Download(const QString &OrigemNuvem, const QString &DestinoLocal)
{
    TLibSSH2 &Cliente = SSH();
    TDownloadLibSSH2Progress Progresso;
    TProgressoRegistro Registro(Cliente, &Progresso);
    Cliente.SCPGet(OrigemNuvem, DestinoLocal);
}
