#pragma once

#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "fProgresso.h"

#include <memory>

class TExecucaoBackup;
class TTrabalhoBackup;

// The backup run page: shows the backup job (dump, show the dump, pack it with the extra
// files, log in, send, prove) as it runs; the run goes to the history like any other. After a
// failure "Tentar novamente" leads to the page where the cause is mended, and the job, kept
// with the page, reuses the dump and archive already made.
class TfrmProgressoBackup final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoBackup)

public:
    explicit TfrmProgressoBackup(QWidget *Dono = nullptr);
    ~TfrmProgressoBackup() override;

    // The dump made by the run; empty until the dump exists.
    QString DumpNome() const;
    // The job of the last run; none before the first.
    const TTrabalhoBackup *Trabalho() const;

protected:
    void Executar() override;
    TfrmPasso *RepeticaoDestino(TCausa Causa) override;
    QString DumpDurante() const override;

private:
    void FormCreate();

    TPerguntasJanela fPerguntas;
    TRelatoPagina fRelato;
    std::unique_ptr<TExecucaoBackup> fExecucao;
};
