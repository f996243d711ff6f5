// The pictures of the group bar and of the main window's buttons, drawn by
// the program itself so that they scale and need no image files.
#pragma once

#include <QIcon>
#include <QString>

namespace GroupBarPictures {

// Keys: forms, queries, reports, crm, projects, workflow, cubes, dashboards,
// tables, designer, users, log, locks, window, favourite, exit, minimize,
// reminders, support. An unknown key gives a plain tile.
QIcon icon(const QString &key, int size = 48);

} // namespace GroupBarPictures
