/*
 * Writes the execution log: rows for a window's execution, each statement's start and end, and
 * messages, all posted to an ExecutionLogWriter opened on the first post from the settings' data.
 * A mutex guards the settings, the writer, the highest posted number and the parameters of secret
 * statements, and every post goes through postLocked. Posting returns a row number at once, and a
 * caller that must quote a row's REGISTRO waits for the writer up to kWaitMs. mLastOpened and
 * mSqlLogRecord are owner-thread state: only the constructing thread sets mLastOpened or reads
 * either of them.
 */
#include "common/log/ExecutionLog.h"

#include "common/log/ExecutionLogWriter.h"
#include "common/db/StatementRunner.h"

#include <QThread>

namespace {

// Widths of the log's text columns; a longer value is cut rather than
// losing the row.
constexpr int kUserWidth = 50;
constexpr int kKindWidth = 1;
constexpr int kFunctionWidth = 50;
constexpr int kPlaceWidth = 100;
// The longest a caller waits for a row it must quote; beyond it the log is
// too slow to be waited for and the row counts as not written.
constexpr int kWaitMs = 5000;

// CHAVE is a number; a window without a row passes "0".
qint64 keyValue(const QString &key)
{
    // Whitespace is trimmed; e.g. " 42 " gives 42, while "abc" or "" gives 0.
    bool ok = false;
    const qint64 value = key.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString logReference(const QString &message, qint64 handle)
{
    // E.g. "falhou" with row 17 gives "falhou Log SQL:17"; an unknown row gives "Log SQL:0".
    return message + QStringLiteral(" Log SQL:") + QString::number(handle);
}

} // namespace

const QString &ExecutionLog::successMessage()
{
    static const QString text = QStringLiteral("SQL Executada com Sucesso");
    return text;
}

// mOwner records the constructing thread for the owner-only state.
ExecutionLog::ExecutionLog(ExecutionLogSettings settings)
    : mSettings(std::move(settings)), mOwner(QThread::currentThreadId())
{
}

ExecutionLog::~ExecutionLog() = default;

void ExecutionLog::setSettings(ExecutionLogSettings settings)
{
    // The quoted row of the old writer is read before the writer goes.
    SqlLogRecord();
    std::shared_ptr<ExecutionLogWriter> old;
    {
        QMutexLocker lock(&mMutex);
        old = std::move(mWriter);
        // Both refer to rows of the old writer and mean nothing to the next one.
        mLastPosted = 0;
        mSecretRows.clear();
        mSettings = std::move(settings);
    }
    // Writing what the old writer holds may take a while: not under the
    // lock, which another thread's row would wait for.
    old.reset();
}

SqlRedaction ExecutionLog::redaction() const
{
    QMutexLocker lock(&mMutex);
    return redactionLocked();
}

QString ExecutionLog::loginLocked() const
{
    return mSettings.login.left(kUserWidth);
}

void ExecutionLog::setTiming(const Timing &timing)
{
    QMutexLocker lock(&mMutex);
    mTiming = timing;
    // A writer not yet opened gets the timing from mTiming when it is made.
    if (mWriter)
        mWriter->setTiming(timing);
}

ExecutionLogWriter *ExecutionLog::writerLocked()
{
    // Without data settings there is no writer, and every post returns 0, which callers read as
    // not logged.
    if (mWriter || !mSettings.data)
        return mWriter.get();
    // Opened, not cloned: the SQL trace follows the work, not the log.
    mWriter = std::make_shared<ExecutionLogWriter>(ExecutionLogWriter::paramsFor(*mSettings.data), mTiming);
    return mWriter.get();
}

std::shared_ptr<ExecutionLogWriter> ExecutionLog::currentWriter() const
{
    QMutexLocker lock(&mMutex);
    return mWriter;
}

qint64 ExecutionLog::postLocked(ExecutionLogRow row)
{
    ExecutionLogWriter *w = writerLocked();
    const qint64 number = w ? w->post(std::move(row)) : 0;
    // flush waits for the highest number posted so far.
    if (number)
        mLastPosted = std::max(mLastPosted, number);
    return number;
}

void ExecutionLog::flush()
{
    std::shared_ptr<ExecutionLogWriter> w;
    qint64 last = 0;
    {
        QMutexLocker lock(&mMutex);
        w = mWriter;
        last = mLastPosted;
    }
    if (w && last)
        w->waitFor(last, kWaitMs);
}

qint64 ExecutionLog::rowOf(qint64 handle)
{
    const std::shared_ptr<ExecutionLogWriter> w = currentWriter();
    // Handle 0, no writer or a timed-out wait all give 0.
    if (handle == 0 || !w || !w->waitFor(handle, kWaitMs))
        return 0;
    return w->registroOf(handle);
}

qint64 ExecutionLog::BeginSqlLog(const QString &key, const QString &kind, const QString &sqlText,
                                 const QString &place, const QString &functionName)
{
    SqlLogEntry entry;
    entry.key = key;
    entry.kind = kind;
    entry.sql = sqlText;
    entry.place = place;
    entry.functionName = functionName;
    return BeginSqlLog(entry);
}

qint64 ExecutionLog::BeginSqlLog(const SqlLogEntry &entry)
{
    QMutexLocker lock(&mMutex);
    const SqlRedaction rules = redactionLocked();
    const bool secret = rules.isSecret(entry.sql, entry.params, entry.secret);
    // The entry's own spid wins; 0 falls back to the data connection's.
    qint64 spid = entry.spid;
    if (spid == 0)
        spid = mSettings.dataSpid;
    ExecutionLogWriter::Row row;
    row.kind = ExecutionLogWriter::Row::Kind::StatementStart;
    row.key = keyValue(entry.key);
    row.spid = spid;
    row.type = entry.kind.left(kKindWidth);
    row.function = entry.functionName.left(kFunctionWidth);
    row.place = entry.place.left(kPlaceWidth);
    row.text = rules.loggedText(entry.sql, entry.params, secret);
    const qint64 handle = postLocked(std::move(row));
    if (handle == 0)
        return 0;
    // A secret statement's parameters are kept until EndSqlLog, so its failure text can be
    // scrubbed of them.
    if (secret)
        mSecretRows.insert(handle, entry.params);
    // The owner-thread bookkeeping below is not guarded by the mutex.
    lock.unlock();
    // Only the owner's statements are the ones SqlLogRecord later quotes.
    if (QThread::currentThreadId() == mOwner)
        mLastOpened = handle;
    return handle;
}

QString ExecutionLog::failureTextLocked(qint64 handle, const QString &message) const
{
    auto it = mSecretRows.constFind(handle);
    return it == mSecretRows.constEnd() ? message : redactionLocked().scrubbed(message, *it);
}

void ExecutionLog::EndSqlLog(qint64 handle, const QString &message)
{
    // 0 means BeginSqlLog logged nothing, so there is no row to close.
    if (handle == 0)
        return;
    QMutexLocker lock(&mMutex);
    const QString text = failureTextLocked(handle, message);
    mSecretRows.remove(handle);
    ExecutionLogWriter::Row row;
    row.kind = ExecutionLogWriter::Row::Kind::StatementEnd;
    row.target = handle;
    row.text = text;
    postLocked(std::move(row));
}

QString ExecutionLog::SqlLogRecord()
{
    // Other threads get empty text, since this state belongs to the owner thread.
    if (QThread::currentThreadId() != mOwner)
        return {};
    // Resolves the last opened statement to its REGISTRO once and clears it; if the wait fails,
    // the previous record is returned.
    if (mLastOpened) {
        const qint64 registro = rowOf(mLastOpened);
        mLastOpened = 0;
        if (registro)
            mSqlLogRecord = QString::number(registro);
    }
    return mSqlLogRecord;
}

RowSet ExecutionLog::runLogged(StatementRunner &runner, SqlLogEntry entry)
{
    // Logs the process id of the connection that actually runs the statement.
    if (entry.spid == 0)
        entry.spid = runner.connection().serverProcessId();
    RowSet result;
    runLogged(entry, [&] { result = runner.run(entry.sql, entry.params); });
    return result;
}

void ExecutionLog::runLogged(const SqlLogEntry &entry, const std::function<void()> &work)
{
    const qint64 handle = BeginSqlLog(entry);
    // Only a failure needs to know whether the statement was secret.
    auto cleaned = [&](const QString &text) {
        // The redaction rules are read under the lock only once a failure has happened.
        const SqlRedaction rules = redaction();
        return rules.isSecret(entry.sql, entry.params, entry.secret) ? rules.scrubbed(text, entry.params) : text;
    };
    // Closes the row with the message; the message quoting the row.
    auto failed = [&](const QString &message) {
        // REGISTRO is read before the end row is posted, so the rethrown message can quote it.
        const qint64 registro = rowOf(handle);
        EndSqlLog(handle, message);
        return logReference(message, registro);
    };
    try {
        work();
        EndSqlLog(handle, successMessage());
    } catch (const DatabaseError &e) {
        // The driver message is scrubbed but carries no row reference.
        const QString driver = cleaned(e.driverMessage());
        throw DatabaseError(e.kind(), failed(cleaned(e.message())), e.nativeCode(), driver);
    } catch (const UserError &e) {
        throw UserError(failed(cleaned(e.message())));
    } catch (const SilentAbort &) {
        // The row closes with an empty message, and the abort is rethrown unchanged so the handler
        // stays silent.
        EndSqlLog(handle, QString());
        throw;
    } catch (const std::exception &e) {
        // Any other std::exception becomes a UserError that quotes the row.
        throw UserError(failed(cleaned(QString::fromLocal8Bit(e.what()))));
    }
}

QString ExecutionLog::openExecution(const QString &kind, const QString &functionCode, qint64 spid)
{
    ExecutionLogWriter::Row row;
    std::shared_ptr<ExecutionLogWriter> w;
    qint64 number = 0;
    {
        QMutexLocker lock(&mMutex);
        row.kind = ExecutionLogWriter::Row::Kind::ExecutionStart;
        row.user = loginLocked();
        row.type = kind.left(kKindWidth);
        row.function = functionCode.left(kFunctionWidth);
        row.spid = spid;
        number = postLocked(std::move(row));
        w = mWriter;
    }
    // The window quotes its key in every row it logs: it waits for it.
    if (number == 0 || !w->waitFor(number, kWaitMs))
        return QStringLiteral("0");
    return QString::number(w->takeRegistro(number));
}

void ExecutionLog::closeExecution(const QString &executionKey)
{
    const qint64 key = keyValue(executionKey);
    // "0" or an unparsable key means the window never got a row, so there is nothing to close.
    if (key == 0)
        return;
    ExecutionLogWriter::Row row;
    row.kind = ExecutionLogWriter::Row::Kind::ExecutionEnd;
    row.target = key;
    QMutexLocker lock(&mMutex);
    postLocked(std::move(row));
}

void ExecutionLog::logMessage(const QString &executionKey, const QString &message)
{
    // The row is built before locking; only the login needs the mutex.
    ExecutionLogWriter::Row row;
    row.kind = ExecutionLogWriter::Row::Kind::Message;
    row.key = keyValue(executionKey);
    row.text = message;
    QMutexLocker lock(&mMutex);
    row.user = loginLocked();
    postLocked(std::move(row));
}
