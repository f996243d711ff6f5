// The life of one runner window (query, report or cube) without its
// widgets: its execution row, its definition and parameter rows, its SQL and
// how that SQL is logged and run.
//
// Promises:
// - open() returns a complete session or throws UserError, and a failure
//   leaves no open execution row behind. A log that cannot take the
//   execution row never stops the window (its key is then "0").
// - run() logs the statement (the runner's kind, "Execução da SQL", the
//   code) and raises a failure as the server's message + " Log SQL:" + the
//   log row. SQL marked "--SERVIDOR_REMOTO" runs on the central data
//   connection for the runners that allow it; while it cannot be reached
//   the user is asked whether to retry, and giving up returns a cancelled
//   result without running anything.
// - close() stamps the end of the execution row, once; the destructor does
//   it for a session never closed.
#pragma once

#include "common/db/Cursor.h"
#include "common/Errors.h"
#include "common/db/SqlParams.h"
#include "common/dictionary/AnalysisDef.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "runners/RunnerPolicy.h"

#include <functional>
#include <memory>

class Connection;
class SessionState;
class StatementRunner;

class RunnerSession
{
public:
    static const QString &retryQuestion();
    static const QString &eanNotFound();

    // Reads the definition row and parameter rows of `code` and opens the
    // execution row. Throws UserError when the object is not in the
    // dictionary.
    static std::unique_ptr<RunnerSession> open(SessionState &session, const RunnerPolicy &policy, const QString &code);
    // open() together with the object's definition as `read` gives it, for
    // the windows that are built over both.
    template <class Def>
    static std::pair<std::unique_ptr<RunnerSession>, Def>
    openWith(SessionState &session, RunnerKind kind, const QString &code,
             std::optional<Def> (AnalysisDictionary::*read)(const QString &))
    {
        std::unique_ptr<RunnerSession> s = open(session, RunnerPolicy::of(kind), code);
        AnalysisDictionary dictionary(s->dictionary());
        std::optional<Def> def = (dictionary.*read)(s->code());
        if (!def)
            throw notFound(s->code());
        return {std::move(s), std::move(*def)};
    }
    // The refusal of an object that the dictionary does not hold.
    static UserError notFound(const QString &code);
    ~RunnerSession();
    RunnerSession(const RunnerSession &) = delete;
    RunnerSession &operator=(const RunnerSession &) = delete;

    const RunnerPolicy &policy() const { return mPolicy; }
    SessionState &session() const { return mSession; }
    Connection &dictionary() const;
    const QString &code() const { return mCode; }
    const QString &title() const { return mTitle; }
    QString windowName() const { return mPolicy.windowName(mCode); }
    const QString &executionKey() const { return mExecutionKey; }
    // The definition's SQL as stored.
    const QString &storedSql() const { return mStoredSql; }
    const QList<AnalysisParam> &parameters() const { return mParams; }
    QString fixedCompany() const;

    // The stored SQL with its included routines expanded from the
    // dictionary.
    QString assembleSql(const QString &stored) const;

    struct Result
    {
        RowSet rows;
        bool cancelled = false;
    };
    // Asked while the central server cannot be reached; true = try again.
    using AskRetry = std::function<bool(const QString &question)>;
    // Connects (when needed) and returns the central data connection, or
    // nullptr; by default the session's own, when it has one.
    void setCentralConnection(std::function<Connection *()> connect) { mCentral = std::move(connect); }
    Result run(const QString &sql, const SqlParams &params, const AskRetry &askRetry);
    // As run(), the cursor of each statement that returns columns handed
    // to `read` (the last one is the result) rather than read whole; false
    // when the user gave up waiting for the central server. `last` says
    // that no statement follows in the text: `read` may then take the
    // cursor and read the rest of its rows after the run is logged (it
    // must not outlive the session's connections). The log row closes
    // when the statements have run and `read` returns.
    using ReadCursor = std::function<void(std::unique_ptr<Cursor> &cursor, bool last)>;
    bool runReading(const QString &sql, const SqlParams &params, const AskRetry &askRetry, const ReadCursor &read);

    // One logged run on the data connection, as run() logs it, whose
    // statements `work` runs its own way through the runner it is given
    // (the cube's aggregation); the logged text is `loggedSql`.
    void runLogged(const QString &loggedSql, const SqlParams &params, const std::function<void(StatementRunner &)> &work);

    // Refuses, naming the parameter, a lookup whose table is not in the
    // dictionary's TABELAS: the record finder would have nothing to show.
    void checkLookupTable(const QString &table, const QString &parametro) const;

    // "Localizar EAN": the product of `ean` in PRODUTOS_EAN; throws
    // eanNotFound() when there is none.
    QString findEanProduct(const QString &ean) const;

    void close();

private:
    // The connection `sql` runs on; nullptr when the user gave up waiting
    // for the central server.
    Connection *connectionFor(const QString &sql, const AskRetry &askRetry);
    // One logged run on `connection`, as run() logs it.
    void logged(Connection &connection, const QString &loggedSql, const SqlParams &params,
                const std::function<void(StatementRunner &)> &work);

    RunnerSession(SessionState &session, const RunnerPolicy &policy, QString code);
    void build();

    SessionState &mSession;
    const RunnerPolicy &mPolicy;
    QString mCode;
    QString mTitle;
    QString mStoredSql;
    QList<AnalysisParam> mParams;
    QString mExecutionKey;
    std::function<Connection *()> mCentral;
    bool mClosed = false;
};
