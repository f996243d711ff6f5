#include "common/db/ServerClock.h"

#include "common/db/Connection.h"

namespace {

constexpr auto kRefresh = std::chrono::seconds(10);

} // namespace

qint64 ServerClock::millisecondsAt(Connection &connection, Clock::time_point moment)
{
    if (mReadAt == Clock::time_point() || Clock::now() - mReadAt > kRefresh) {
        mServerMs =
            connection.selectValue(QStringLiteral("SELECT ") + connection.dialect().localClockMilliseconds()).toLongLong();
        mReadAt = Clock::now();
    }
    return mServerMs + std::chrono::duration_cast<std::chrono::milliseconds>(moment - mReadAt).count();
}

QDateTime ServerClock::now(Connection &connection)
{
    // The milliseconds count the server's wall clock, not an instant: read
    // back without a zone, they give its date and time as they stand.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(millisecondsAt(connection, Clock::now()), Qt::UTC);
    return QDateTime(wall.date(), wall.time());
}
