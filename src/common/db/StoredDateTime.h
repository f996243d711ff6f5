// Date-times as both databases hold them: the local wall-clock text
// "yyyy-MM-dd HH:mm:ss.zzz" (SQLite) or a TIMESTAMP the server writes in ISO
// style (PostgreSQL), read and written as local QDateTime.
//
// Reading and writing them is on the path of every row of every grid, so
// the fixed forms are read and written by hand here, not through QDateTime's
// format parser, and the time zone is read once per process (see the .cpp),
// not once per value.
#pragma once

#include <QByteArray>
#include <QDateTime>

namespace StoredDateTime {

// "yyyy-MM-dd HH:mm:ss.zzz" of a date-time's local wall clock.
QByteArray format(const QDateTime &dateTime);

// The same text written at `out`, which has room for FormattedSize bytes,
// for a year from 1 to 9999; false, with nothing written, for any other
// date-time (format() writes those as Qt does).
constexpr int FormattedSize = 23;
bool formatInto(const QDateTime &dateTime, char *out);

// A stored wall clock, field by field, read without any time-zone work.
struct Parts
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    bool hasTime() const { return hour || minute || second || msec; }
};

// Reads "yyyy-MM-dd", or that followed by ' ' or 'T' and "HH:mm",
// "HH:mm:ss" or "HH:mm:ss." with 1 to 6 digits (milliseconds kept, finer
// digits dropped). Anything else, a zone suffix or an impossible day
// included, gives false.
bool parseParts(const char *text, qsizetype size, Parts *parts);

// parseParts() as a local date-time (localDateTime()). Anything else gives
// an invalid QDateTime: the caller's general parser takes it.
QDateTime parse(const char *text, qsizetype size);

// The wall clock as a local date-time. A wall clock the clocks skipped when
// they moved forward (in Brazil at midnight, so a plain date on that day is
// one) has no local date-time; it keeps its wall clock at the offset in
// force before the change, so that it shows and is written back as stored
// and names the instant just after the change.
QDateTime localDateTime(QDate date, QTime time);

} // namespace StoredDateTime
