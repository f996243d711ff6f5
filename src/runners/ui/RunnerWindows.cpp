#include "runners/ui/RunnerWindows.h"

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "runners/ui/TFExecute_Cons.h"
#include "runners/ui/TFExecute_Cube.h"
#include "runners/ui/TFExecute_Painel.h"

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
    factory.add(QStringLiteral("TFExecute_Cube"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFExecute_Cube *window = TFExecute_Cube::create(shell.session(), request, &shell);
        if (request.mode != OpenRequest::Mode::Detached)
            shell.addChild(window, request.mode == OpenRequest::Mode::Tab);
        return window;
    });
    // The main window opens the user's own as a tab, the dashboard menu as
    // a child; neither lists it under "Janelas".
    factory.add(QStringLiteral("TFExecute_Painel"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFExecute_Painel *window = TFExecute_Painel::create(shell.session(), request, &shell);
        if (request.mode != OpenRequest::Mode::Detached)
            shell.addChild(window, request.mode == OpenRequest::Mode::Tab);
        return window;
    });
}
