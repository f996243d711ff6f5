#include "common/db/ServerClock.h"

#include "common/db/Connection.h"
#include "common/db/StoredDateTime.h"

namespace {

constexpr auto kRefresh = std::chrono::seconds(10);

} // namespace

void ServerClock::readIfStale(Connection &connection, Clock::time_point now)
{
    if (mReadAt == Clock::time_point() || now - mReadAt > kRefresh) {
        mServerMs =
            connection.selectValue(QStringLiteral("SELECT ") + connection.dialect().localClockMilliseconds()).toLongLong();
        mReadAt = Clock::now();
    }
}

qint64 ServerClock::millisecondsAt(Connection &connection, Clock::time_point moment)
{
    readIfStale(connection, Clock::now());
    return mServerMs + std::chrono::duration_cast<std::chrono::milliseconds>(moment - mReadAt).count();
}

qint64 ServerClock::millisecondsNow(Connection &connection)
{
    const Clock::time_point moment = Clock::now();
    readIfStale(connection, moment);
    return mServerMs + std::chrono::duration_cast<std::chrono::milliseconds>(moment - mReadAt).count();
}

QDateTime ServerClock::now(Connection &connection)
{
    // The milliseconds count the server's wall clock, not an instant: read
    // back without a zone, they give its date and time as they stand. The
    // stored-value path makes the local date-time: it keeps each day's
    // offset, where Qt would ask the zone's rules on every post.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(millisecondsNow(connection), Qt::UTC);
    return StoredDateTime::localDateTime(wall.date(), wall.time());
}
