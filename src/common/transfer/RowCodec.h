// The one encoding of a row's values that the program's transfer files and
// digests share: a snapshot file's rows, a package's per-object digests.
//
// Promises:
// - A value is a tag byte (0 for NULL, else its column's kind letter), a
//   4-byte big-endian length and the bytes: whole numbers and decimals as
//   their exact decimal text, text as UTF-8, date-times as
//   "yyyy-MM-ddTHH:mm:ss.zzz" (the wall clock as stored), bytes as they
//   are. The same value encodes to the same bytes whichever backend read it.
// - Reading is strict: a tag that is neither NULL nor the column's kind, a
//   length past the end, a number, date-time or text that is not exactly in
//   its form, is refused, never guessed at.
#pragma once

#include "common/db/SqlDialect.h"

class Cursor;
class RawCellSource;

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>

class RowCodec
{
public:
    enum class Kind : char {
        Integer = 'I',
        Decimal = 'D',
        Text = 'T',
        DateTime = 'H',
        Bytes = 'B',
    };

    // The kind of a letter of a file's header; nothing for any other.
    static std::optional<Kind> kindOfLetter(const QString &letter);
    static QString letterOf(Kind kind) { return QString(QLatin1Char(static_cast<char>(kind))); }
    // The kind a column the program declares is written as.
    static Kind kindOf(ColumnType type);
    // The kind of a column by the type its server declares ("NUMERIC(15,2)",
    // "timestamp(3) without time zone", "BLOB"...).
    static Kind kindOfDeclared(const QString &declared);

    // Appends `value` as a value of `kind`; false (nothing appended) when the
    // value cannot be written as that kind.
    static bool append(QByteArray &out, Kind kind, const QVariant &value);
    // append() of cursor.value(column), to the byte. `raw` is the cursor's
    // RawCells::of(): the cells a table holds most (NULL, a whole number in
    // a whole-number column, UTF-8 text in a text column) are then written
    // from the driver's own bytes, with no QVariant made of them.
    static bool appendCell(QByteArray &out, Kind kind, const Cursor &cursor, const RawCellSource *raw, int column);
    // The exact decimal text of a whole number (a server's text of an
    // integer cell) appended as append() writes that number in a column of
    // `kind`, Integer or Decimal; false (nothing appended) for another kind
    // or any other text.
    static bool appendWholeText(QByteArray &out, Kind kind, QByteArrayView text);

    // Checks the value at `pos` as a value of `kind` and moves `pos` past
    // it; false with `why` (a short Portuguese reason) when it is malformed.
    // Nothing is made of the value: a file is checked whole before any of
    // its values is wanted.
    static bool skip(QByteArrayView bytes, qsizetype &pos, Kind kind, QString *why);
    // The value at `pos`, which skip() accepted or append() wrote, as the
    // database layer binds it: qlonglong, Decimal, QString, QDateTime,
    // QByteArray, or NULL; `next` is where the value after it starts.
    static QVariant valueAt(QByteArrayView bytes, qsizetype pos, Kind kind, qsizetype *next);

    RowCodec() = delete;
};
