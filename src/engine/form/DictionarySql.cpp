/*
 * Runs dictionary SQL texts. run() and read() first turn the encrypt marker into the salt
 * parameter and bind the text's :NAME parameters from the request's records. The text then goes
 * either to the window's connection or, when it carries the central marker, to the central server
 * inside a retry loop. Each connection gets its own StatementRunner, made on first use and handed
 * the session variables. runOn() wraps every statement in an optional log row and adds that row's
 * number to any error. The static helpers read an answer's first column by the dictionary's result
 * conventions.
 */
#include "engine/form/DictionarySql.h"

#include "common/db/SqlText.h"
#include "common/log/ExecutionLog.h"
#include "common/log/SqlRedaction.h"

const QString DictionarySql::kRetryQuestion =
    QStringLiteral("Não Foi Possível Acessar o Servidor Central, Tentar Novamente ?");
const QString DictionarySql::kTryLater = QStringLiteral("Tente Mais Tarde quando a Internet Estiver Funcionando...");
const QString DictionarySql::kSaltParameter = QStringLiteral("__SALT");

namespace {

const QString kEncryptMarker = QStringLiteral("#ENCRYPT#");
const QString kCentralMarker = QStringLiteral("--SERVIDOR_REMOTO");

// An answer already read whole, handed to a reader as a cursor.
class DictionaryRowsCursor final : public Cursor
{
public:
    // Only a reference is kept, so the RowSet must outlive the cursor; every caller here builds
    // the cursor on a local that lives through the callback.
    explicit DictionaryRowsCursor(const RowSet &rows) : mRows(rows) {}
    bool next() override
    {
        // The cursor starts before the first row. With 2 rows, next() moves to 0, then 1, then
        // returns false and parks at rowCount, so later calls keep returning false.
        if (mRow + 1 >= mRows.rowCount()) {
            mRow = mRows.rowCount();
            return false;
        }
        ++mRow;
        return true;
    }
    int columnCount() const override { return int(mRows.columns().size()); }
    QVariant value(int column) const override { return mRows.value(mRow, column); }

protected:
    QString driverColumnName(int column) const override { return mRows.columns().value(column); }

private:
    const RowSet &mRows;
    qsizetype mRow = -1;
};

} // namespace

RecordMap::RecordMap(std::initializer_list<std::pair<QString, QVariant>> values)
{
    // Names go through set(), so they are upper-cased; a repeated name keeps its last value.
    for (const auto &v : values)
        set(v.first, v.second);
}

DictionarySql::DictionarySql(Context context) : mContext(std::move(context))
{
    // Every statement that does not run centrally goes to this connection, so a context without
    // one is refused at once.
    if (!mContext.connection)
        throw UserError(QStringLiteral("Conexão de dados não informada para a execução de SQL..."));
}

void DictionarySql::setSessionVariables(const SessionVariables &variables)
{
    mContext.variables = variables;
    // Runners that already exist hold their own copy and must each get the new values; a runner
    // made later takes them from mContext in runnerFor().
    if (mLocal)
        mLocal->setSessionVariables(variables);
    if (mCentral)
        mCentral->setSessionVariables(variables);
}

QString DictionarySql::expressionForm(const QString &calculation)
{
    // The test is case-sensitive and looks anywhere in the text: "A + B" becomes "SELECT A + B",
    // while any text that contains "SELECT" is left as it is.
    if (calculation.contains(QLatin1String("SELECT")))
        return calculation;
    return QStringLiteral("SELECT ") + calculation;
}

QString DictionarySql::replaceEncryptMarker(const QString &text, bool *replaced)
{
    const qsizetype at = text.indexOf(kEncryptMarker);
    if (replaced)
        *replaced = at >= 0;
    if (at < 0)
        return text;
    QString out = text;
    // A parameter, not the quoted salt: the salt must never sit in a text
    // that may be logged, traced or shown in an error.
    out.replace(at, kEncryptMarker.size(), QLatin1Char(':') + kSaltParameter);
    return out;
}

bool DictionarySql::runsOnCentralServer(const QString &text)
{
    return text.contains(kCentralMarker);
}

SqlParams DictionarySql::bind(const QString &text, Binding binding, const RecordValues *master,
                              const RecordValues *current, const SqlParams &preset, const SqlParams &overrides)
{
    return bindNames(SqlText::parameterNames(text), binding, master, current, preset, overrides);
}

SqlParams DictionarySql::bindNames(const QStringList &names, Binding binding, const RecordValues *master,
                                   const RecordValues *current, const SqlParams &preset, const SqlParams &overrides)
{
    // Preset values go in first, so a record field of the same name replaces them, and the
    // overrides merged last replace both.
    SqlParams params = preset;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('@')))
            continue; // session variables are the runner's
        const bool inMaster = master && master->hasField(name);
        const bool inCurrent = current && current->hasField(name);
        // Rule prefers the current record over the master, Hook prefers the master, and Record
        // binds from the current record only. A name found in neither keeps its preset value, if
        // it has one.
        switch (binding) {
        case Binding::Rule:
            if (inCurrent)
                params.set(name, current->fieldValue(name));
            else if (inMaster)
                params.set(name, master->fieldValue(name));
            break;
        case Binding::Hook:
            if (inMaster)
                params.set(name, master->fieldValue(name));
            else if (inCurrent)
                params.set(name, current->fieldValue(name));
            break;
        case Binding::Record:
            if (inCurrent)
                params.set(name, current->fieldValue(name));
            break;
        }
    }
    params.merge(overrides);
    return params;
}

StatementRunner &DictionarySql::runnerFor(Connection &connection)
{
    // The window's connection keeps one runner for this object's life. Any other connection is
    // treated as the central one, and its runner is rebuilt whenever a different central
    // connection comes in.
    if (&connection == mContext.connection) {
        if (!mLocal) {
            mLocal = std::make_unique<StatementRunner>(connection);
            mLocal->setSessionVariables(mContext.variables);
        }
        return *mLocal;
    }
    if (!mCentral || mCentralConnection != &connection) {
        mCentral = std::make_unique<StatementRunner>(connection);
        mCentral->setSessionVariables(mContext.variables);
        mCentralConnection = &connection;
    }
    return *mCentral;
}

SqlParams DictionarySql::paramsOf(const Request &request, const QString &text, bool secret)
{
    // Names are cached per text after the marker has been replaced. Past 1000 texts the whole
    // cache is emptied at once, which keeps it bounded.
    auto names = mParameterNames.constFind(text);
    if (names == mParameterNames.constEnd()) {
        if (mParameterNames.size() > 1000)
            mParameterNames.clear();
        names = mParameterNames.insert(text, SqlText::parameterNames(text));
    }
    SqlParams params =
        bindNames(*names, request.binding, request.master, request.current, request.preset, request.overrides);
    // The salt is set after the records and the overrides, so nothing in the request can replace
    // it.
    if (secret)
        params.set(kSaltParameter, mContext.passwordSalt);
    // Only requests that say where they come from are traced, and only while the callback reports
    // tracing on.
    if (request.trace && mContext.debugActive && mContext.debugActive())
        writeTrace(text, params, secret, *request.trace);
    return params;
}

DictionarySql::Result DictionarySql::run(const Request &request)
{
    bool hadSalt = false;
    // The marker is replaced first, so the cache key, the central check and the log all see the
    // text with the parameter in it.
    const QString text = replaceEncryptMarker(request.text, &hadSalt);
    const SqlParams params = paramsOf(request, text, hadSalt);
    if (runsOnCentralServer(text))
        return runOnCentralServer(text, params, hadSalt, request);
    // Hooks take the window's lock for good before they run (FormEvents);
    // everything else reads.
    std::optional<Savepoint> ownRows;
    // For requests that are not hooks, while posts are waiting, a Savepoint on the window's
    // connection lasts until this function returns.
    if (request.binding != Binding::Hook && mContext.ownRowsWaiting && mContext.ownRowsWaiting())
        ownRows.emplace(*mContext.connection, true);
    return {runOn(*mContext.connection, text, params, hadSalt, request), false};
}

bool DictionarySql::read(const Request &request, const std::function<void(Cursor &)> &read)
{
    bool hadSalt = false;
    const QString text = replaceEncryptMarker(request.text, &hadSalt);
    const SqlParams params = paramsOf(request, text, hadSalt);
    if (runsOnCentralServer(text)) {
        const Result result = runOnCentralServer(text, params, hadSalt, request);
        // The user gave up, so `read` is never called.
        if (result.cancelled)
            return false;
        // A central answer arrives whole, so the callback reads it through a cursor over the
        // RowSet held here.
        DictionaryRowsCursor rows(result.rows);
        read(rows);
        return true;
    }
    std::optional<Savepoint> ownRows;
    if (request.binding != Binding::Hook && mContext.ownRowsWaiting && mContext.ownRowsWaiting())
        ownRows.emplace(*mContext.connection, true);
    runOn(*mContext.connection, text, params, hadSalt, request, &read);
    return true;
}

RowSet DictionarySql::runOn(Connection &connection, const QString &text, const SqlParams &params, bool secret,
                            const Request &request, const std::function<void(Cursor &)> *read)
{
    StatementRunner &runner = runnerFor(connection);
    std::optional<qint64> row;
    // A log row opens only when there is a log and the request names a step; otherwise `row` stays
    // empty and closeFailed returns 0.
    if (mContext.log && !request.logStep.isEmpty())
        row = mContext.log->begin(text, params, secret, request.logStep);
    try {
        RowSet rows;
        // Without a callback, the last result set is returned. With one, the runner streams the
        // rows to it, or hands the answer back whole to be replayed through a cursor; an empty
        // RowSet is returned either way.
        if (!read) {
            rows = runner.run(text, params);
        } else if (const std::optional<RowSet> whole = runner.run(text, params, *read)) {
            DictionaryRowsCursor cursor(*whole);
            (*read)(cursor);
        }
        if (row)
            mContext.log->end(*row, ExecutionLog::successMessage());
        return rows;
    } catch (const DatabaseError &e) {
        // When the number is 0, the original error is rethrown unchanged. Otherwise it is rebuilt
        // with the same kind and codes: message "X" with row 42 becomes "X Log SQL:42".
        const qint64 number = closeFailed(row, e.message());
        if (number == 0)
            throw;
        throw DatabaseError(e.kind(), e.message() + QStringLiteral(" Log SQL:") + QString::number(number),
                            e.nativeCode(), e.driverMessage());
    } catch (const UserError &e) {
        const qint64 number = closeFailed(row, e.message());
        if (number == 0)
            throw;
        throw UserError(e.message() + QStringLiteral(" Log SQL:") + QString::number(number));
    }
}

qint64 DictionarySql::closeFailed(std::optional<qint64> handle, const QString &message)
{
    if (!handle)
        return 0;
    // The row's number is read before end() closes it.
    const qint64 number = mContext.log->rowOf(*handle);
    mContext.log->end(*handle, message);
    return number;
}

DictionarySql::Result DictionarySql::runOnCentralServer(const QString &text, const SqlParams &params, bool secret,
                                                        const Request &request)
{
    // Without an askRetry callback the answer is always no, so an unreachable server cancels at
    // once.
    auto retry = [this] { return mContext.askRetry && mContext.askRetry(kRetryQuestion); };
    auto connect = [this]() -> Connection * {
        return mContext.centralConnection ? mContext.centralConnection() : nullptr;
    };
    Connection *central = connect();
    // The user decides how long to wait for the link to come back; each
    // failed attempt is silent apart from the question.
    for (;;) {
        // This repeats until a connection comes back; if the user declines, the result is
        // cancelled with no rows and nothing ran.
        while (!central) {
            if (!retry())
                return {{}, true};
            central = connect();
        }
        try {
            return {runOn(*central, text, params, secret, request), false};
        } catch (const UserError &) {
            if (!retry())
                return {{}, true};
            // The session that failed may be dead with its link: the next try
            // opens a new one rather than asking the same one again.
            if (mContext.dropCentralConnection) {
                // The runner tied to the dropped session is released first, so runnerFor() builds
                // a new one on whatever connection comes back.
                mCentral.reset();
                mCentralConnection = nullptr;
                mContext.dropCentralConnection();
            }
            central = connect();
        }
    }
}

void DictionarySql::writeTrace(const QString &text, const SqlParams &params, bool secret, const Trace &trace)
{
    // The trace is a developer's aid: it never stops the rule it traces, nor
    // costs the window's open transaction when the table is missing.
    try {
        // Table and field are stored upper-cased. The DEBUG column gets the text as SqlRedaction
        // renders it with the salt and the secret flag.
        mContext.connection->executeGuarded(
            QStringLiteral("INSERT INTO DEBUG (FORMULARIO, TABELA, CAMPO, DEBUG, SECAO) "
                           "VALUES (:FORMULARIO, :TABELA, :CAMPO, :DEBUG, :SECAO)"),
            {{QStringLiteral("FORMULARIO"), mContext.variables.formulario},
             {QStringLiteral("TABELA"), trace.table.toUpper()},
             {QStringLiteral("CAMPO"), trace.field.toUpper()},
             {QStringLiteral("DEBUG"), SqlRedaction(mContext.passwordSalt).loggedText(text, params, secret)},
             {QStringLiteral("SECAO"), trace.section}});
    } catch (const UserError &) {
    }
}

std::optional<QString> DictionarySql::readMessage(const RowSet &rows)
{
    // Only the first column of the first row matters.
    const QVariant first = rows.firstValue();
    if (first.isNull())
        return std::nullopt;
    const QString text = first.toString();
    // The prefix test ignores case, and up to 255 characters after it are kept: "alerta:Estoque
    // baixo" returns "Estoque baixo".
    if (text.left(7).toUpper() == QLatin1String("ALERTA:"))
        return text.mid(7, 255);
    throw UserError(text);
}

void DictionarySql::raiseErrorText(const RowSet &rows)
{
    // A null or empty first column passes without error.
    const QString text = rows.firstValue().toString();
    if (!text.isEmpty())
        throw UserError(text);
}

Decimal DictionarySql::readNumber(const RowSet &rows)
{
    const QVariant v = rows.firstValue();
    // A value that cannot be read as a number also gives 0, just as NULL does.
    if (v.isNull())
        return Decimal();
    return Decimal::fromVariant(v).value_or(Decimal());
}

std::optional<QString> DictionarySql::formToOpen(const RowSet &rows)
{
    // This checks the first column's name, not its value: any other name, or no rows, means there
    // is no form to open.
    if (rows.columns().value(0) != QLatin1String("EXEC_FORM") || rows.isEmpty())
        return std::nullopt;
    return rows.firstValue().toString();
}
