// The SQLite side of Connection: one database file as "main" with the other
// named databases of the installation attached beside it.
#pragma once

#include "common/db/Connection.h"

#include <QHash>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <array>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection final : public Connection
{
public:
    explicit SqliteConnection(const ConnectionParams &params);
    ~SqliteConnection() override;

    sqlite3 *handle() const { return mDb; }

    // What one run of a statement has bound in place, which SQLite reads
    // until the statement is reset: texts and date-times written one after
    // another, and the values shared rather than copied (blobs). Reused from
    // run to run, so that binding allocates nothing once warm.
    struct BoundBytes
    {
        std::vector<char> text;
        std::vector<QByteArray> kept;
    };

    // A prepared handle kept for its text: whether a cursor is using it,
    // and how its columns are read (worked out once per handle). Kept for
    // the connection's life, so cursors and the recent texts point at it.
    struct Handle
    {
        sqlite3_stmt *statement = nullptr;
        bool busy = false;
        std::shared_ptr<const CellDecoder> decoder;
    };

    // Called by a cursor when it is done with its statement handle and the
    // values bound to it; `handle` is the kept one it came from, or null for
    // a handle of its own, which is finalized.
    void releaseStatement(sqlite3_stmt *statement, Handle *handle);
    void releaseStatement(sqlite3_stmt *statement, Handle *handle, BoundBytes &&bound);
    [[noreturn]] void fail(const QString &verb, const QString &context = {}) const;

protected:
    std::unique_ptr<Cursor> runStatement(const QString &sql, const QVariantList &values, const QString &verb,
                                         qint64 *changedRows) override;
    std::unique_ptr<Cursor> runNamedStatement(const QString &sql, const NamedValues &values, const QString &verb,
                                              qint64 *changedRows) override;
    void runControl(const QString &sql) override;
    bool backendInTransaction() const override;
    QString backendSchemaOf(const QString &database) const override;
    bool backendTableExists(const QString &schema, const QString &table) override;
    QStringList backendUniqueIndexColumns(const QString &schema, const QString &table) override;
    qint64 backendProcessId() const override { return mProcessId; }
    void backendBegin() override;
    // One writer at a time holds the whole file: a window waits to lock it
    // until it writes.
    bool backendBeginsAtFirstWrite() const override { return true; }
    bool backendRequireAtomicCommit(const QString &schema) override;
    QVariant backendReserveIdentity(const QString &table, const QString &column) override;
    RowSet backendInsertReturning(const QString &table, const QString &insert, const SqlParams &params,
                                  const QStringList &columns) override;
    bool backendInsertRows(const QString &table, const QStringList &columns,
                           const QList<QVariantList> &rows) override;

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
    // A handle for `sql` to run now, the kept one when it is free; `*kept`
    // is set to it, or to null for a handle the caller must release alone.
    sqlite3_stmt *acquireStatement(const QString &sql, const QString &verb, Handle **kept);
    // Both forms of runStatement(), given the values where they are.
    using ValueList = QVarLengthArray<const QVariant *, 16>;
    std::unique_ptr<Cursor> runBound(const QString &sql, const ValueList &values, const QString &verb,
                                     qint64 *changedRows);
    void bindValues(sqlite3_stmt *statement, const ValueList &values, BoundBytes &bound);
    BoundBytes spareBound();
    // The names of a row holding the rowid alone when `columns` of `table`
    // are its rowid under another name, for the insert just run; null when
    // they must be read back.
    const QStringList *rowidNames(const QString &table, const QStringList &columns);
    bool isRowidAlias(const QString &table, const QString &column);

    sqlite3 *mDb = nullptr;
    qint64 mProcessId = 0;
    SqlTextMap<std::unique_ptr<Handle>> mStatements;
    // Given back by finished cursors; more than one while cursors are open.
    std::vector<BoundBytes> mSpareBound;
    // What execute() binds, reused at once.
    BoundBytes mWriteBound;
    struct RecentText
    {
        QString text;
        Handle *handle = nullptr;
    };
    std::array<RecentText, 4> mRecentTexts;
    size_t mNextRecent = 0;
    QStringEncoder mUtf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    // The cached handle execute() ran last.
    sqlite3_stmt *mLastWritten = nullptr;
    // Per cached insert handle, whether what its callers read back is the
    // rowid, decided again when SQLite prepares the handle anew (the table
    // was made again under its name).
    struct RowidReturn
    {
        int prepared = -1;
        QStringList columns;
        QStringList names;
        bool rowid = false;
    };
    QHash<sqlite3_stmt *, RowidReturn> mRowidReturns;
};
