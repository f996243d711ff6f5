// One session with a database server, on SQLite or PostgreSQL.
//
// Promises:
// - Every connection, opened or cloned, gets the same set-up: its named
//   database (SQLite: the file FOLDER/<NAME>.db as "main"; PostgreSQL: the
//   schema NAME first on the search path), the other named databases it
//   reaches as NAME.TABLE (attached files or schemas), foreign keys on, a
//   busy timeout on SQLite, the application name and the session login as
//   client identity, and the compatibility functions. SQLite files are in
//   WAL, except those that must commit atomically together (the dictionary
//   and its log, see requireAtomicCommit).
// - A failed open never creates, truncates or rewrites a file; it throws a
//   DatabaseError of kind ConnectionFailed with a Portuguese message. An
//   existing file, even an empty one, is never made anew: createMissing makes
//   only files that do not exist, whole and owner-only.
// - Every message starts with the system's Portuguese sentence; the driver's
//   text may follow it, and is kept apart in driverMessage().
// - Values are always bound, never pasted; ":NAME" and the session variables
//   are parameters, "::" casts are not.
// - A statement that fails throws DatabaseError classified by the driver's
//   code. On SQLite a write waits for the busy timeout for another writer's
//   lock and then fails with kind Busy; nothing is half-written.
// - begin() takes the write lock of the connection's own database at once on
//   SQLite, so a window's transaction never fails half-way for want of a
//   lock upgrade there. Attached files are locked only when the transaction
//   first writes them: a window's open transaction must not hold the log
//   files that every other session writes.
// - beginAtFirstWrite() opens a transaction that, on SQLite, begins (as
//   begin() does) right before the connection's first statement that
//   writes: until then statements read outside any transaction and hold no
//   lock, so a window that is only being edited never keeps another from
//   saving. inTransaction() is true from the call on; a commit or rollback
//   before any write sends nothing. A Savepoint or guarded statement that
//   makes the first write and is undone gives the lock back, and the
//   transaction waits for its first write again. On PostgreSQL, where a
//   transaction locks only the rows it writes, it is begin().
// - setFirstWriteHooks() lets the owner of such a transaction act as it
//   takes its lock (before the write that took it runs, in that
//   transaction) and as an undone first write gives the lock back.
// - reserveIdentity() hands out the next number of a table's identity on
//   SQLite in a write transaction of its own, committed at once, while the
//   connection holds no lock: the table never hands that number out again,
//   used or not, so a window may write its row later under it.
// - A PostgreSQL session lost with its server (restart, network) is opened
//   again, with the same set-up, on the connection's next use. Lost inside a
//   transaction, the statement fails, the transaction's work is gone, its
//   commit fails and its rollback is quiet; the next transaction starts on a
//   new session.
// - executeGuarded() and selectGuarded() run a statement whose failure costs
//   the open transaction nothing: the statement alone is undone and the
//   transaction goes on (PostgreSQL would otherwise refuse every later
//   statement until a rollback). A Savepoint does the same for several
//   statements taken together. Callers never need to know which backend
//   needs what for this.
//
// A Connection is used from one thread. Not copyable: clone() opens a new
// session with the same parameters.
#pragma once

#include "common/db/Cursor.h"
#include "common/db/ServerAddress.h"
#include "common/db/SqlDialect.h"
#include "common/db/SqlParams.h"
#include "common/db/SqlTextHash.h"

#include <functional>
#include <memory>

struct ConnectionParams
{
    ServerAddress server;
    // The named database this connection works in.
    QString database;
    // Other named databases reachable by qualification (DATABASE.TABLE).
    QStringList attached;
    // Database login and password (PostgreSQL); the address's own user and
    // password, when it has them, win.
    QString user;
    QString password;
    // "KOLMARI-DB " or "KOLMARI-DD " + session number.
    QString applicationName;
    // The session login, shown to the server as the client's identity.
    QString clientLogin;
    // Create missing database files (SQLite) or schemas (PostgreSQL). Used
    // by installation alone, while it builds a new one.
    bool createMissing = false;
    // SQLite: how long a statement waits for another connection's lock.
    int busyTimeoutMs = 5000;
    // A session that only appends log rows. Its commits may be lost when the
    // machine stops (never half-written: SQLite WAL without a sync per
    // commit, PostgreSQL asynchronous commit), and on PostgreSQL it too waits
    // at most busyTimeoutMs for a lock. Every other session commits with
    // the server's full durability (see SqliteConnection::configure()).
    bool logWriter = false;
};

class Connection
{
public:
    // Throws DatabaseError (ConnectionFailed, or Busy when another
    // program's lock outlasts the busy wait) or UserError for bad parameters.
    static std::unique_ptr<Connection> open(const ConnectionParams &params);

    // What the user reads when a lock is not granted in time, on any backend.
    static const QString kBusyMessage;

    virtual ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // A new session with the same set-up.
    std::unique_ptr<Connection> clone() const;

    const ConnectionParams &params() const { return mParams; }
    Backend backend() const { return mParams.server.backend(); }
    const SqlDialect &dialect() const { return SqlDialect::forBackend(backend()); }

    // Runs one statement; returns the number of rows it changed.
    qint64 execute(const QString &sql, const SqlParams &params = {});
    // Runs one statement and returns its rows. The statement has run (and any
    // error has been thrown) when this returns.
    std::unique_ptr<Cursor> query(const QString &sql, const SqlParams &params = {});
    // query() with the values `params` does not hold taken from `defaults`
    // (the session's variables), without merging the two.
    std::unique_ptr<Cursor> query(const QString &sql, const SqlParams &params, const SqlParams &defaults);
    // Says that query(sql, params) is likely to be asked for next, so that a
    // server may produce its rows while the caller is busy with others. A
    // caller sees no difference but time: the query, when asked for, gives
    // the rows it would give then (had anything else run on the connection
    // meanwhile, it runs afresh), and fails, if it fails, there and only
    // there; every other statement, transaction control and savepoint runs
    // as if nothing had been said, after the rows sent ahead are read and
    // let go. Saying it again replaces what was said before. Never throws.
    void queryAhead(const QString &sql, const SqlParams &params = {});
    RowSet select(const QString &sql, const SqlParams &params = {});
    // First column of the first row; NULL when there is no row.
    QVariant selectValue(const QString &sql, const SqlParams &params = {});
    // A generated statement already written with dialect().placeholder(i),
    // its values in that order: for statements with so many values (rows
    // written together) that naming each would cost more than running it.
    std::unique_ptr<Cursor> queryPositional(const QString &sql, const QVariantList &values);
    // Generated writes, each as queryPositional() takes it, run in order as
    // unguarded statements of the open transaction; the first failure is
    // thrown and nothing after it runs. A server receives them together and
    // answers in one round trip. Outside a transaction they run one by one.
    struct PositionalStatement
    {
        QString sql;
        QVariantList values;
    };
    void executePositionalBatch(const QList<PositionalStatement> &statements);
    // Rows of values for `columns` of `table` (a checked, plain name), each
    // row's values in that order, inserted in order as one unguarded write
    // of the open transaction: when any row fails, none is written and the
    // caller rolls back to a savepoint taken before (PostgreSQL refuses
    // every later statement until then). A server takes them as one stream
    // of rows. Outside a transaction they are inserted one by one. A value
    // the column's type cannot read as its text (a decimal with places into
    // a whole-number column) fails here, where a bound insert would convert.
    void insertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

    void begin();
    // See the class head.
    void beginAtFirstWrite();
    // A transaction begun by beginAtFirstWrite() that has not written yet.
    bool awaitsFirstWrite() const { return mAwaitingWrite; }
    // Such a transaction takes its lock now, as its first write would.
    void lockForWrite() { aboutToWrite(); }
    // `taken` runs when a transaction begun by beginAtFirstWrite() takes its
    // lock, before the statement that took it; when it throws, the lock is
    // given back and that statement fails with its error. `givenBack` runs
    // when the first write is undone and the transaction awaits its first
    // write again. Empty functions remove them.
    void setFirstWriteHooks(std::function<void()> taken, std::function<void()> givenBack)
    {
        mFirstWriteTaken = std::move(taken);
        mFirstWriteGivenBack = std::move(givenBack);
    }
    // The next number of `column`, the identity of `table`, reserved in a
    // transaction of its own; NULL when it cannot be (PostgreSQL, a
    // transaction already holding the lock, a column that is not the
    // table's numbered rowid).
    QVariant reserveIdentity(const QString &table, const QString &column);
    // A transaction its owner rolls back whole at its first failed
    // statement: guarded statements in it skip the savepoint that would let
    // the transaction outlive their failure (a round trip each way on a
    // server). Savepoints taken explicitly are still taken. It ends with the
    // transaction.
    void beginWhole();
    void commit();
    void rollback();
    bool inTransaction() const;
    // A statement that may fail without costing the open transaction: when
    // it throws, the transaction holds what it held before and stays usable
    // (unless it is a whole transaction, see beginWhole()). Outside a
    // transaction they are execute() and select().
    qint64 executeGuarded(const QString &sql, const SqlParams &params = {});
    RowSet selectGuarded(const QString &sql, const SqlParams &params = {});
    // Runs `insert`, an INSERT of one row into `table`, guarded as above,
    // and returns `columns` of the row it wrote (the table's generated
    // values); no row when the insert wrote none.
    RowSet insertReturningGuarded(const QString &table, const QString &insert, const SqlParams &params,
                                  const QStringList &columns);
    // The same without the guard, for a caller that undoes all it wrote
    // when one of its statements fails: a failure may leave the
    // transaction unusable until that rollback.
    RowSet insertReturning(const QString &table, const QString &insert, const SqlParams &params,
                           const QStringList &columns);
    // A guarded write, as executeGuarded() (no `returning`) or
    // insertReturningGuarded() (gives the `returning` columns of the row it
    // wrote; empty when it wrote none), that may share its guard with the
    // shared writes run just before it with nothing else between them: on
    // a server, where each guard costs a subtransaction, a run of them takes
    // one savepoint (a new one every few hundred writes). When one fails,
    // the connection rolls back to that savepoint and makes the earlier ones
    // of the run again, each as its `replaySql` with its `params` and what
    // it returned bound under the `returning` names (an insert names the
    // keys the table gave it), so the failure still undoes that write
    // alone. One made again that must touch a row (`mustTouchRow`, when it
    // touched one the first time) and touches none, or fails, means another
    // session changed its rows meanwhile: the whole transaction is then
    // undone and reported so (its commit fails, its rollback is quiet)
    // rather than committed short. `changedRows` gets the rows written.
    QVariantList writeShared(const QString &table, const QString &sql, const SqlParams &params,
                             const QStringList &returning, qint64 *changedRows, const QString &replaySql,
                             bool mustTouchRow);
    // Named savepoints, for callers that roll back to a point they chose
    // themselves; work that must merely survive its own failure uses the
    // guarded statements or a Savepoint.
    void savepoint(const QString &name);
    void releaseSavepoint(const QString &name);
    void rollbackToSavepoint(const QString &name);

    // What a named database's tables are qualified with on this connection:
    // "main" for SQLite's own file, else the name itself.
    QString schemaOf(const QString &database) const;
    bool tableExists(const QString &database, const QString &table);
    // The columns of `table` that some unique index of the database covers
    // (the primary key's included), upper-cased; names are bound.
    QStringList uniqueIndexColumns(const QString &database, const QString &table);

    // Makes a commit that writes `database` together with other databases
    // set up this way all-or-nothing even when the machine stops half-way.
    // PostgreSQL schemas always commit together. SQLite commits attached
    // files together only outside WAL, so the file moves to a rollback
    // journal; that needs it to be open nowhere else, and when it is, the
    // file stays as it was. Returns whether the guarantee holds now.
    bool requireAtomicCommit(const QString &database);

    // The server's number for this session (@@SPID): the backend's process id
    // on PostgreSQL, a number unique within the program on SQLite.
    qint64 serverProcessId() const;

    // Called with every statement before it runs (the SQL trace). Clones
    // inherit it.
    using StatementObserver = std::function<void(const QString &sql, const SqlParams &params)>;
    void setStatementObserver(StatementObserver observer) { mObserver = std::move(observer); }

protected:
    explicit Connection(ConnectionParams params);

    // A shared write as it is made again (see writeShared()).
    struct SharedWrite
    {
        QString sql;
        SqlParams params;
        QStringList returning;
        QVariantList returned;
        bool mustTouchRow = false;
    };
    struct Positional
    {
        QString text;
        QVariantList values;
        QString verb;
    };
    // A statement with named parameters in the backend's form.
    Positional positional(const QString &sql, const SqlParams &params);
    // The guard's savepoint at `depth`: "TALVENOR_SP<depth>".
    static QString guardName(int depth);

    // Backend hooks. `sql` is already in the backend's placeholder form and
    // `values` are in placeholder order. With `changedRows` the statement is
    // run to its end and the cursor returned may be null.
    virtual std::unique_ptr<Cursor> runStatement(const QString &sql, const QVariantList &values,
                                                 const QString &verb, qint64 *changedRows) = 0;
    // The values of a statement whose placeholders stand for `names`, in
    // placeholder order: from `params`, else `defaults`, else NULL. Read
    // where they are, not copied.
    struct NamedValues
    {
        const QStringList &names;
        const SqlParams &params;
        const SqlParams *defaults;

        qsizetype size() const { return names.size(); }
        const QVariant &at(qsizetype i) const;
        QVariantList toList() const;
    };
    // runStatement() for values still held by name; by default they are
    // put in a list for it.
    virtual std::unique_ptr<Cursor> runNamedStatement(const QString &sql, const NamedValues &values,
                                                      const QString &verb, qint64 *changedRows);
    virtual void runControl(const QString &sql) = 0;
    // queryAhead() on this backend; by default nothing is sent ahead.
    virtual void backendQueryAhead(const QString &, const QVariantList &, const QString &) {}
    virtual bool backendInTransaction() const = 0;
    virtual QString backendSchemaOf(const QString &database) const = 0;
    virtual bool backendTableExists(const QString &schema, const QString &table) = 0;
    virtual QStringList backendUniqueIndexColumns(const QString &schema, const QString &table) = 0;
    virtual qint64 backendProcessId() const = 0;
    virtual void backendBegin() = 0;
    // Whether beginAtFirstWrite() waits for the first write here; a backend
    // that says so calls aboutToWrite() before every statement that writes.
    virtual bool backendBeginsAtFirstWrite() const { return false; }
    // Begins the transaction that awaits its first write, now.
    void aboutToWrite();
    // reserveIdentity() on this backend, outside any transaction.
    virtual QVariant backendReserveIdentity(const QString &, const QString &) { return {}; }
    virtual bool backendRequireAtomicCommit(const QString &schema) = 0;
    // Runs the statements of executePositionalBatch(), in a transaction and
    // in order; by default one runStatement() each.
    virtual void backendRunBatch(const QList<PositionalStatement> &statements);
    // insertRows() on this backend, in a transaction; false, having sent
    // nothing, leaves the rows to the inserts of backendRunBatch().
    virtual bool backendInsertRows(const QString &, const QStringList &, const QList<QVariantList> &)
    {
        return false;
    }
    // insertReturning() on this backend; by default the insert with the
    // dialect's RETURNING clause.
    virtual RowSet backendInsertReturning(const QString &table, const QString &insert, const SqlParams &params,
                                          const QStringList &columns);

private:
    // Runs `statement` inside the open transaction so that its failure
    // undoes it alone and leaves the transaction usable.
    virtual void backendRunGuarded(const std::function<void()> &statement) = 0;
    // One statement run as runStatement() runs it, guarded as above; the
    // guard, when the backend needs one, is the savepoint `savepoint`. By
    // default backendRunGuarded() around runStatement(); a backend that can
    // send the savepoint, the statement and its release together does so.
    virtual std::unique_ptr<Cursor> backendRunGuardedStatement(const QString &sql, const QVariantList &values,
                                                               const QString &verb, qint64 *changedRows,
                                                               const QString &savepoint);

    // Whether writeShared() runs share their guard here; when not, they are
    // the plain guarded writes.
    virtual bool backendSharesGuards() const { return false; }
    // Runs one shared write (see writeShared()) inside the open transaction,
    // guarded by the run's savepoint, a new one at depth `depth` when a run
    // starts; then backendKeepShared() is given how to make it again.
    // With `returned` the write returns columns: it gets the first row's,
    // and the result is the number of rows returned, at most 1. Otherwise
    // the result is the number of rows written.
    virtual qint64 backendRunShared(const QString &sql, const NamedValues &values, const QString &verb,
                                    QVariantList *returned, int depth);
    virtual void backendKeepShared(SharedWrite write);

    friend class Savepoint;
    void runGuarded(const std::function<void()> &statement);

    struct Prepared
    {
        QString text;
        QStringList names;
        QString verb;
    };
    const Prepared &prepare(const QString &sql);
    QVariantList valuesOf(const Prepared &prepared, const SqlParams &params) const;
    enum class Guard { None, Statement };
    std::unique_ptr<Cursor> run(const QString &sql, const SqlParams &params, qint64 *changedRows,
                                Guard guard = Guard::None, const SqlParams *defaults = nullptr);

    ConnectionParams mParams;
    // Keyed reads, a report's sub-reports and posted rows run the same
    // texts over and over.
    SqlTextCache<Prepared> mPrepared{2000};
    StatementObserver mObserver;
    // Savepoints open through Savepoint, for their names.
    int mSavepointDepth = 0;
    // The open transaction was begun by beginWhole().
    bool mWhole = false;
    // beginAtFirstWrite() was called and nothing has written since.
    bool mAwaitingWrite = false;
    // Gives up a transaction that began at a first write undone since, and
    // awaits the first write again.
    void awaitFirstWriteAgain();
    std::function<void()> mFirstWriteTaken;
    std::function<void()> mFirstWriteGivenBack;
    // The last shared write's text with its RETURNING clause, made again
    // only when the write or its columns change.
    QString mSharedSql;
    QStringList mSharedReturning;
    QString mSharedText;
    Prepared mSharedPrepared;
};

// Rolls back on scope exit unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Connection &connection) : mConnection(connection) { mConnection.begin(); }
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &mConnection;
    bool mDone = false;
};

// Work that takes effect whole or not at all and whose failure costs the
// caller's open transaction nothing: a savepoint inside a transaction, a
// transaction of its own outside one. Undone on scope exit unless commit()
// was called; Savepoints nest. An undo that itself fails is swallowed: the
// failure that caused it is the one the caller reports.
// In a transaction that awaits its first write the scope takes nothing
// until its work writes (reads take no lock), unless `lockNow` asks for the
// write lock at once (reads that must still hold when the write comes);
// undone, it gives that lock back. Committed, its writes stay in the
// transaction, which then holds them until its own end.
class Savepoint
{
public:
    explicit Savepoint(Connection &connection, bool lockNow = false);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void commit();

private:
    Connection &mConnection;
    QString mName; // empty: the scope is a transaction of its own
    bool mDone = false;
    // Begun while the transaction awaited its first write: every write in
    // the transaction is this scope's.
    bool mBeforeFirstWrite = false;
};
