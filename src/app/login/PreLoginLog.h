// Where an error goes before the session has its execution log: a failed
// login, an unreachable server.
//
// Promises:
// - The message reaches the message log (EXECUCOES_MENSAGENS, key 0, the
//   login typed) of the environment the login was trying, when that
//   environment's server answers; otherwise it is appended as one line to
//   the operating-system user's own file under the install root
//   (log/<account>.log, readable by that user alone).
// - Never throws and never creates a database; a message that can go
//   nowhere is lost.
#pragma once

#include <QString>

class SessionState;

class PreLoginLog
{
public:
    explicit PreLoginLog(const SessionState &session) : mSession(session) {}

    void write(const QString &message) noexcept;

    // The file of `account` under `installRoot`.
    static QString filePath(const QString &installRoot, const QString &account);

private:
    bool writeToEnvironment(const QString &message) const;
    void writeToFile(const QString &message) const;

    const SessionState &mSession;
};
