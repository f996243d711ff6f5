// The session: its connections, the chosen environment, the session
// number, the login options and the current user. What one window tells the
// next it opens travels in an OpenRequest, not here.
//
// Owned by the main window and reachable without it, so every subsystem
// runs (and is tested) without a login window. Connections open at login
// and live until the session ends.
#pragma once

#include "common/db/Connection.h"
#include "common/session/CurrentUser.h"
#include "common/install/InstallationSettings.h"
#include "common/session/SessionOptions.h"
#include "common/log/ExecutionLog.h"
#include "common/log/SqlTrace.h"
#include "common/outbox/OutboxDrainer.h"

#include <memory>

class SessionState
{
public:
    // Days since 30 December 1899, with the time of day as the fraction,
    // times 10^10, rounded, in decimal digits.
    static QString makeSessionId(const QDateTime &when);

    // The text a connection names itself with on the server.
    QString dataApplicationName() const { return QStringLiteral("KOLMARI-DB ") + sessionId; }
    QString dictionaryApplicationName() const { return QStringLiteral("KOLMARI-DD ") + sessionId; }

    // The install root (where the system used to say C:\QMZ).
    QString installRoot;
    InstallationSettings settings;

    std::unique_ptr<Connection> dados;
    std::unique_ptr<Connection> dicionario;
    std::unique_ptr<Connection> dadosRemoto;
    std::unique_ptr<Connection> dicionarioRemoto;
    std::unique_ptr<Connection> servidor;
    std::unique_ptr<Connection> dbtrp;

    QString sessionId;
    QString serverName;
    QString dataDatabase;
    QString dictionaryDatabase;
    QString remoteServer;
    QString remoteDataDatabase;
    QString remoteDictionaryDatabase;
    QString dbLogin;
    QString dbPassword;
    qint64 localCompany = 0;
    // Plain ints, clamped at zero where they are computed: a size taken from
    // an off-screen position must not wrap into a huge window.
    int childWidth = 0;
    int childHeight = 0;
    bool automaticLogin = false;
    bool keyTranslationPaused = false;
    // The fiscal-document robot's address, read from PARAMETROS at login.
    QString robotAddress;
    int robotPort = 0;

    SessionOptions options;
    CurrentUser user;

    // Hands the execution log what it reads of the session: the data
    // connection, the salt and the login. Called whenever one of them
    // changes (the login does, once the data connection is open).
    void configureExecutionLog();

    // Declared last: they go first, the log's writer while the connections
    // whose work it logs are still open.
    ExecutionLog executionLog;
    SqlTrace sqlTrace{settings};
    // Sends the outbox's rows after the commits that wrote them: made at
    // login once the data connection is open, ended at logout. Null
    // without a login (tests make their own).
    std::unique_ptr<OutboxDrainer> outbox;
};
