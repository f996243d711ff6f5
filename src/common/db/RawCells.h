// A cursor's current row as the driver holds it, for a caller that keeps
// many rows (a query window's whole result) without making a QVariant of
// every cell: it copies the bytes and converts only the cells someone
// reads, through the cursor's decoder(). Cursors that cannot say give
// nothing, and the caller reads rawValue() instead.
#pragma once

#include "common/db/Cursor.h"

struct RawCell
{
    // Text is the UTF-8 that rawValue() gives as a QString, Bytes what it
    // gives as a QByteArray.
    enum Type : quint8 { Null, Integer, Real, Text, Bytes };
    Type type = Null;
    qint64 integer = 0;
    double real = 0;
    // Valid until the cursor moves.
    const char *data = nullptr;
    int size = 0;
};

class RawCellSource
{
public:
    virtual ~RawCellSource() = default;
    // False when the cursor is on no row, `column` is out of range or the
    // cursor does not give that column's cells raw (its caller then reads
    // rawValue()).
    virtual bool rawCell(int column, RawCell *cell) const = 0;
};

// A whole result kept in memory (KeptRows), cell by cell as the driver
// holds it: for PostgreSQL, Null or the text the server sent (Text), which
// the kept rows' value() converts by the column's type.
class RawRowsSource
{
public:
    virtual ~RawRowsSource() = default;
    virtual bool rawCell(int row, int column, RawCell *cell) const = 0;
};

class Decimal;

// What value() makes of a column's cells, told once per column, for a
// caller that formats raw cells itself (the EDI export writes every cell
// of its results) and reads value() only for what it cannot tell.
// SQLite types a cell by how it is stored (integer, real, text, blob): a
// column there says only what its declared type changes.
enum class RawColumn : quint8 {
    // Converted in ways only value() knows: read value().
    Other,
    // SQLite: a cell is value() as stored (a text cell its UTF-8 as a
    // QString). PostgreSQL: a text cell is that QString.
    Text,
    // PostgreSQL: a whole number (the integer types, NUMERIC(p) of 18
    // digits or fewer), which the rows' DecimalRows give exactly.
    Whole,
    // NUMERIC with places (or none declared): value() is the Decimal the
    // decoder's DecimalDecoder (SQLite: of an integer or real cell) or the
    // rows' DecimalRows (PostgreSQL) give.
    Exact,
    // A date or time stamp: a cell StoredDateTime::parseParts() reads is
    // the local date-time of that wall clock; other cells go through value().
    DateTime,
};

class RawColumns
{
public:
    virtual ~RawColumns() = default;
    virtual RawColumn rawColumn(int column) const = 0;
};

// A cell as the exact number Decimal::fromVariant() makes of what value()
// gives, without that QVariant (a grid sums every cell of a column); false
// for NULL and for what is not a number. A decoder (CellDecoder) says it
// of a raw cell its cursor gave, kept rows of a cell they hold.
class DecimalDecoder
{
public:
    virtual ~DecimalDecoder() = default;
    virtual bool decimal(int column, const QVariant &raw, Decimal *out) const = 0;
};

class DecimalRows
{
public:
    virtual ~DecimalRows() = default;
    virtual bool decimal(int row, int column, Decimal *out) const = 0;
};

namespace RawCells {

// Null when `cursor` cannot give its cells raw.
inline const RawCellSource *of(const Cursor &cursor)
{
    return dynamic_cast<const RawCellSource *>(&cursor);
}

inline const RawRowsSource *of(const KeptRows &rows)
{
    return dynamic_cast<const RawRowsSource *>(&rows);
}

// Null when the decoder or rows cannot say.
inline const DecimalDecoder *decimalsOf(const CellDecoder &decoder)
{
    return dynamic_cast<const DecimalDecoder *>(&decoder);
}

inline const DecimalRows *decimalsOf(const KeptRows &rows)
{
    return dynamic_cast<const DecimalRows *>(&rows);
}

// Null when the decoder or rows cannot say.
inline const RawColumns *columnsOf(const CellDecoder &decoder)
{
    return dynamic_cast<const RawColumns *>(&decoder);
}

inline const RawColumns *columnsOf(const KeptRows &rows)
{
    return dynamic_cast<const RawColumns *>(&rows);
}

} // namespace RawCells
