// Ties the program's start to the windows and services that fill the
// session: the login window (or the web login) shown modally, the global
// handler's error window and its log, the SQL trace, and the messages of
// the login through the same error window.
#pragma once

#include <QStringList>

class TFMenu;
class TalvenorApplication;

namespace SessionStart {

// The error window shows what the global handler reports, and every
// window action's error goes through that handler.
void connectErrorHandling(TalvenorApplication &app);

// Shows the login as the command line asks and returns its result (1 in,
// 2 cancelled). A session that logs in gets its log and trace connected.
int showLogin(TFMenu &menu, const QStringList &arguments);

} // namespace SessionStart
