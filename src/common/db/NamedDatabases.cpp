/*
 * Builds the connection parameters for an installation's named databases. A data connection and a
 * dictionary connection differ only in which database is opened and which one is attached beside
 * it.
 */
#include "common/db/NamedDatabases.h"

namespace NamedDatabases {

namespace {

ConnectionParams sessionConnection(const ServerAddress &server, const QString &own, const QString &sibling)
{
    ConnectionParams p;
    p.server = server;
    p.database = own.toUpper();
    // The sibling is attached only when it is non-empty and differs case-insensitively; for own
    // "loja" and sibling "LOJA", only the three fixed databases are attached.
    if (sibling.compare(own, Qt::CaseInsensitive) != 0 && !sibling.isEmpty())
        p.attached << sibling.toUpper();
    p.attached << kLogData << kLogDictionary << kLocalDictionary;
    return p;
}

} // namespace

ConnectionParams dataConnection(const ServerAddress &server, const QString &data, const QString &dictionary)
{
    return sessionConnection(server, data, dictionary);
}

ConnectionParams dictionaryConnection(const ServerAddress &server, const QString &data, const QString &dictionary)
{
    return sessionConnection(server, dictionary, data);
}

ConnectionParams configConnection(const ServerAddress &server)
{
    ConnectionParams p;
    p.server = server;
    p.database = kConfig;
    return p;
}

} // namespace NamedDatabases
