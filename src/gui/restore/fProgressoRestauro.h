#pragma once

#include "UPerguntasJanela.h"
#include "URelatoPagina.h"
#include "fProgresso.h"

#include <memory>

class QPlainTextEdit;
class TRestauro;

// The restore run page: fetch, prove, unpack, create, feed and check, as the job reports them;
// at the end, what was restored and each table's rows. After a failure "Tentar novamente" leads
// to the page where its cause is mended.
class TfrmProgressoRestauro final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoRestauro)

public:
    explicit TfrmProgressoRestauro(QWidget *Dono = nullptr);
    ~TfrmProgressoRestauro() override;

    QPlainTextEdit *memRelatorio() const { return fRelatorio; }

protected:
    void Executar() override;
    TfrmPasso *RepeticaoDestino(TCausa Causa) override;

private:
    static constexpr int BarraTopoRelatorio = 176; // just below the banner
    static constexpr int Espaco = 8;

    void RelatorioMostrar(bool Mostrar);

    TPerguntasJanela fPerguntas;
    TRelatoPagina fRelato;
    std::unique_ptr<TRestauro> fRestauro;
    QPlainTextEdit *fRelatorio = nullptr;
    int fBarraTopo = 0;
};
