// The EDI agent's hands on the form windows: finds the window "FORM_" +
// code through the shell (the registry's case-insensitive name) or opens
// it, and presses insert, generate or receive, and save as a user would,
// through the window's record operations, EDI services and save. A new
// record whose key the table gives at the save is stored before generate
// or receive, which both want a stored record. The
// presses throw (the toolbar's handlers would report instead), so an error
// ends the agent's pass with its message. The transfer window of a driven
// window never waits for a user and gives up after the installation's
// number of attempts.
#pragma once

#include "engine/edi/EdiAgentPass.h"

#include <functional>

class TFExecute;
class WindowShell;

class EdiWindowDriver final : public EdiFormDriver
{
public:
    // `echo` receives the lines a window import reads (the agent's memo).
    EdiWindowDriver(WindowShell &shell, std::function<void(const QString &)> echo);

    bool isOpen(const QString &formulario) override;
    bool hasPendingOperation(const QString &formulario) override;
    void exportOn(const QString &formulario) override;
    void importOn(const QString &formulario, const QString &file) override;

private:
    TFExecute *find(const QString &formulario);
    TFExecute &findOrOpen(const QString &formulario, const QString &importFile);
    void press(TFExecute &window, const std::function<void()> &work);

    WindowShell &mShell;
    std::function<void(const QString &)> mEcho;
};
