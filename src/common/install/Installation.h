// Creating and upgrading an installation.
//
// An installation is the settings file in the install root plus, on a
// server (a folder for SQLite, a PostgreSQL database), QMZ_CONFIG with one
// environment, the environment's data and dictionary databases, the log
// databases and the local dictionary, every one at the schema version this
// program knows. install() over an existing installation only adds what is
// missing and upgrades the schema in place; it never drops, truncates or
// overwrites data. Database files and schemas are made only for an
// environment not yet registered; once registered, one that is missing or
// is not a database is refused and left as it is.
//
// Programs installing at once on one install root (the lock file
// talvenor.lock there) or one PostgreSQL database (an advisory lock) take
// turns: the later ones find the work done. The install root, the data
// folder and the files in them are owner-only: they hold the secrets and
// the password digests.
#pragma once

#include "common/install/InstallationSettings.h"
#include "common/db/ServerAddress.h"

struct EnvironmentSpec
{
    QString description = QStringLiteral("TALVENOR");
    QString dataDatabase = QStringLiteral("TALVENOR");
    QString dictionaryDatabase = QStringLiteral("TALVENOR_DIC");
};

class Installation
{
public:
    // ~/.local/share/talvenor
    static QString defaultRoot();
    // The embedded default server of an install root: ROOT/dados.
    static QString embeddedServer(const QString &root);

    struct Result
    {
        bool createdSettings = false;
        bool createdEnvironment = false;
        bool createdAdmin = false;
        QString server;
    };

    // `server` empty means the embedded default. Throws UserError.
    static Result install(const QString &root, const QString &server = {}, const EnvironmentSpec &environment = {});

    // Passwords to try, in order, for the configuration server.
    static QStringList passwordCandidates(const InstallationSettings &settings);
};
