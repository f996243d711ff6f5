// The outbox kinds of the form window's save, registered with the session's
// drainer at login: fiscal files ("ARQUIVO_XML"), the fiscal robot's
// commands ("ROBO_NFE", through the session's NfeRobotCall) and central
// copies ("SERVIDOR_CENTRAL"). Also removes the temporary fiscal files of
// saves that never committed.
#pragma once

#include <QString>

class SessionState;

namespace SaveSenders {

// `s.outbox` must exist and not be started yet; `login` names the user's
// folder, where the robot's answers of this session go.
void registerWith(SessionState &s, const QString &login);

} // namespace SaveSenders
