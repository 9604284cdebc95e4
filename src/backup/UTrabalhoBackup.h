#pragma once

#include "UBDUtils.h"
#include "UBackup.h"
#include "UEnvioSimultaneo.h"
#include "UPerguntas.h"
#include "URelato.h"
#include "URetencao.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The backup job: dump the database, show the dump, pack it with the extra files, log in to the
// backup server, send the archive and prove the copy. It runs the same for the wizard's run page
// and for a run without anybody at the keyboard; only Perguntas and Relato differ.
class TTrabalhoBackup final
{
public:
    // Steps reported through TRelato::Etapa, in order.
    static constexpr int EtapasQuantidade = 4;

    TTrabalhoBackup(TPerguntas &Perguntas, TRelato &Relato);
    TTrabalhoBackup(const TTrabalhoBackup &) = delete;
    TTrabalhoBackup &operator=(const TTrabalhoBackup &) = delete;

    // Runs the whole job (Conferir first); raises on the first failure, EOrvaCancelado when
    // stopped. Run again
    // after a failure ("Tentar novamente"), it reuses the dump and the archive already made for
    // the same database and extra files, so only what failed is done again.
    void Executar(const TBDUsuario &BD, const TBackupUsuario &Servidor, const QStringList &Extras);

    // The dump made by the run; empty until it exists.
    const QString &DumpNome() const { return fDumpNome; }
    // The archive sent; empty until it was packed.
    const QString &ArquivoNome() const { return fArquivoNome; }
    // Where the copy went on the server, and its proven SHA-512.
    const QString &NuvemCaminho() const { return fNuvemCaminho; }
    const QByteArray &Sha512() const { return fSha512; }
    // The server's cleanup after the proof (the settings' policy); Recusa says why nothing was
    // deleted, a failure of the cleanup too: it never fails a proven backup.
    const TRetencaoPlano &Limpeza() const { return fLimpeza; }
    // The archive's sealed password ("<archive>.chave"); empty when the archive is plain.
    const QString &ChaveNome() const { return fChaveNome; }
    // The recovery code made by this run (the first encrypted backup), or made before and never
    // shown: whoever shows it calls TCodigoRecuperacao::MostradoMarcar. Empty otherwise.
    const QString &CodigoNovo() const { return fCodigoNovo; }
    // What the person must know about this run's encryption (no credential store, no maker's
    // certificate), one sentence each; then every server of the list passed over, a refused key
    // first and loudly.
    QStringList Avisos() const { return fAvisos + fServidorAvisos; }
    // Bytes of the archive that were on the server already when its send began: sent while it
    // was packed, or by a send that was cut.
    qint64 JaNoServidor() const { return fJaNoServidor; }
    // The server of the list that holds the proven copy; empty until then.
    const QString &Servidor() const { return fServidor; }
    // Called as each server of a list of several is passed over, with when its attempt began.
    void ServidorFalhouDefinir(TBackup::TServidorFalhou Falhou)
    {
        fServidorFalhou = std::move(Falhou);
    }

    // The archive for a dump: ".sql" replaced by ".7z".
    static QString ArquivoCompactadoNome(const QString &Dump);

    // The settings a run reads during or after its dump (packing level, link time limit, the
    // pinned server key's form, the MySQL programs' folder): raises EOrvaErro naming the
    // setting, so a typo fails in seconds.
    static void ConfiguracaoConferir();
    // The setting "EnviarDuranteCompactacao" (Sim unless set): the archive goes to the first
    // server while 7-Zip writes it.
    static bool EnvioSimultaneoLigado();
    // ConfiguracaoConferir, both ports, and every extra file there and readable: what Executar
    // checks before it dumps anything.
    static void Conferir(const TBDUsuario &BD, const TBackupUsuario &Servidor,
                         const QStringList &Extras);

private:
    void DumpCriar(const TBDUsuario &BD);
    void AnterioresRemover() const;
    bool DumpAproveitavel(const TBDUsuario &BD) const;
    bool ArquivoAproveitavel(const QStringList &Extras) const;
    static QString BancoChave(const TBDUsuario &BD);
    void ArquivoCriar(TBackup &Backup, const QStringList &Extras, TEnvioSimultaneo *Simultaneo);
    void Limpar(TBackup &Backup);
    // UTrabalhoCifra.cpp: the archive's password and its seal, empty for a plain archive; the
    // recovery code is made here on the first encrypted backup.
    QString CifraPreparar(QByteArray &Selo);
    void ChaveGravar(const QByteArray &Selo);
    void Enviar(TBackup &Backup);
    // UTrabalhoServidores.cpp: logs in, sends and proves on the first server of the list that
    // can hold the copy; raises when none can.
    // With Simultaneo, what it sent while 7-Zip packed is finished first.
    void ServidoresEnviar(TBackup &Backup, const TBackupUsuario &Servidor,
                          TEnvioSimultaneo *Simultaneo);
    void ServidorAvisar(const QList<TServidorFalha> &Falhas);

    TPerguntas &fPerguntas;
    TRelato &fRelato;
    QString fDumpNome;
    QString fDumpChave; // which database (and company) the dump is of
    QString fArquivoNome;
    QStringList fArquivoExtras; // what the archive holds besides the dump
    QString fNuvemCaminho;
    QByteArray fSha512;
    qint64 fJaNoServidor = 0;
    TRetencaoPlano fLimpeza;
    QString fChaveNome;
    QString fCodigoNovo;
    QStringList fAvisos;
    QString fServidor;
    QStringList fServidorAvisos;
    TBackup::TServidorFalhou fServidorFalhou;
};
