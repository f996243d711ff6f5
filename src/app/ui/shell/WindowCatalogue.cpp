#include "app/ui/shell/WindowCatalogue.h"

#include "common/session/WindowFactory.h"

void registerProgramWindows(WindowFactory &factory)
{
    // The form window, runners, menu trees, CRM, projects, workflow inbox,
    // designers, log viewers, lock monitor, reminders and the password
    // change join here with their subsystems.
    (void)factory;
}
