#include "common/log/ExecutionLogWriter.h"

#include "common/db/NamedDatabases.h"
#include "common/db/SqlInsert.h"

#include <pthread.h>

namespace {

// Rows waiting beyond this are dropped: a log that cannot keep up must not
// eat the memory of the work it logs.
constexpr std::size_t kMaxQueued = 100000;
// Statements whose REGISTRO stays readable after their end is written.
constexpr std::size_t kEndedKept = 256;
// Once woken, the thread lets rows gather this long so that a run of cheap
// statements costs one commit, not one each; short enough that a statement
// that hangs the program still has its row written at once.
constexpr auto kGather = std::chrono::microseconds(2000);
// Enough rows to write without waiting for more.
constexpr std::size_t kFullBatch = 500;

// How often the server's clock is read again, to follow its changes.
// The columns of a statement's row: every row has them all, so that any
// rows can be written by one statement.
const QStringList kStartColumns{QStringLiteral("CHAVE"), QStringLiteral("SPID"),   QStringLiteral("TIPO"),
                                QStringLiteral("FUNCAO"), QStringLiteral("LOCAL"), QStringLiteral("SQL"),
                                QStringLiteral("DATA"),   QStringLiteral("INICIO"), QStringLiteral("FIM"),
                                QStringLiteral("MENSAGEM")};
// Rows per statement: powers of two, so that any batch takes few
// statements and few texts are prepared.
constexpr int kChunkSizes[] = {128, 64, 32, 16, 8, 4, 2, 1};

// An insert of `rows` rows into the log's `table`, with the backend's
// positional placeholders.
QString insertText(const Connection &c, const QString &table, const QStringList &columns, int rows,
                   const QString &suffix = {})
{
    return SqlInsert::positional(c.dialect(), c.schemaOf(NamedDatabases::kLogData) + QLatin1Char('.') + table,
                                 columns, rows)
           + suffix;
}

// "yyyy-MM-dd HH:mm:ss.zzz" of a wall-clock reading counted in milliseconds
// from 1970-01-01 00:00 of the same calendar. Written out by hand: it runs
// for every log row, and QDateTime's formatting costs more than the insert.
QString wallClockText(qint64 ms)
{
    qint64 days = ms / 86400000;
    qint64 inDay = ms % 86400000;
    if (inDay < 0) {
        inDay += 86400000;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld",
                                static_cast<long long>(year), static_cast<long long>(month),
                                static_cast<long long>(day), static_cast<long long>(inDay / 3600000),
                                static_cast<long long>(inDay / 60000 % 60), static_cast<long long>(inDay / 1000 % 60),
                                static_cast<long long>(inDay % 1000));
    return QString::fromLatin1(text, n);
}

} // namespace

ConnectionParams ExecutionLogWriter::paramsFor(ConnectionParams data)
{
    data.database = NamedDatabases::kLogData;
    data.attached.clear();
    data.createMissing = false;
    data.logWriter = true;
    return data;
}

ExecutionLogWriter::ExecutionLogWriter(ConnectionParams params, Timing timing, Opener opener)
    : mParams(std::move(params)), mOpener(opener ? std::move(opener) : Opener(&Connection::open)), mTiming(timing)
{
    mThread = std::thread([this] {
        // Named, so that it can be told apart in top and in a debugger.
        pthread_setname_np(pthread_self(), "talvenor-log");
        run();
    });
}

ExecutionLogWriter::~ExecutionLogWriter()
{
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    mThread.join();
}

void ExecutionLogWriter::setTiming(const Timing &timing)
{
    std::lock_guard lock(mMutex);
    mTiming = timing;
}

bool ExecutionLogWriter::restingLocked() const
{
    return Clock::now() < mRestUntil;
}

qint64 ExecutionLogWriter::post(Row row)
{
    qint64 number = 0;
    {
        std::lock_guard lock(mMutex);
        if (restingLocked() || mQueue.size() >= kMaxQueued)
            return 0;
        number = ++mLastNumber;
        mQueue.push_back({number, Clock::now(), std::move(row)});
        // A wake-up is a system call: only a sleeping thread gets one.
        if (!mIdle)
            return number;
        mIdle = false;
    }
    mWake.notify_one();
    return number;
}

bool ExecutionLogWriter::waitFor(qint64 number, int waitMs)
{
    std::unique_lock lock(mMutex);
    return mDoneChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return mDone >= number; });
}

qint64 ExecutionLogWriter::registroLocked(qint64 number) const
{
    const auto it = mRegistros.find(number);
    return it == mRegistros.end() ? 0 : it->second;
}

qint64 ExecutionLogWriter::registroOf(qint64 number) const
{
    std::lock_guard lock(mMutex);
    return registroLocked(number);
}

qint64 ExecutionLogWriter::takeRegistro(qint64 number)
{
    std::lock_guard lock(mMutex);
    const qint64 registro = registroLocked(number);
    mRegistros.erase(number);
    return registro;
}

void ExecutionLogWriter::restFor(int ms)
{
    std::lock_guard lock(mMutex);
    mRestUntil = Clock::now() + std::chrono::milliseconds(ms);
}

void ExecutionLogWriter::run()
{
    for (;;) {
        std::vector<Queued> batch;
        {
            std::unique_lock lock(mMutex);
            mIdle = mQueue.empty();
            mWake.wait(lock, [&] { return mStopping || !mQueue.empty(); });
            mIdle = false;
            if (mQueue.empty())
                break;
            if (!mStopping && mQueue.size() < kFullBatch) {
                lock.unlock();
                std::this_thread::sleep_for(kGather);
                lock.lock();
            }
            batch.assign(std::make_move_iterator(mQueue.begin()), std::make_move_iterator(mQueue.end()));
            mQueue.clear();
        }
        try {
            writeBatch(batch);
        } catch (...) {
            // Nothing thrown here may end the program: the batch is lost,
            // and the waiters below still learn that it is done.
            mConnection.reset();
        }
        {
            std::lock_guard lock(mMutex);
            mDone = batch.back().number;
        }
        mDoneChanged.notify_all();
    }
    mConnection.reset();
}

void ExecutionLogWriter::writeBatch(std::vector<Queued> &batch)
{
    Timing timing;
    {
        std::lock_guard lock(mMutex);
        if (restingLocked())
            return;
        timing = mTiming;
    }
    if (!mConnection) {
        ConnectionParams params = mParams;
        params.busyTimeoutMs = timing.lockWaitMs;
        try {
            mConnection = mOpener(params);
            mStatements.clear();
        } catch (...) {
            restFor(timing.retryOpenMs);
            return;
        }
    }
    std::unordered_map<qint64, qint64> written;
    try {
        writeAll(*mConnection, batch, written);
    } catch (const DatabaseError &e) {
        written.clear();
        if (e.kind() == DbErrorKind::Busy) {
            restFor(timing.restAfterLockMs);
        } else if (e.kind() == DbErrorKind::ConnectionFailed) {
            mConnection.reset();
            restFor(timing.retryOpenMs);
        } else {
            // One bad row must not take the batch's others with it.
            for (const Queued &q : batch) {
                try {
                    writeAll(*mConnection, {q}, written);
                } catch (const UserError &) {
                }
            }
        }
    } catch (const UserError &) {
        written.clear();
    } catch (...) {
        // Not the database's: the session's state is unknown, so the next
        // batch opens a new one.
        written.clear();
        mConnection.reset();
    }

    std::lock_guard lock(mMutex);
    for (const auto &[number, registro] : written)
        mRegistros[number] = registro;
    for (const Queued &q : batch) {
        if (q.row.kind != Row::Kind::StatementEnd)
            continue;
        mEnded.push_back(q.row.target);
        if (mEnded.size() > kEndedKept) {
            mRegistros.erase(mEnded.front());
            mEnded.pop_front();
        }
    }
}

void ExecutionLogWriter::writeAll(Connection &c, const std::vector<Queued> &batch,
                                  std::unordered_map<qint64, qint64> &written)
{
    // A statement started and ended within the batch is written finished.
    std::unordered_map<qint64, const Queued *> endOf;
    for (const Queued &q : batch)
        if (q.row.kind == Row::Kind::StatementEnd)
            endOf.emplace(q.row.target, &q);

    const bool transaction = batch.size() > 1;
    if (transaction)
        c.begin();
    try {
        std::vector<std::pair<const Queued *, const Queued *>> starts;
        for (const Queued &q : batch) {
            if (q.row.kind != Row::Kind::StatementStart)
                continue;
            const Queued *end = nullptr;
            if (const auto it = endOf.find(q.number); it != endOf.end()) {
                end = it->second;
                it->second = nullptr; // written with its start
            }
            starts.emplace_back(&q, end);
        }
        writeStarts(c, starts, written);
        for (const Queued &q : batch) {
            if (q.row.kind == Row::Kind::StatementStart)
                continue;
            if (q.row.kind == Row::Kind::StatementEnd) {
                const auto it = endOf.find(q.row.target);
                if (it != endOf.end() && it->second == nullptr)
                    continue;
            }
            writeOne(c, q, written);
        }
        if (transaction)
            c.commit();
    } catch (...) {
        if (transaction) {
            try {
                c.rollback();
            } catch (const UserError &) {
            }
        }
        throw;
    }
}

QString ExecutionLogWriter::serverTimeOf(Connection &c, Clock::time_point moment)
{
    return wallClockText(mServerClock.millisecondsAt(c, moment));
}

const QString &ExecutionLogWriter::statement(int key, const std::function<QString()> &make)
{
    auto it = mStatements.find(key);
    if (it == mStatements.end())
        it = mStatements.emplace(key, make()).first;
    return it->second;
}

void ExecutionLogWriter::writeOne(Connection &c, const Queued &q, std::unordered_map<qint64, qint64> &written)
{
    using Kind = Row::Kind;
    const Row &row = q.row;
    const SqlDialect &d = c.dialect();
    const auto schema = [&] { return c.schemaOf(NamedDatabases::kLogData); };
    const int key = -1000 - static_cast<int>(row.kind);
    switch (row.kind) {
    case Kind::StatementStart:
        return;
    case Kind::StatementEnd: {
        qint64 registro = 0;
        if (const auto it = written.find(row.target); it != written.end())
            registro = it->second;
        else
            registro = registroOf(row.target);
        if (registro == 0)
            return;
        // The start may have been stamped against an older reading of the
        // server's clock: an end never goes before its start.
        const QString &sql = statement(key, [&] {
            return QStringLiteral("UPDATE %1.EXECUCOES_SQL SET FIM = CASE WHEN INICIO > %2 THEN INICIO ELSE %2 END, "
                                  "MENSAGEM = %3 WHERE REGISTRO = %4")
                .arg(schema(), d.placeholder(1), d.placeholder(2), d.placeholder(3));
        });
        c.queryPositional(sql, {serverTimeOf(c, q.queuedAt), row.text, registro});
        return;
    }
    case Kind::ExecutionStart: {
        const QString &sql = statement(key, [&] {
            return insertText(c, QStringLiteral("EXECUCOES_FUNCOES"),
                              {QStringLiteral("USUARIO"), QStringLiteral("TIPO"), QStringLiteral("FUNCAO"),
                               QStringLiteral("SPID"), QStringLiteral("INICIO")},
                              1, d.returning(QStringLiteral("REGISTRO")));
        });
        const auto cursor =
            c.queryPositional(sql, {row.user, row.type, row.function, row.spid, serverTimeOf(c, q.queuedAt)});
        if (cursor->next())
            written[q.number] = cursor->value(0).toLongLong();
        return;
    }
    case Kind::ExecutionEnd: {
        const QString &sql = statement(key, [&] {
            return QStringLiteral("UPDATE %1.EXECUCOES_FUNCOES SET FIM = %2 WHERE REGISTRO = %3")
                .arg(schema(), d.placeholder(1), d.placeholder(2));
        });
        c.queryPositional(sql, {serverTimeOf(c, q.queuedAt), row.target});
        return;
    }
    case Kind::Message: {
        const QString &sql = statement(key, [&] {
            return insertText(c, QStringLiteral("EXECUCOES_MENSAGENS"),
                              {QStringLiteral("CHAVE"), QStringLiteral("MENSAGEM"), QStringLiteral("USUARIO"),
                               QStringLiteral("DATA")},
                              1);
        });
        c.queryPositional(sql, {row.key, row.text, row.user, serverTimeOf(c, q.queuedAt)});
        return;
    }
    }
}

void ExecutionLogWriter::writeStarts(Connection &c, const std::vector<std::pair<const Queued *, const Queued *>> &rows,
                                     std::unordered_map<qint64, qint64> &written)
{
    std::size_t next = 0;
    for (const int size : kChunkSizes) {
        while (rows.size() - next >= static_cast<std::size_t>(size)) {
            const QString &sql = statement(size, [&] {
                return insertText(c, QStringLiteral("EXECUCOES_SQL"), kStartColumns, size,
                                  c.dialect().returning(QStringLiteral("REGISTRO")));
            });
            QVariantList values;
            values.reserve(size * kStartColumns.size());
            for (int r = 0; r < size; ++r) {
                const auto &[start, end] = rows[next + r];
                const Row &row = start->row;
                const QString startedAt = serverTimeOf(c, start->queuedAt);
                values << row.key << row.spid << row.type << row.function << row.place << row.text << startedAt
                       << startedAt;
                if (end)
                    values << serverTimeOf(c, end->queuedAt) << end->row.text;
                else
                    values << QVariant() << QVariant();
            }
            std::unique_ptr<Cursor> cursor = c.queryPositional(sql, values);
            // Each row's number is drawn in the order of the rows, whatever
            // order RETURNING gives them back in.
            std::vector<qint64> registros;
            while (cursor->next())
                registros.push_back(cursor->value(0).toLongLong());
            std::sort(registros.begin(), registros.end());
            for (std::size_t r = 0; r < registros.size() && r < static_cast<std::size_t>(size); ++r)
                written[rows[next + r].first->number] = registros[r];
            next += size;
        }
    }
}
