// The PostgreSQL side of Connection: one database of the server, whose
// schemas are the installation's named databases.
#pragma once

#include "common/db/Connection.h"

#include <QHash>
#include <QStringEncoder>

#include <vector>

struct pg_conn;
struct pg_result;

class PostgresConnection final : public Connection
{
public:
    explicit PostgresConnection(const ConnectionParams &params);
    ~PostgresConnection() override;


protected:
    std::unique_ptr<Cursor> runStatement(const QString &sql, const QVariantList &values, const QString &verb,
                                         qint64 *changedRows) override;
    void runControl(const QString &sql) override;
    bool backendInTransaction() const override;
    QString backendSchemaOf(const QString &database) const override { return database.toUpper(); }
    bool backendTableExists(const QString &schema, const QString &table) override;
    QStringList backendUniqueIndexColumns(const QString &schema, const QString &table) override;
    qint64 backendProcessId() const override;
    void backendBegin() override;
    bool backendRequireAtomicCommit(const QString &) override { return true; }

private:
    void backendRunGuarded(const std::function<void()> &statement) override;
    void backendRunBatch(const QList<PositionalStatement> &statements) override;
    bool backendInsertRows(const QString &table, const QStringList &columns,
                           const QList<QVariantList> &rows) override;
    std::unique_ptr<Cursor> backendRunGuardedStatement(const QString &sql, const QVariantList &values,
                                                       const QString &verb, qint64 *changedRows,
                                                       const QString &savepoint) override;
    bool backendSharesGuards() const override { return true; }
    qint64 backendRunShared(const QString &sql, const NamedValues &values, const QString &verb,
                            QVariantList *returned, int depth) override;
    void backendKeepShared(SharedWrite write) override;
    void backendQueryAhead(const QString &sql, const QVariantList &values, const QString &verb) override;

    // The statement alone, as libpq runs it, whatever run is open.
    std::unique_ptr<Cursor> runPlain(const QString &sql, const QVariantList &values, const QString &verb,
                                     qint64 *changedRows);
    // runPlain()'s result as libpq gives it, failed or not, for values
    // held in a list or by name.
    template <typename Values>
    pg_result *execPlain(const QString &sql, const Values &values, const QString &verb, bool *wasInTransaction);
    // A control statement (or several, separated by ";"), whatever run is open.
    void execControl(const QString &sql, const QString &verb = {});
    struct Pipeline
    {
        pg_result *result = nullptr; // the statement's, when every step went well
        pg_result *error = nullptr;  // the first failure's
        qsizetype controlsDone = 0;  // of those sent before the statement
        bool done = false;
    };
    template <typename Values>
    Pipeline sendTogether(const QList<QByteArray> &before, const QString &sql, const Values &values,
                          const QString &verb, const QList<QByteArray> &after);
    // Closes the run of shared writes; returns the statement that releases
    // its savepoint, for the caller to send with its own.
    QByteArray endRun();
    // The savepoint controls still to be sent, the open run's release among
    // them, for the caller to send ahead of its own statement.
    QList<QByteArray> takePending();
    void undoTo(const QByteArray &savepoint, bool release);
    void remakeRun();
    DatabaseError lostError() const;

    void openSession();
    void connectToServer();
    void configure();
    // A session found broken outside a transaction is opened again, with the
    // same set-up, before the next statement runs.
    void ensureOpen();
    [[noreturn]] void fail(pg_result *result, const QString &verb, bool wasInTransaction);

    // Values in the forms libpq takes them.
    struct BoundValues;
    struct PreparedStatement
    {
        QList<unsigned> types;
        QByteArray name;
    };
    const PreparedStatement *findPrepared(const QString &sql, const BoundValues &bound);
    const PreparedStatement &rememberPrepared(const QString &sql, const BoundValues &bound, const QByteArray &name);
    QByteArray newStatementName();
    // Reads the results of `steps` steps sent in pipeline mode, up to its
    // sync. `succeeded` gets each step's good result and returns whether it
    // keeps it (else it is freed); the first failure is kept for the caller.
    // `beforeWaiting`, when given, is called whenever the next result has
    // not all arrived yet.
    struct PipelineEnd
    {
        pg_result *error = nullptr;
        qsizetype failedStep = -1;
        bool synced = false;
    };
    PipelineEnd readPipeline(qsizetype steps, const std::function<bool(qsizetype step, pg_result *)> &succeeded,
                             const std::function<void()> &beforeWaiting = {});
    // The cursor of a result, or its rows changed; throws when it failed.
    std::unique_ptr<Cursor> finish(pg_result *result, const QString &verb, bool wasInTransaction,
                                   qint64 *changedRows);
    // A shared write's result read as backendRunShared() gives it, without
    // a cursor; throws when it failed.
    qint64 finishShared(pg_result *result, const QString &verb, bool wasInTransaction, QVariantList *returned);

    // The query sent ahead (queryAhead()) while its results are unread. The
    // session is in pipeline mode meanwhile, and nothing else may be sent
    // on it before settleAhead() or takeAhead().
    struct Ahead
    {
        enum Step { Savepoint, Prepare, Run, Release };
        bool pending = false;
        QString sql;
        std::unique_ptr<BoundValues> bound;
        QByteArray name;
        QList<Step> steps;
        bool wasInTransaction = false;
    };
    // The rows of the query sent ahead when it is `sql` with `values` and it
    // went well; else null, with what was sent read and let go.
    pg_result *takeAhead(const QString &sql, const QVariantList &values);
    // Reads and lets go whatever the query sent ahead gave; first thing
    // before anything else is sent on the session. A query the server is
    // still busy with a short while later is cancelled: nobody waits for
    // rows nobody asked for.
    void settleAhead();
    // The rows sent ahead, or null once a failure is undone; `wanted`
    // waits for them however long they take.
    pg_result *readAhead(bool wanted);

    Ahead mAhead;
    pg_conn *mConn = nullptr;
    // Where the values of the statement being run are written as text.
    QStringEncoder mUtf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    std::vector<char> mBindBuffer;
    // The rows of backendInsertRows() as COPY reads them; its room is kept.
    std::vector<char> mCopyBuffer;
    // Text -> its prepared forms, one per set of parameter types.
    QHash<QString, QList<PreparedStatement>> mPrepared;
    int mPreparedCount = 0;
    // The form found last: rows posted one after another run one text.
    QString mLastSql;
    PreparedStatement mLastFound;
    int mNextStatement = 0;
    bool mLostTransaction = false;
    QString mLostMessage;
    // The shared writes since the run's savepoint, as they are made again;
    // nothing else ran on the session since it was taken.
    struct SharedRun
    {
        bool open = false;
        QByteArray savepoint;
        // The run's writes are the first `kept`. The slots after them hold
        // writes of runs already closed, each replaced when a new write
        // takes its place: what they hold is freed a row at a time, as it
        // was allocated, not a run's worth at once.
        QList<SharedWrite> writes;
        qsizetype kept = 0;
        void close()
        {
            open = false;
            kept = 0;
        }
    };
    SharedRun mRun;
    // The transaction's BEGIN, and savepoints taken and released inside it,
    // not sent yet: nothing on the session can tell them apart until its
    // next statement, which takes them to the server in its own round trip,
    // and a commit or a rollback makes them moot. Never beside an open run.
    QList<QByteArray> mDeferred;
    // mDeferred starts with the BEGIN: the server has no transaction yet.
    bool mBeginDeferred = false;
};
