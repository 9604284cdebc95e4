#pragma once

#include "fProgresso.h"

// The backup run: dump, show the dump, pack it with the extra files, log in, send, prove.
class TfrmProgressoBackup final : public TfrmProgresso
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProgressoBackup)

public:
    explicit TfrmProgressoBackup(QWidget *Dono = nullptr);
    ~TfrmProgressoBackup() override;

    // The dump made by the run; empty until the dump exists.
    QString DumpNome() const;

    // The archive for a dump: ".sql" replaced by ".7z".
    static QString ArquivoCompactadoNome(const QString &Dump);

protected:
    void Executar() override;

private:
    void FormCreate();
};
