/*
 * Opens a transaction for a run of reads unless one is already open, and ends only the one it
 * opened.
 */
#include "common/db/ReadScope.h"

#include "common/db/Connection.h"

#include <exception>

ReadScope::ReadScope(Connection &connection) : mConnection(connection)
{
    if (mConnection.inTransaction())
        return;
    // A plain BEGIN is deferred on SQLite and PostgreSQL alike.
    mConnection.execute(QStringLiteral("BEGIN"));
    mOwn = true;
}

ReadScope::~ReadScope()
{
    if (!mOwn || !mConnection.inTransaction())
        return;
    // A failed commit falls back to a rollback, and errors are swallowed because the destructor
    // must not throw.
    try {
        mConnection.commit();
    } catch (const std::exception &) {
        try {
            mConnection.rollback();
        } catch (const std::exception &) {
        }
    }
}
