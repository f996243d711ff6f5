// The lock monitor's work on the server, without widgets: which session of
// the environment's data database waits for which, the history of what it
// saw, ending a blocking session and creating an index.
//
// Promises:
// - It works on a connection of its own (connect()), never the session's,
//   so that its reads and its kills are not part of any window's work.
// - Only sessions of the connection's own database are listed; a session
//   blocked by several others gives one pair per blocker.
// - The history keeps one LOG_LOCKS row per blocked session and statement,
//   keyed by the statement's start (DATA_HORA) and the blocked session
//   (SPID_A): seeing the same blocking again only updates TEMPO, the
//   minutes waited so far, and its tables are written to LOG_LOCKS_OBJETOS
//   once. The history is written in one transaction and never deleted from.
// - createIndex() joins into the statement only plain identifiers (see
//   SqlName); anything else is refused before the statement runs, and a
//   blank answer creates nothing.
// - On a backend without server sessions (SQLite) isAvailable() is false and
//   nothing else may be asked.
#pragma once

#include "common/db/Cursor.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class Connection;
class SessionState;
class SqlDialect;

struct LockPair
{
    qint64 blockedId = 0;
    QString blockedQuery;
    QString blockedStation;
    qint64 blockingId = 0;
    QString blockingQuery;
    QString blockingStation;
    // When the blocked statement started: the history's key.
    QDateTime since;
    qint64 waitedMs = 0;

    // Minutes, as the history keeps them.
    double minutes() const { return double(waitedMs) / 1000.0 / 60.0; }
};

class LockMonitor
{
public:
    static bool isAvailable(const Connection &connection);
    static QString unavailableMessage();

    // The monitor's connection to the session's server and data database,
    // with the installation's SQL login and each of its LockMonitorPasswords
    // in order, then none (a server that trusts the local account). Null
    // when none of them opens.
    static std::unique_ptr<Connection> connect(const SessionState &session);

    explicit LockMonitor(Connection &connection) : mConnection(connection) {}

    Connection &connection() const { return mConnection; }

    QList<LockPair> currentPairs();
    void recordHistory(const QList<LockPair> &pairs);
    // The current pairs, recorded in the history ("Atualizar").
    QList<LockPair> refresh();

    // LOG_LOCKS in DATA_HORA order, and the tables of one of its rows.
    RowSet history();
    RowSet historyTables(const QDateTime &since, qint64 blockedId);

    static QString killQuestion(qint64 blockingId);
    // Ends the blocking session; throws UserError when the server refuses.
    void killBlocker(qint64 blockingId);

    // The CREATE INDEX for IX_<table>_99 on `table` over the comma-separated
    // `fields`, or an empty text when either answer is blank. Throws
    // UserError when a name is not a plain identifier.
    static QString indexStatement(const SqlDialect &dialect, const QString &schema, const QString &table,
                                  const QString &fields);
    // Runs indexStatement() on the monitor's connection, in its own
    // database; false when there was nothing to create.
    bool createIndex(const QString &table, const QString &fields);

private:
    Connection &mConnection;
};
