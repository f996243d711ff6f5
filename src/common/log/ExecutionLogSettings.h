// What the execution log reads of the session, handed to it as one value
// whenever the session changes it (see SessionState::configureExecutionLog),
// so that the log depends on nothing above it.
#pragma once

#include "common/db/Connection.h"

#include <optional>

struct ExecutionLogSettings
{
    // The session's data connection: the log opens a session of its own on
    // the same server. None: the log writes nothing.
    std::optional<ConnectionParams> data;
    // The server's number of the data connection's session, logged for a
    // statement that names none.
    qint64 dataSpid = 0;
    // Decides which statements are logged masked (see SqlRedaction).
    QString passwordSalt;
    // USUARIO of the execution and message rows.
    QString login;
};
