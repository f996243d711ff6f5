#include "common/db/StoredDateTime.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// With TZ unset, glibc checks /etc/localtime again on every local-time
// conversion, and Qt converts on every local QDateTime it builds: a read of
// the zone file's status per date read from a table. Naming that same file
// in TZ makes glibc read it once. Done before main, while the process has a
// single thread, because changing the environment later races every thread
// that reads it; a zone the user set is left alone.
const bool gZoneReadOnce = [] {
    const char *zone = std::getenv("TZ");
    if (!zone || !*zone)
        setenv("TZ", ":/etc/localtime", 0);
    return true;
}();

bool digits(const char *p, int count, int *value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// Building a local date-time from its wall clock makes Qt ask the C
// library's mktime, which walks the zone's rules several times over, where
// one localtime (fromMSecsSinceEpoch) does once the offset is known. Most
// days have one offset from start to end, and the dates read in a row fall
// on few days: the offset of each day read lately is kept, per thread.
constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kEpochJulianDay = 2440588;
// More than any change of a zone's offset, so that a day is taken as steady
// only when no change happens near enough to it to make one of its wall
// clocks skipped or lived twice.
constexpr qint64 kMargin = 3 * 3600000;

qint64 wallMs(QDate date, QTime time)
{
    return (date.toJulianDay() - kEpochJulianDay) * kMsPerDay + time.msecsSinceStartOfDay();
}

int offsetAt(qint64 utcMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    return static_cast<int>((wallMs(local.date(), local.time()) - utcMs) / 1000);
}

// The zone as the C library last read it: the offsets kept are dropped
// when it changes (a test names another zone in TZ).
struct Zone
{
    const char *standardName = nullptr;
    const char *daylightName = nullptr;
    long standardOffset = 0;
    int hasDaylight = 0;
    bool operator==(const Zone &) const = default;
};

Zone currentZone()
{
    return {tzname[0], tzname[1], timezone, daylight};
}

struct DayOffset
{
    qint64 day = std::numeric_limits<qint64>::min();
    Zone zone;
    int offset = 0;
    bool steady = false;
};

thread_local std::array<DayOffset, 64> tDayOffsets;

const DayOffset &dayOffset(QDate date)
{
    const qint64 day = date.toJulianDay();
    DayOffset &known = tDayOffsets[static_cast<size_t>(day) % tDayOffsets.size()];
    if (known.day == day && known.zone == currentZone())
        return known;
    const qint64 start = (day - kEpochJulianDay) * kMsPerDay;
    const qint64 noon = start + kMsPerDay / 2;
    const int offset = offsetAt(noon - qint64(offsetAt(noon)) * 1000);
    const qint64 utcStart = start - qint64(offset) * 1000;
    known.day = day;
    known.zone = currentZone();
    known.offset = offset;
    known.steady = offsetAt(utcStart - kMargin) == offset && offsetAt(utcStart + kMsPerDay + kMargin) == offset;
    return known;
}

// The local date-time of a wall clock on a steady day, the same value
// QDateTime(date, time) makes; invalid when the day is not steady.
QDateTime steadyDayDateTime(QDate date, QTime time)
{
    const DayOffset &known = dayOffset(date);
    if (!known.steady)
        return {};
    QDateTime local = QDateTime::fromMSecsSinceEpoch(wallMs(date, time) - qint64(known.offset) * 1000, Qt::LocalTime);
    if (local.date() != date || local.time() != time)
        return {};
    return local;
}

// Even one localtime per value is most of a date's read, and the values of
// a table repeat: a task's start and deadline, a due date, any date kept
// without its time falls on few wall clocks, read over and over. The local
// date-times made lately are kept per thread by wall clock, for the zone
// they were made in, so a repeated one costs no call of the C library.
struct KnownDateTime
{
    qint64 wall = std::numeric_limits<qint64>::min();
    Zone zone;
    QDateTime value;
};

thread_local std::array<KnownDateTime, 256> tKnownDateTimes;

KnownDateTime &knownSlot(qint64 wall)
{
    // Fibonacci hashing: dates at midnight are multiples of a day's
    // milliseconds, which a plain remainder would crowd into few slots.
    const quint64 h = static_cast<quint64>(wall) * 0x9E3779B97F4A7C15ull;
    return tKnownDateTimes[static_cast<size_t>(h >> 56)];
}

void put(char *p, int count, int value)
{
    for (int i = count - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

namespace StoredDateTime {

bool formatInto(const QDateTime &dateTime, char *p)
{
    const QDate date = dateTime.date();
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1 || year > 9999)
        return false;
    const QTime t = dateTime.time();
    put(p, 4, year);
    p[4] = '-';
    put(p + 5, 2, month);
    p[7] = '-';
    put(p + 8, 2, day);
    p[10] = ' ';
    put(p + 11, 2, t.hour());
    p[13] = ':';
    put(p + 14, 2, t.minute());
    p[16] = ':';
    put(p + 17, 2, t.second());
    p[19] = '.';
    put(p + 20, 3, t.msec());
    return true;
}

QByteArray format(const QDateTime &dateTime)
{
    QByteArray text(FormattedSize, Qt::Uninitialized);
    if (!formatInto(dateTime, text.data()))
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    return text;
}

bool parseParts(const char *p, qsizetype size, Parts *parts)
{
    Parts r;
    if (size < 10 || !digits(p, 4, &r.year) || p[4] != '-' || !digits(p + 5, 2, &r.month) || p[7] != '-'
        || !digits(p + 8, 2, &r.day))
        return false;
    if (size > 10) {
        if ((p[10] != ' ' && p[10] != 'T') || size < 16 || !digits(p + 11, 2, &r.hour) || p[13] != ':'
            || !digits(p + 14, 2, &r.minute))
            return false;
        qsizetype at = 16;
        if (size > at) {
            if (p[at] != ':' || size < at + 3 || !digits(p + at + 1, 2, &r.second))
                return false;
            at += 3;
        }
        if (size > at) {
            const qsizetype fraction = size - at - 1;
            if (p[at] != '.' || fraction < 1 || fraction > 6)
                return false;
            int value = 0;
            if (!digits(p + at + 1, static_cast<int>(fraction), &value))
                return false;
            for (qsizetype i = fraction; i < 3; ++i)
                value *= 10;
            for (qsizetype i = fraction; i > 3; --i)
                value /= 10;
            r.msec = value;
        }
    }
    if (!QDate::isValid(r.year, r.month, r.day) || !QTime::isValid(r.hour, r.minute, r.second, r.msec))
        return false;
    *parts = r;
    return true;
}

QDateTime parse(const char *p, qsizetype size)
{
    Parts r;
    if (!parseParts(p, size, &r))
        return {};
    return localDateTime(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute, r.second, r.msec));
}

QDateTime localDateTime(QDate date, QTime time)
{
    if (date.isValid() && time.isValid()) {
        const qint64 wall = wallMs(date, time);
        KnownDateTime &known = knownSlot(wall);
        if (known.wall == wall && known.zone == currentZone())
            return known.value;
        if (QDateTime steady = steadyDayDateTime(date, time); steady.isValid()) {
            // The zone as it stands after the conversion, which may have
            // read a new one.
            known = {wall, currentZone(), steady};
            return steady;
        }
    }
    QDateTime local(date, time);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // A gap lasts an hour or two, so the same wall clock a day earlier is on
    // the offset the clocks left.
    const QDateTime before(date.addDays(-1), time);
    if (!before.isValid())
        return local;
    return QDateTime(date, time, Qt::OffsetFromUTC, before.offsetFromUtc());
}

} // namespace StoredDateTime
