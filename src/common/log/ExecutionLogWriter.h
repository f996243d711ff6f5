// Writes the execution log's rows on a thread and a database session of its
// own.
//
// Why a thread: a log row written in the caller's thread costs a commit per
// row, far more than the cheap statements it records, and a locked or lost
// log database would stall the window that logs. Here the caller only queues
// the row.
//
// Promises:
// - Rows are written in the order they were queued, as soon as the thread
//   gets them: a statement that hangs or never returns still has its start
//   row written. Rows that come faster than one commit are written together
//   in one transaction; a statement whose start and end are written together
//   becomes one finished row.
// - Each row keeps the moment it was queued: the time columns are the
//   server's local clock at that moment (read every few seconds and carried
//   forward on our own steady clock), so a row written late still says when
//   the statement started and ended.
// - A row is only ever lost when the log is unavailable (missing, locked for
//   longer than the lock wait, lost connection), while the log then rests, or
//   when the program dies with rows still queued. Losing rows never stops
//   the caller: every error of the thread, of the database or not, ends
//   there and loses at most the rows it was writing.
// - Destruction writes what is queued, then stops the thread.
#pragma once

#include "common/db/Connection.h"
#include "common/db/ServerClock.h"
#include "common/log/ExecutionLogRow.h"
#include "common/log/ExecutionLogTiming.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

class ExecutionLogWriter
{
public:
    using Timing = ExecutionLogTiming;
    using Row = ExecutionLogRow;

    // How the thread gets its session; Connection::open unless told.
    using Opener = std::function<std::unique_ptr<Connection>(const ConnectionParams &)>;

    // The parameters of the log's own session beside the data connection
    // `data`: the log database alone, never created, as a log writer.
    static ConnectionParams paramsFor(ConnectionParams data);

    ExecutionLogWriter(ConnectionParams params, Timing timing, Opener opener = {});
    ~ExecutionLogWriter();
    ExecutionLogWriter(const ExecutionLogWriter &) = delete;
    ExecutionLogWriter &operator=(const ExecutionLogWriter &) = delete;

    void setTiming(const Timing &timing);

    // Queues a row and returns its number (increasing from 1), or 0 when
    // the log rests or too many rows wait, and the row is dropped.
    qint64 post(Row row);

    // Waits until rows up to `number` are written or dropped; false when
    // `waitMs` passed first.
    bool waitFor(qint64 number, int waitMs);

    // The REGISTRO given to the start row `number`; 0 when it was not
    // written (or not yet: waitFor first). A statement's is kept until a
    // while after its end row is written, an execution's until taken.
    qint64 registroOf(qint64 number) const;
    qint64 takeRegistro(qint64 number);


private:
    using Clock = std::chrono::steady_clock;

    struct Queued
    {
        qint64 number;
        Clock::time_point queuedAt;
        Row row;
    };

    void run();
    void writeBatch(std::vector<Queued> &batch);
    // Writes `batch` in one transaction; the REGISTRO of its start rows go
    // to `written`. Throws what the database threw.
    void writeAll(Connection &c, const std::vector<Queued> &batch, std::unordered_map<qint64, qint64> &written);
    void writeOne(Connection &c, const Queued &q, std::unordered_map<qint64, qint64> &written);
    // The generated text kept under `key`, made by `make` the first time.
    const QString &statement(int key, const std::function<QString()> &make);
    // Statements' rows, each with its end when that is in the batch too, by
    // as few multi-row inserts as a few fixed sizes allow.
    void writeStarts(Connection &c, const std::vector<std::pair<const Queued *, const Queued *>> &rows,
                     std::unordered_map<qint64, qint64> &written);
    qint64 registroLocked(qint64 number) const;
    // The server's local time at `moment`, as the log's text columns take
    // it, from a reading of the server's clock made at most a few seconds
    // ago: one query for many rows.
    QString serverTimeOf(Connection &c, Clock::time_point moment);
    void restFor(int ms);
    bool restingLocked() const;

    ConnectionParams mParams;
    Opener mOpener;
    // The thread's alone.
    std::unique_ptr<Connection> mConnection;
    // Generated texts by kind (starts: by rows per statement).
    std::map<int, QString> mStatements;
    ServerClock mServerClock;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDoneChanged;
    Timing mTiming;
    std::deque<Queued> mQueue;
    qint64 mLastNumber = 0;
    qint64 mDone = 0;
    bool mStopping = false;
    // The thread sleeps for want of rows.
    bool mIdle = false;
    Clock::time_point mRestUntil;
    // REGISTRO of written start rows, by number.
    std::unordered_map<qint64, qint64> mRegistros;
    // Statements whose end is written, oldest first: their REGISTRO stays
    // readable for a while for a caller quoting it after the end.
    std::deque<qint64> mEnded;

    std::thread mThread;
};
