#include "common/session/WindowShell.h"

#include "common/session/ObjectGrants.h"
#include "common/session/WindowFactory.h"

QObject *WindowShell::open(const OpenRequest &request)
{
    // Before an open window is shown: a grant removed since it opened
    // refuses it too.
    ObjectGrants::require(session(), request);
    if (!request.windowName.isEmpty() && ShowChildByName(request.windowName))
        return FindChildByName(request.windowName);
    QObject *window = factory().create(request, *this);
    if (window && request.mode != OpenRequest::Mode::Detached)
        addChild(window, request.mode == OpenRequest::Mode::Tab);
    return window;
}
