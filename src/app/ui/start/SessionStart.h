// Ties the program's start to the windows and services that fill the
// session: the login window (or the web login) shown modally, the global
// handler's error window and its log, the SQL trace, and the messages of
// the login through the same error window.
#pragma once

#include <QStringList>

#include <functional>

class TFMenu;
class TalvenorApplication;

namespace SessionStart {

// The error window shows what the global handler reports, and every
// window action's error goes through that handler.
void connectErrorHandling(TalvenorApplication &app);

// Shows the login as the command line asks and returns its result (1 in,
// 2 cancelled). A session that logs in gets its log and trace connected.
// `beforeActivation`, when given, is work the login's activation needs
// first: the login window is drawn before it runs, and a false answer ends
// the login with no result.
int showLogin(TFMenu &menu, const QStringList &arguments, std::function<bool()> beforeActivation = {});

// The global handler's logs for the life of one session: until the login
// succeeds, the PreLoginLog of the menu's session; after it, the session's
// execution log (set by showLogin). Made after the main window and gone
// before it, so that the handler never writes through a session that has
// ended.
class SessionLogs
{
public:
    explicit SessionLogs(TFMenu &menu);
    ~SessionLogs();
    SessionLogs(const SessionLogs &) = delete;
    SessionLogs &operator=(const SessionLogs &) = delete;
};

} // namespace SessionStart
