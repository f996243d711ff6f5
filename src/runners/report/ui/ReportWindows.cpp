/*
 * Registers the factory entry that builds the report window for an open request. The entry docks
 * the window in the shell unless the request is detached, then starts the window's unattended run,
 * if there is one.
 */
#include "runners/report/ui/ReportWindows.h"

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "runners/report/ui/TFExecute_Relat.h"

void registerReportWindows(WindowFactory &factory)
{
    factory.add(QStringLiteral("TFExecute_Relat"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFExecute_Relat *window = TFExecute_Relat::create(shell.session(), request, &shell);
        // Shown first, so that an unattended run's messages have a window.
        if (request.mode != OpenRequest::Mode::Detached)
            shell.addChild(window, request.mode == OpenRequest::Mode::Tab);
        window->runIfUnattended();
        return window;
    });
}
