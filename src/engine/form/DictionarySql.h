// How every SQL text stored in the dictionary is run: rules, hooks,
// routines, runners and workflow steps all come through here.
//
// The caller says which prelude the text gets, which records bind its
// :NAME parameters and how the first column of the answer is read. On our
// backends a prelude sends nothing: the session variables (@FORMULARIO,
// @VERSAO, @LOGIN, @EMPRESA_LOCAL) are bound as parameters, and the
// isolation line has no statement to send. "#ENCRYPT#" becomes a bound
// parameter carrying the password salt, never a literal, and a text that
// had it is secret: logs and traces show it masked, as they do every text
// the shared redaction rules call secret. Text marked "--SERVIDOR_REMOTO" runs on the central
// server, asking the user (through a callback) whether to retry while the
// server cannot be reached; every retry after a failed statement starts on
// a new central session.
#pragma once

#include "common/Decimal.h"
#include "common/db/StatementRunner.h"

#include <functional>
#include <optional>

// A record's fields as rules see them; names are upper-cased.
class RecordValues
{
public:
    virtual ~RecordValues() = default;
    virtual bool hasField(const QString &name) const = 0;
    virtual QVariant fieldValue(const QString &name) const = 0;
};

// A fixed set of field values: the simplest record.
class RecordMap final : public RecordValues
{
public:
    RecordMap() = default;
    RecordMap(std::initializer_list<std::pair<QString, QVariant>> values);
    void set(const QString &name, const QVariant &value) { mValues.insert(name.toUpper(), value); }
    bool hasField(const QString &name) const override { return mValues.contains(name.toUpper()); }
    QVariant fieldValue(const QString &name) const override { return mValues.value(name.toUpper()); }

private:
    QHash<QString, QVariant> mValues;
};

// Where a caller that logs its statements writes them. begin() gets the
// text as it runs with its bound values (the log decides what it may keep)
// and returns the row's handle, none when the log takes no row; rowOf() is
// the number quoted to the user, 0 when the row was not really written.
class DictionarySqlLog
{
public:
    virtual ~DictionarySqlLog() = default;
    virtual std::optional<qint64> begin(const QString &text, const SqlParams &params, bool secret,
                                        const QString &step) = 0;
    virtual void end(qint64 handle, const QString &message) = 0;
    virtual qint64 rowOf(qint64 handle) = 0;
};

class DictionarySql
{
public:
    enum class Prelude { Full, IsolationLine, None };
    enum class Binding { Rule, Hook, Record };

    static const QString kRetryQuestion;   // the central server cannot be reached: retry?
    static const QString kTryLater;        // a validation gives up on the central server

    struct Context
    {
        // The window's (or runner's) data connection.
        Connection *connection = nullptr;
        // Connects (when needed) and returns the central server's data
        // connection, or nullptr when it cannot be reached; empty: none.
        std::function<Connection *()> centralConnection;
        // Lets go of the central session a statement failed on, so that the
        // next centralConnection() opens a new one; empty: the same session
        // is tried again.
        std::function<void()> dropCentralConnection;
        // Asked while the central server fails; true = try again.
        std::function<bool(const QString &question)> askRetry;
        SessionVariables variables;
        QString passwordSalt;
        // The statement trace into table DEBUG, asked at every statement so
        // that a window's switch reaches every runner it owns; empty: off.
        std::function<bool()> debugActive;
        // Optional: logged statements (hooks, final saves).
        DictionarySqlLog *log = nullptr;
        // The window's posts wait for its save (SQLite, see RecordOperations):
        // a rule must still read them, so it runs in a short transaction that
        // makes them and is undone at once. Empty or false: runs as it is.
        std::function<bool()> ownRowsWaiting;
    };

    // Where a traced statement comes from.
    struct Trace
    {
        QString table;
        QString field;
        QString section; // "LER_DADOS", "VALIDACAO", "CALC", "ROTINA", "TOTALIZAÇÃO"
    };

    struct Request
    {
        QString text;
        Prelude prelude = Prelude::Full;
        Binding binding = Binding::Rule;
        const RecordValues *master = nullptr;
        const RecordValues *current = nullptr;
        // Bound before the records (a record field of that name replaces it).
        SqlParams preset;
        // Bound after the records (replacing them).
        SqlParams overrides;
        std::optional<Trace> trace;
        // Logged statements only: the step named in the log row.
        QString logStep;
    };

    struct Result
    {
        RowSet rows;
        // The user gave up on the central server; nothing ran.
        bool cancelled = false;
    };

    explicit DictionarySql(Context context);

    const Context &context() const { return mContext; }
    void setSessionVariables(const SessionVariables &variables);

    // Runs a request and returns the last result set; throws the server's
    // error (with " Log SQL:" + row only when a log row was written).
    Result run(const Request &request);
    // As run(), for a caller that reads a large answer once: `read` gets it
    // through a cursor, row by row as it arrives when the text's last
    // statement gives it, never kept (an answer from the central server or
    // from an earlier statement is read whole first). False when the user
    // gave up on the central server: nothing ran.
    bool read(const Request &request, const std::function<void(Cursor &)> &read);

    // --- pure pieces ---------------------------------------------------------

    // A calculation without "SELECT" is a bare expression.
    static QString expressionForm(const QString &calculation);
    // "#ENCRYPT#" (first occurrence only) as the bound salt parameter.
    static QString replaceEncryptMarker(const QString &text, bool *replaced = nullptr);
    static bool runsOnCentralServer(const QString &text);
    // The parameters of `text` filled from the records by `binding`.
    static SqlParams bind(const QString &text, Binding binding, const RecordValues *master,
                          const RecordValues *current, const SqlParams &preset = {}, const SqlParams &overrides = {});

    // --- result conventions --------------------------------------------------

    // MessageResult: NULL or no row accepts (returns nothing); "ALERTA:..."
    // in any case accepts with a warning (returned: at most 255 characters);
    // any other text refuses with UserError carrying the whole text.
    static std::optional<QString> readMessage(const RowSet &rows);
    // ErrorTextResult: a first column with text refuses with that text.
    static void raiseErrorText(const RowSet &rows);
    // NumberResult: the first column as a number, NULL (or no row) as 0.
    static Decimal readNumber(const RowSet &rows);
    // FormResult: the form to open when the first column is EXEC_FORM.
    static std::optional<QString> formToOpen(const RowSet &rows);

    static const QString kSaltParameter;

private:
    // Closes the log row of a statement that failed; the number to quote, 0 for none.
    qint64 closeFailed(std::optional<qint64> handle, const QString &message);
    // With `read`, the answer goes there and nothing is returned.
    RowSet runOn(Connection &connection, const QString &text, const SqlParams &params, bool secret,
                 const Request &request, const std::function<void(Cursor &)> *read = nullptr);
    SqlParams paramsOf(const Request &request, const QString &text, bool secret);
    Result runOnCentralServer(const QString &text, const SqlParams &params, bool secret, const Request &request);
    void writeTrace(const QString &text, const SqlParams &params, bool secret, const Trace &trace);
    StatementRunner &runnerFor(Connection &connection);
    static SqlParams bindNames(const QStringList &names, Binding binding, const RecordValues *master,
                               const RecordValues *current, const SqlParams &preset, const SqlParams &overrides);

    Context mContext;
    std::unique_ptr<StatementRunner> mLocal;
    std::unique_ptr<StatementRunner> mCentral;
    Connection *mCentralConnection = nullptr;
    // Rules run again and again with the same texts: their parameter lists
    // are read once.
    QHash<QString, QStringList> mParameterNames;
};
