/*
 * Registers three window builders with the factory, each under its class name; each lambda gets
 * the open request and the shell, builds the window and returns it as a QObject. TFVerLog and
 * TFLocks are also given an entry in the shell's window list, while TFLog_View is returned without
 * one.
 */
#include "app/ui/diagnostics/DiagnosticWindows.h"

#include "app/diagnostics/LockMonitor.h"
#include "app/ui/diagnostics/TFLocks.h"
#include "app/ui/diagnostics/TFLog_View.h"
#include "app/ui/diagnostics/TFVerLog.h"
#include "common/Errors.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

void registerDiagnosticWindows(WindowFactory &factory)
{
    factory.add(QStringLiteral("TFVerLog"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        auto *window = new TFVerLog(shell);
        shell.addWindowEntry(window, window->windowTitle());
        return window;
    });
    factory.add(QStringLiteral("TFLog_View"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        auto *window = new TFLog_View(shell.session());
        // The request's recordKey wins; recordKeyToEdit counts only when that key is empty and it
        // is above zero, e.g. 42 becomes "42". Rows are read at once only when both form and key
        // are set, otherwise the dialog opens empty.
        window->LogForm = request.currentObjectCode;
        if (!request.recordKey.isEmpty())
            window->LogKey = request.recordKey;
        else if (request.recordKeyToEdit > 0)
            window->LogKey = QString::number(request.recordKeyToEdit);
        if (!window->LogForm.isEmpty() && !window->LogKey.isEmpty())
            window->Button1Click();
        return window;
    });
    // The embedded database has no other sessions and no locks to watch:
    // the entry says so instead of showing an empty monitor.
    factory.add(QStringLiteral("TFLocks"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        SessionState &session = shell.session();
        // A session without a data connection is refused with the same message; the throw comes
        // before the window exists, so the shell gets no entry.
        if (!session.dados || !LockMonitor::isAvailable(*session.dados))
            throw UserError(LockMonitor::unavailableMessage());
        auto *window = new TFLocks(session);
        shell.addWindowEntry(window, window->windowTitle());
        return window;
    });
}
