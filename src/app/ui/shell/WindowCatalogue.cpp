#include "app/ui/shell/WindowCatalogue.h"

#include "common/session/WindowFactory.h"
#include "designer/ui/DesignerWindows.h"
#include "engine/ui/EngineWindows.h"

void registerProgramWindows(WindowFactory &factory)
{
    // Runners, CRM, projects, workflow inbox, the other designers, log
    // viewers, lock monitor and reminders join here with their subsystems.
    registerEngineWindows(factory);
    registerDesignerWindows(factory);
}
