// The number a dictionary object (a form, a cube, a dashboard, a table) is
// given when its NUMID is empty, shared by every designer.
//
// The number is the day of the week (1 = Sunday .. 7 = Saturday) followed
// by the five digits of the seconds since midnight: 100000 .. 786399. Two
// objects stamped on the same weekday at the same second would collide, so
// the number taken is the first one from there on that no row of the table
// holds yet (wrapping from 786399 to 100000). No unique index backs it:
// objects of the central copy and local ones may already share numbers.
#pragma once

#include <QDateTime>
#include <QString>

class Connection;

class ObjectNumber
{
public:
    static constexpr qint64 kFirst = 100000;
    static constexpr qint64 kLast = 786399;

    // The number the clock gives, before any probing.
    static qint64 fromClock(const QDateTime &when);
    // The first number from fromClock(when) on that no NUMID of `table`
    // (a dictionary table on `dictionary`) holds.
    static qint64 next(Connection &dictionary, const QString &table, const QDateTime &when);

    ObjectNumber() = delete;
};
