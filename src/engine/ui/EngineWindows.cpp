#include "engine/ui/EngineWindows.h"

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/ui/TFExecute.h"

void registerEngineWindows(WindowFactory &factory)
{
    factory.add(QStringLiteral("TFExecute"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFExecute *window = TFExecute::create(shell.session(), request);
        shell.addWindowEntry(window, window->windowTitle());
        return window;
    });
}
