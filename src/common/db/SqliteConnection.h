// The SQLite side of Connection: one database file as "main" with the other
// named databases of the installation attached beside it.
#pragma once

#include "common/db/Connection.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection final : public Connection
{
public:
    explicit SqliteConnection(const ConnectionParams &params);
    ~SqliteConnection() override;

    sqlite3 *handle() const { return mDb; }

    // Called by a cursor when it is done with its statement handle.
    void releaseStatement(sqlite3_stmt *statement);
    [[noreturn]] void fail(const QString &verb, const QString &context = {}) const;

protected:
    std::unique_ptr<Cursor> runStatement(const QString &sql, const QVariantList &values, const QString &verb,
                                         qint64 *changedRows) override;
    void runControl(const QString &sql) override;
    bool backendInTransaction() const override;
    QString backendSchemaOf(const QString &database) const override;
    bool backendTableExists(const QString &schema, const QString &table) override;
    qint64 backendProcessId() const override { return mProcessId; }
    void backendBegin() override;
    bool backendRequireAtomicCommit(const QString &schema) override;

private:
    // SQLite undoes a failed statement alone and keeps the transaction.
    void backendRunGuarded(const std::function<void()> &statement) override { statement(); }

    void openFile();
    void attach(const QString &name);
    // Throws unless `schema` reads as a database: ConnectionFailed for any
    // other file, Busy when another program's lock outlasts the busy wait.
    void checkIsDatabase(const QString &schema, const QString &path);
    [[noreturn]] void openFailed(const QString &path) const;
    QString journalMode(const QString &schema);
    void configure();
    void registerFunctions();
    sqlite3_stmt *acquireStatement(const QString &sql, const QString &verb);

    sqlite3 *mDb = nullptr;
    qint64 mProcessId = 0;
    QHash<QString, sqlite3_stmt *> mStatements;
    // The cached handles: whether a cursor is using one, and how its
    // columns are read (worked out once per handle).
    struct Handle
    {
        bool busy = false;
        std::shared_ptr<const CellDecoder> decoder;
    };
    QHash<sqlite3_stmt *, Handle> mHandles;
};
