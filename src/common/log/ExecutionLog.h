// The session's execution log in QMZ_LOG_DADOS: the statement log
// (EXECUCOES_SQL), the windows' execution rows (EXECUCOES_FUNCOES) and the
// message log of the error handler (EXECUCOES_MENSAGENS).
//
// Promises:
// - Rows are written by an ExecutionLogWriter, on a thread and a connection
//   of the log's own: a window's transaction neither holds nor rolls them
//   back, a failed save keeps the log rows that tell what failed, and
//   logging a statement costs its caller no round trip to the log.
// - Logging never stops the work it logs. A missing log database, or one
//   locked for longer than a short wait, loses rows: after a lock the log
//   rests for a few seconds, after a failed open it tries again only after
//   a while (see ExecutionLogWriter).
// - BeginSqlLog returns the handle of the row it opened (0 when the log
//   rests) and EndSqlLog closes exactly that row: nested and failed logs
//   never close another statement's row. rowOf(handle) is the row's
//   REGISTRO, the number quoted to the user; SqlLogRecord is the last row
//   opened, for callers that quote it.
// - It reads nothing but its ExecutionLogSettings. New settings (a new
//   login) let the rows queued so far be written where they were going; the
//   next rows go where the new settings say.
// - Statement texts pass the SqlRedaction rules: a masked statement is
//   logged as "CONTEUDO CRYPTOGRAFADO", and an error text of a secret
//   statement is logged and raised without the values it was bound with.
// - Rows may be logged from any thread (BeginSqlLog, EndSqlLog, rowOf,
//   runLogged, logMessage): the outbox's senders log the statements they
//   send to peers from the drainer's thread. SqlLogRecord quotes only rows
//   opened on the thread that made the log, so a user is never quoted a
//   row that some background work opened meanwhile. The settings, the
//   timing and the execution rows belong to the thread that made the log.
#pragma once

#include "common/db/Connection.h"
#include "common/log/ExecutionLogSettings.h"
#include "common/log/ExecutionLogTiming.h"
#include "common/log/SqlRedaction.h"

#include <QMutex>

// The writer's thread stays out of this header: the session, and so nearly
// every window, includes it.
class ExecutionLogWriter;
struct ExecutionLogRow;
class StatementRunner;

// One statement about to run, as the SQL log records it.
struct SqlLogEntry
{
    // ExecutionKey of the calling window; "0" without one.
    QString key = QStringLiteral("0");
    // "F" form engine, "C" query, "R" report, "B" cube, "D" dashboard.
    QString kind;
    QString sql;
    // The step: "Rotina Auxiliar", "Restritiva de Edição", "Gravação Final"...
    QString place;
    // The object or function the statement belongs to.
    QString functionName;
    // The server's number of the session that runs it; 0 takes the
    // session's data connection.
    qint64 spid = 0;
    // Marked secret by the caller (see SqlRedaction).
    bool secret = false;
    // The values it will be bound with; they decide the masking and are
    // never written.
    SqlParams params;
};

class ExecutionLog
{
public:
    using Timing = ExecutionLogTiming;

    static const QString &successMessage();

    explicit ExecutionLog(ExecutionLogSettings settings = {});
    ~ExecutionLog();
    ExecutionLog(const ExecutionLog &) = delete;
    ExecutionLog &operator=(const ExecutionLog &) = delete;

    void setSettings(ExecutionLogSettings settings);
    const ExecutionLogSettings &settings() const { return mSettings; }
    void setTiming(const Timing &timing);

    qint64 BeginSqlLog(const QString &key, const QString &kind, const QString &sqlText, const QString &place,
                       const QString &functionName);
    qint64 BeginSqlLog(const SqlLogEntry &entry);
    // Sets FIM and MENSAGEM of the row `handle`; nothing for handle 0.
    void EndSqlLog(qint64 handle, const QString &message);
    // The REGISTRO of the row `handle` once written (waiting for it); 0 when
    // it could not be written. Ask before, or soon after, its EndSqlLog.
    qint64 rowOf(qint64 handle);
    // The REGISTRO of the last row opened and written; a row that could not
    // be written leaves the previous value.
    QString SqlLogRecord();
    // Waits until everything logged so far is written (or dropped).
    void flush();

    // The logging protocol around one run of dictionary SQL: the row is
    // opened, the text runs, and the row is closed with "SQL Executada com
    // Sucesso" or with the error, which is raised again as the message +
    // " Log SQL:" + the row's number (a DatabaseError keeps its kind).
    RowSet runLogged(StatementRunner &runner, SqlLogEntry entry);
    // The same protocol around `work`, for a caller that runs the logged
    // text its own way (entry.spid must be set).
    void runLogged(const SqlLogEntry &entry, const std::function<void()> &work);

    // A window's execution row: INICIO, USUARIO, TIPO, FUNCAO and the SPID
    // of the window's connection. Returns the row's number as the window's
    // ExecutionKey, "0" when it could not be written.
    QString openExecution(const QString &kind, const QString &functionCode, qint64 spid);
    void closeExecution(const QString &executionKey);

    void logMessage(const QString &executionKey, const QString &message);

private:
    // The *Locked members expect mMutex held.
    SqlRedaction redactionLocked() const { return SqlRedaction(mSettings.passwordSalt); }
    SqlRedaction redaction() const;
    QString loginLocked() const;
    QString failureTextLocked(qint64 handle, const QString &message) const;
    // The writer, started on first use; null without a data connection.
    ExecutionLogWriter *writerLocked();
    // Kept alive by the caller while it waits on it without the lock.
    std::shared_ptr<ExecutionLogWriter> currentWriter() const;
    qint64 postLocked(ExecutionLogRow row);

    // Guards everything below but mOwner, mLastOpened and mSqlLogRecord,
    // which only the owner's thread touches. Never held while waiting for
    // the writer.
    mutable QMutex mMutex;
    ExecutionLogSettings mSettings;
    Timing mTiming;
    std::shared_ptr<ExecutionLogWriter> mWriter;
    qint64 mLastPosted = 0;
    // The bound values of open rows of secret statements, kept until their
    // error text has been cleaned of them.
    QHash<qint64, SqlParams> mSecretRows;

    // The thread that made the log: the one whose rows SqlLogRecord quotes.
    const Qt::HANDLE mOwner;
    qint64 mLastOpened = 0;
    QString mSqlLogRecord;
};
