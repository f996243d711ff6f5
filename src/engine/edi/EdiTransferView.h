// What an EDI transfer shows and asks while it runs: the transfer window
// for a user, the agent's log when nobody watches.
#pragma once

#include <QString>

#include <functional>

class EdiTransferView
{
public:
    virtual ~EdiTransferView() = default;
    // A new transfer: shown, the log cleared, "Cancelar" offered and the
    // cancel flag cleared.
    virtual void begin() = 0;
    virtual void setPhase(const QString &text) = 0;
    virtual void setDetail(const QString &text) = 0;
    virtual void log(const QString &line) = 0;
    // Bars 1 to 3; a negative maximum while the count is not known yet (a
    // query read as its rows arrive).
    virtual void setProgress(int bar, int value, int maximum) = 0;
    virtual bool isCancelled() const = 0;
    // Runs `work` (an FTP operation, a zip, file writing) so that the view
    // stays live and its cancel is seen while it blocks; exceptions of the
    // work come back to the caller.
    virtual void runBlocking(const std::function<void()> &work) = 0;
    // Waits `ms` with the view live; returns early when cancelled.
    virtual void pause(int ms) = 0;
    // Connect and upload attempts before a loop gives up by itself; 0:
    // only a cancel ends it.
    virtual int attemptLimit() const { return 0; }
    // The end: the phase and detail texts, every bar full, "Clique em OK
    // para Finalizar", the button reading "OK"; a user's view waits for it.
    virtual void finish(const QString &phase, const QString &detail) = 0;
};
