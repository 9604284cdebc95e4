// The backup job's encryption: the archive's password, its seal and the sending of both.
#include "UChaveBackup.h"
#include "UCodigoRecuperacao.h"
#include "UErro.h"
#include "UTrabalhoBackup.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString TTrabalhoBackup::CifraPreparar(QByteArray &Selo)
{
    fAvisos.clear();
    if (!TChaveBackup::Ligada())
        return QString();
    const QList<TChaveBackup::TCertificado> Certificados = TChaveBackup::Certificados();
    QString Codigo;
    try {
        bool Novo = false;
        Codigo = TCodigoRecuperacao::Obter(*TCofre::Sistema(30), Novo);
        if (Novo)
            fCodigoNovo = Codigo;
    } catch (const EOrvaErro &Erro) {
        // An unattended server has no credential store: the maker's keys alone open the backup.
        fAvisos << QStringLiteral("O cofre de senhas do sistema não pôde ser usado, por isso o "
                                  "código de recuperação não abre este backup: só a Orva "
                                  "Sistemas consegue abri-lo. (%1)")
                       .arg(Erro.Mensagem());
    }
    if (Certificados.isEmpty() && Codigo.isEmpty()) {
        fAvisos << QStringLiteral("Sem certificado de recuperação (ChaveRecuperacao) e sem o "
                                  "cofre de senhas, ninguém conseguiria abrir um backup "
                                  "criptografado: este backup foi feito sem criptografia.");
        for (const QString &Aviso : std::as_const(fAvisos))
            fRelato.Situacao(Aviso);
        return QString();
    }
    if (Certificados.isEmpty())
        fAvisos << QStringLiteral("Nenhum certificado de recuperação da Orva Sistemas está "
                                  "configurado (ChaveRecuperacao): só o código de recuperação "
                                  "abre este backup. Sem ele, nem a Orva consegue recuperá-lo.");
    for (const QString &Aviso : std::as_const(fAvisos))
        fRelato.Situacao(Aviso);
    const QString Senha = TChaveBackup::SenhaGerar();
    // Sealed before the long packing: a certificate OpenSSL refuses fails the run at once.
    Selo = TChaveBackup::Selar(Senha, Certificados, Codigo);
    return Senha;
}

void TTrabalhoBackup::ChaveGravar(const QByteArray &Selo)
{
    const QString Nome = TChaveBackup::Nome(ArquivoCompactadoNome(fDumpNome));
    QSaveFile Arquivo(Nome);
    if (!Arquivo.open(QIODevice::WriteOnly) || Arquivo.write(Selo) != Selo.size() ||
        !Arquivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !Arquivo.commit())
        throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                            .arg(QDir::toNativeSeparators(Nome), Arquivo.errorString()));
    fChaveNome = Nome;
}

void TTrabalhoBackup::Enviar(TBackup &Backup)
{
    // Named here: on a retry the archive was made by an earlier run, not by this Backup.
    fNuvemCaminho = TBackup::NuvemCaminho(fArquivoNome);
    fJaNoServidor = 0;
    // The seal goes first: an archive never sits on the server without what opens it.
    if (!fChaveNome.isEmpty())
        Backup.Realizar(fChaveNome, TBackup::NuvemCaminho(fChaveNome));
    try {
        Backup.Realizar(fArquivoNome, fNuvemCaminho);
        fJaNoServidor = Backup.RetomadoDe();
    } catch (const EOrvaErro &) {
        if (!fChaveNome.isEmpty())
            Backup.Apagar(TBackup::NuvemCaminho(fChaveNome));
        throw;
    }
    fSha512 = Backup.Sha512();
}
