// How much room a bound value's text takes at most, for the bindings that
// write every value of a statement into one buffer sized beforehand, so
// that nothing bound in place moves while the rest is written; and the
// stored text of a bound date or date-time.
#pragma once

#include "common/db/StoredDateTime.h"

#include <QStringEncoder>
#include <QVariant>

#include <cstddef>

// The UTF-8 of a text, the stored form of a date or date-time; 0 for values
// bound some other way.
inline std::size_t textRoom(const QVariant &v, const QStringEncoder &utf8)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<std::size_t>(utf8.requiredSpace(static_cast<const QString *>(v.constData())->size()));
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return StoredDateTime::FormattedSize;
    default:
        return 0;
    }
}

// StoredDateTime::formatInto() of a bound QDate or QDateTime. A date is its
// wall clock at midnight: given as UTC, which asks no time zone, it writes
// the same text a local date-time of it writes, without the C library's
// mktime that building the local one costs per date bound (a file of dates
// binds hundreds of thousands).
inline bool formatBoundDateInto(const QVariant &v, char *out)
{
    if (v.typeId() == QMetaType::QDate)
        return StoredDateTime::formatInto(QDateTime(*static_cast<const QDate *>(v.constData()), QTime(0, 0), Qt::UTC),
                                          out);
    return StoredDateTime::formatInto(*static_cast<const QDateTime *>(v.constData()), out);
}

// The text of a bound date or date-time that formatBoundDateInto() does not
// write (a year outside 1 to 9999), as QDateTime writes it.
inline QByteArray formattedBoundDate(const QVariant &v)
{
    return StoredDateTime::format(v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0))
                                                                 : *static_cast<const QDateTime *>(v.constData()));
}

// The UTF-8 of `text` written at `out` (room for textRoom() of it), by the
// encoder `utf8`, which must be stateless. Bound texts are mostly short and
// ASCII, whose UTF-8 is their own bytes: those are copied without a call of
// the encoder, which costs more than the copy for a text of a few letters.
inline char *appendUtf8(QStringEncoder &utf8, char *out, const QString &text)
{
    const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i < size && from[i] < 0x80; ++i)
        out[i] = static_cast<char>(from[i]);
    if (i == size)
        return out + size;
    return utf8.appendToBuffer(out + i, QStringView(from + i, size - i));
}
