#include "UComandoBackup.h"

#include "UCofre.h"
#include "UComandos.h"
#include "UConfiguracao.h"
#include "UErro.h"
#include "UEstado.h"
#include "UExecucaoBackup.h"
#include "UHistorico.h"
#include "ULoginsSalvos.h"
#include "UPerguntasAutomaticas.h"
#include "USinais.h"
#include "UTexto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

const char BackupUso[] = "Uso: orvasuporte backup [--ini ARQUIVO] [--senhas-stdin]\n";

// One line for the user on standard error, kept in the log too.
void Erro(const QString &Texto)
{
    QString Linha = Texto.trimmed();
    Linha.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream(stderr) << Linha << Qt::endl;
    THistorico::LogEscrever(QStringLiteral("ERRO: ") + Linha);
}

// The job's steps on standard output, one line each; a step's progress at most once a second.
class TRelatoConsole final : public TRelato
{
public:
    void Etapa(const QString &Texto) override
    {
        TEstado::CancelamentoVerificar();
        const QString Linha = QStringLiteral("[%1/%2] %3")
                                  .arg(++fEtapa)
                                  .arg(TTrabalhoBackup::EtapasQuantidade)
                                  .arg(Texto);
        Escrever(Linha);
        THistorico::LogEscrever(Linha);
        fUltima.invalidate();
    }
    void Situacao(const QString &Texto) override
    {
        TEstado::CancelamentoVerificar();
        Andar(Texto);
    }
    void Andamento(qint64, qint64) override { TEstado::CancelamentoVerificar(); }
    std::unique_ptr<TTransferenciaRelato> TransferenciaIniciar(const QString &,
                                                               const QString &) override
    {
        return std::make_unique<TCopia>(*this);
    }

    // At most once a second; the first report of a step waits a second too.
    void Andar(const QString &Texto)
    {
        if (!fUltima.isValid()) {
            fUltima.start();
            return;
        }
        if (fUltima.elapsed() < 1000)
            return;
        fUltima.start();
        Escrever(QStringLiteral("      ") + Texto);
    }
    void Escrever(const QString &Linha) { fSaida << Linha << Qt::endl; }

private:
    class TCopia final : public TTransferenciaRelato
    {
    public:
        explicit TCopia(TRelatoConsole &Relato) : fRelato(Relato) { fTempo.start(); }
        void Andamento(qint64 Feito, qint64 Total) override
        {
            TEstado::CancelamentoVerificar();
            const int Percentual = Total > 0 ? int(Feito * 100 / Total) : 0;
            fRelato.Andar(QStringLiteral("%1% — %2")
                              .arg(Percentual)
                              .arg(TTexto::Transferencia(Feito, Total, fTempo.elapsed())));
        }
        void Conferindo() override
        {
            fRelato.Escrever(QStringLiteral("      Conferindo a cópia no servidor (SHA-512)"));
        }

    private:
        TRelatoConsole &fRelato;
        QElapsedTimer fTempo;
    };

    QTextStream fSaida{stdout};
    int fEtapa = 0;
    QElapsedTimer fUltima;
};

// Two lines: the database's password, then the server's. False when either is missing.
bool SenhasLer(QString &BD, QString &Servidor)
{
    QFile Entrada;
    if (!Entrada.open(stdin, QIODevice::ReadOnly))
        return false;
    QStringList Linhas;
    while (Linhas.size() < 2) {
        QByteArray Linha = Entrada.readLine();
        if (Linha.isEmpty())
            break;
        while (Linha.endsWith('\n') || Linha.endsWith('\r'))
            Linha.chop(1);
        Linhas << QString::fromLocal8Bit(Linha);
    }
    if (Linhas.size() < 2)
        return false;
    BD = Linhas.at(0);
    Servidor = Linhas.at(1);
    return true;
}

// From the credential store; returns 0 or the exit status after saying why not.
int SenhasCofre(const TLoginsSalvos &Logins, QString &BD, QString &Servidor)
{
    const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(30);
    const std::optional<QString> SenhaBD = Cofre->Ler(Logins.BDSenhaChave());
    const std::optional<QString> SenhaServidor = Cofre->Ler(Logins.ServidorSenhaChave());
    if (!SenhaBD || !SenhaServidor) {
        Erro(QStringLiteral("A senha %1 não está guardada no cofre de senhas do sistema: use "
                            "\"Agendar este backup\" na página final do backup no assistente, "
                            "ou --senhas-stdin.")
                 .arg(!SenhaBD ? QStringLiteral("do banco de dados %1 (usuário %2)")
                                     .arg(Logins.BancoDados, Logins.BDUsuario)
                               : QStringLiteral("do servidor de backup %1 (usuário %2)")
                                     .arg(Logins.ServidorBackup, Logins.ServidorBackupUsuario)));
        return TComandos::Uso;
    }
    BD = *SenhaBD;
    Servidor = *SenhaServidor;
    return 0;
}

int Backup(bool SenhasEntrada)
{
    QTextStream Saida(stdout);
    THistorico::LogRodar();
    THistorico::LogEscrever(
        QStringLiteral("Backup sem assistente (configuração %1)")
            .arg(QDir::toNativeSeparators(QFileInfo(TConfiguracao::Arquivo()).absoluteFilePath())));
    const TLoginsSalvos Logins = TLoginsSalvos::Ler();
    const QStringList Faltando = Logins.Faltando();
    if (!Faltando.isEmpty()) {
        Erro(QStringLiteral("Configuração incompleta em %1: falta%2 %3 na seção [OrvaSuporte] "
                            "(\"Agendar este backup\" no assistente as grava).")
                 .arg(QDir::toNativeSeparators(TConfiguracao::Arquivo()),
                      Faltando.size() > 1 ? QStringLiteral("m") : QString(),
                      Faltando.join(QStringLiteral(", "))));
        return TComandos::Uso;
    }
    try {
        TBackup::NivelCompactacao();
    } catch (const EOrvaErro &e) {
        Erro(e.Mensagem());
        return TComandos::Uso;
    }

    QString SenhaBD, SenhaServidor;
    if (SenhasEntrada) {
        if (!SenhasLer(SenhaBD, SenhaServidor)) {
            Erro(QStringLiteral("--senhas-stdin espera duas linhas na entrada padrão: a senha do "
                                "banco de dados e a do servidor de backup."));
            return TComandos::Uso;
        }
    } else if (const int Codigo = SenhasCofre(Logins, SenhaBD, SenhaServidor)) {
        return Codigo;
    }

    TPerguntasAutomaticas Perguntas;
    TRelatoConsole Relato;
    TExecucaoBackup Execucao(Perguntas, Relato);
    Relato.Escrever(
        QStringLiteral("Backup do banco %1 para %2").arg(Logins.BancoDados, Logins.ServidorBackup));
    Execucao.Executar(Logins.BD(SenhaBD), Logins.Servidor(SenhaServidor), Logins.ArquivosExtras);
    const TRegistroBackup &r = Execucao.Registro();
    const QString Final = QStringLiteral("Backup comprovado: %1 (%2) em %3, SHA-512 %4")
                              .arg(Execucao.Trabalho().NuvemCaminho(), TTexto::Tamanho(r.Tamanho),
                                   Logins.ServidorBackup, r.Sha512);
    Relato.Escrever(Final);
    THistorico::LogEscrever(Final);
    if (!Execucao.HistoricoErro().isEmpty())
        Erro(QStringLiteral("Aviso: %1").arg(Execucao.HistoricoErro()));
    return TComandos::Sucesso;
}

} // namespace

int ConfiguracaoEscolher(const QString &Ini)
{
    if (!Ini.isEmpty()) {
        if (!QFileInfo(Ini).isFile()) {
            QTextStream(stderr) << QStringLiteral("O arquivo de configuração %1 não existe\n")
                                       .arg(QDir::toNativeSeparators(Ini));
            return TComandos::Uso;
        }
        TConfiguracao::ArquivoDefinir(QFileInfo(Ini).absoluteFilePath());
    } else if (QFileInfo(TConfiguracao::UsuarioArquivo()).isFile()) {
        TConfiguracao::ArquivoDefinir(TConfiguracao::UsuarioArquivo());
    }
    return 0;
}

int BackupComando(const QStringList &Argumentos)
{
    QString Ini;
    bool SenhasEntrada = false;
    for (int I = 0; I < Argumentos.size(); ++I) {
        const QString &Argumento = Argumentos.at(I);
        if (Argumento == QLatin1String("--ini") && I + 1 < Argumentos.size() && Ini.isEmpty()) {
            Ini = Argumentos.at(++I);
        } else if (Argumento == QLatin1String("--senhas-stdin")) {
            SenhasEntrada = true;
        } else {
            QTextStream(stderr) << QString::fromUtf8(BackupUso);
            return TComandos::Uso;
        }
    }
    if (const int Codigo = ConfiguracaoEscolher(Ini))
        return Codigo;

    const TSinais Sinais;
    try {
        return Backup(SenhasEntrada);
    } catch (const EOrvaCancelado &) {
        Erro(QStringLiteral("O backup foi interrompido: nada foi enviado como comprovado e o que "
                            "estava pela metade foi removido."));
        return TComandos::Interrompido;
    } catch (const EOrvaErro &Falha) {
        Erro(QStringLiteral("O backup falhou: %1").arg(Falha.Mensagem()));
        return TComandos::Falha;
    }
}

int HistoricoComando(const QStringList &Argumentos)
{
    if (!Argumentos.isEmpty()) {
        QTextStream(stderr) << QStringLiteral("Uso: orvasuporte historico\n");
        return TComandos::Uso;
    }
    QTextStream(stdout) << THistorico::Tabela(THistorico::Ler());
    return TComandos::Sucesso;
}
