#pragma once

#include <QObject>

// While one lives, SIGINT and SIGTERM (Ctrl+C, a service stopped; on Windows Ctrl+C, Ctrl+Break
// and the console closing) ask the running job to stop: the handler only writes to a pipe, and
// the event loop, which every wait of the jobs serves, calls TEstado::CancelamentoPedir().
class TSinais final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSinais)

public:
    TSinais();
    ~TSinais() override;
};
