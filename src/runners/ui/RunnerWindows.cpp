#include "runners/ui/RunnerWindows.h"

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "runners/ui/TFExecute_Cons.h"

void registerRunnerWindows(WindowFactory &factory)
{
    factory.add(QStringLiteral("TFExecute_Cons"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFExecute_Cons *window = TFExecute_Cons::create(shell.session(), request, &shell);
        // Shown first, so that an unattended run's messages have a window.
        if (request.mode != OpenRequest::Mode::Detached)
            shell.addChild(window, request.mode == OpenRequest::Mode::Tab);
        window->runIfUnattended();
        return window;
    });
}
