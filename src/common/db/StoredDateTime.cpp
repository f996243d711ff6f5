#include "common/db/StoredDateTime.h"

#include <cstdlib>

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

void put(char *p, int count, int value)
{
    for (int i = count - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

namespace StoredDateTime {

QByteArray format(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    QByteArray text(23, Qt::Uninitialized);
    char *p = text.data();
    put(p, 4, d.year());
    p[4] = '-';
    put(p + 5, 2, d.month());
    p[7] = '-';
    put(p + 8, 2, d.day());
    p[10] = ' ';
    put(p + 11, 2, t.hour());
    p[13] = ':';
    put(p + 14, 2, t.minute());
    p[16] = ':';
    put(p + 17, 2, t.second());
    p[19] = '.';
    put(p + 20, 3, t.msec());
    return text;
}

QDateTime parse(const char *p, qsizetype size)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (size < 10 || !digits(p, 4, &year) || p[4] != '-' || !digits(p + 5, 2, &month) || p[7] != '-'
        || !digits(p + 8, 2, &day))
        return {};
    if (size > 10) {
        if ((p[10] != ' ' && p[10] != 'T') || size < 16 || !digits(p + 11, 2, &hour) || p[13] != ':'
            || !digits(p + 14, 2, &minute))
            return {};
        qsizetype at = 16;
        if (size > at) {
            if (p[at] != ':' || size < at + 3 || !digits(p + at + 1, 2, &second))
                return {};
            at += 3;
        }
        if (size > at) {
            const qsizetype fraction = size - at - 1;
            if (p[at] != '.' || fraction < 1 || fraction > 6)
                return {};
            int value = 0;
            if (!digits(p + at + 1, static_cast<int>(fraction), &value))
                return {};
            for (qsizetype i = fraction; i < 3; ++i)
                value *= 10;
            for (qsizetype i = fraction; i > 3; --i)
                value /= 10;
            ms = value;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace StoredDateTime
