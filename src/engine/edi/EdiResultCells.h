// One row at a time of a record type's query, as the export's line writer
// reads it: a cell in its typed form straight from the driver (SQLite's
// own cells, PostgreSQL's text) where its column's type tells what value()
// would make of it, else value() itself.
//
// Promises: a cell given typed formats as the QVariant value() gives would
// (a text the same characters, a number the same exact Decimal and the
// same floating-point-ness, a date-time the same wall clock); any cell the
// driver converts in its own ways (a double column on PostgreSQL, a
// time-zoned stamp, a text in a NUMERIC column on SQLite) is not given, and
// its reader falls back to value(). A RowSet's rows give no typed cells.
#pragma once

#include "common/Decimal.h"
#include "common/db/StoredDateTime.h"

#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class CellDecoder;
class Cursor;
class DecimalDecoder;
class DecimalRows;
class KeptRows;
class RawCellSource;
class RawRowsSource;
class RowSet;
enum class RawColumn : quint8;

class EdiResultCells
{
public:
    struct Cell
    {
        enum Kind { Null, Text, Number, DateTime };
        Kind kind = Null;
        // Text: UTF-8, valid until the row changes.
        const char *utf8 = nullptr;
        int size = 0;
        Decimal number;
        // Number: value() is a floating-point or scaled value.
        bool floating = false;
        StoredDateTime::Parts parts;
    };

    // The cursor's current row, whichever row that is when asked.
    explicit EdiResultCells(const Cursor &cursor);
    // Row `row` of `rows`.
    EdiResultCells(const RowSet &rows, qsizetype row);
    ~EdiResultCells();
    EdiResultCells(const EdiResultCells &) = delete;
    EdiResultCells &operator=(const EdiResultCells &) = delete;

    // Upper-cased, as a cursor names them; the same list for every row.
    const QStringList &columns() const { return mColumns; }
    QVariant value(int column) const;
    // False when the cell must be read through value().
    bool cell(int column, Cell *out) const;

private:
    bool sqliteCell(int column, Cell *out) const;
    bool keptCell(int column, Cell *out) const;

    const Cursor *mCursor = nullptr;
    const RowSet *mRows = nullptr;
    qsizetype mRow = 0;
    QStringList mColumns;
    std::vector<RawColumn> mKinds;
    // SQLite: the cursor's own cells and its decoder.
    const RawCellSource *mRaw = nullptr;
    std::shared_ptr<const CellDecoder> mDecoder;
    const DecimalDecoder *mDecimals = nullptr;
    // PostgreSQL: the whole result the cursor walks.
    std::shared_ptr<const KeptRows> mKept;
    const RawRowsSource *mKeptRaw = nullptr;
    const DecimalRows *mKeptDecimals = nullptr;
};
