// The system's own command-line arguments: "WEB" server id, "AUTO" server
// database, "EMPRESA_FIXA" company.
//
// Values are kept as typed; whoever uses them (the login) binds them as
// parameters, never pastes them into SQL or paths.
#pragma once

#include <QStringList>

struct StartArguments
{
    static StartArguments parse(const QStringList &arguments);

    // First argument "WEB": the web login replaces the login window and
    // minimizing is refused.
    bool web = false;
    QString webServer;
    // Third argument in web mode: the read-only ID of the web login.
    QString webId;
    // "AUTO": automatic login inside a remote-desktop session.
    bool automatic = false;
    QString autoServer;
    QString autoDatabase;
    // "EMPRESA_FIXA": the company the login fixes.
    bool fixedCompany = false;
    QString company;

    QStringList all;
};
