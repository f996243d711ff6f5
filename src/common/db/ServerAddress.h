// What the "server" text a user types means.
//
// A folder (or "sqlite:FOLDER") is an embedded installation whose named
// databases are files FOLDER/<NAME>.db; "pg://[user@]host[:port]/database" or
// a "postgresql://" URI is a PostgreSQL database whose named databases are
// schemas. Anything else is refused with a message the user can act on.
#pragma once

#include <QString>

enum class Backend { Sqlite, Postgres };

class ServerAddress
{
public:
    // Throws UserError when the text is neither a folder nor a PostgreSQL address.
    static ServerAddress parse(const QString &text);

    Backend backend() const { return mBackend; }
    const QString &text() const { return mText; }

    // SQLite: the folder that holds the database files.
    const QString &folder() const { return mFolder; }

    // PostgreSQL: the server and the database whose schemas are the named databases.
    const QString &host() const { return mHost; }
    int port() const { return mPort; }
    const QString &user() const { return mUser; }
    const QString &password() const { return mPassword; }
    const QString &database() const { return mDatabase; }
    // Extra libpq keywords of a postgresql:// URI (sslmode=... and the like).
    const QString &options() const { return mOptions; }

    // The text without its password, for storing and showing.
    QString displayText() const;

    // The SQLite file of one named database.
    QString databaseFile(const QString &name) const;

    bool operator==(const ServerAddress &other) const { return mText == other.mText; }

private:
    Backend mBackend = Backend::Sqlite;
    QString mText;
    QString mFolder;
    QString mHost;
    int mPort = 5432;
    QString mUser;
    QString mPassword;
    QString mDatabase;
    QString mOptions;
};
