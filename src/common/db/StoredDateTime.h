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

// Reads "yyyy-MM-dd", or that followed by ' ' or 'T' and "HH:mm",
// "HH:mm:ss" or "HH:mm:ss." with 1 to 6 digits (milliseconds kept, finer
// digits dropped), as a local date-time. Anything else, a zone suffix
// included, gives an invalid QDateTime: the caller's general parser takes it.
QDateTime parse(const char *text, qsizetype size);

} // namespace StoredDateTime
