#pragma once

#include "fProgresso.h"

// The backup run page: shows the backup job (dump, show the dump, pack it with the extra
// files, log in, send, prove) as it runs; the run goes to the history like any other.
class TfrmProgressoBackup final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoBackup)

public:
    explicit TfrmProgressoBackup(QWidget *Dono = nullptr);
    ~TfrmProgressoBackup() override;

    // The dump made by the run; empty until the dump exists.
    QString DumpNome() const;

protected:
    void Executar() override;

private:
    void FormCreate();
};
