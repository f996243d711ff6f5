/*
 * Gives the line writer typed cells of the current row. The cursor constructor decides once which
 * raw source applies: the whole kept result, or the cursor's own cells with its decoder. It also
 * records each column's kind. cell() then goes to sqliteCell or keptCell and returns false
 * whenever the cell must be read through value(). A RowSet-backed instance has neither source, so
 * its cell() always returns false.
 */
#include "engine/edi/EdiResultCells.h"

#include "common/db/Cursor.h"
#include "common/db/RawCells.h"

namespace {

// A wall clock a local date-time keeps as stored (DisplayFormat writes
// other years through Qt, which the fallback keeps).
bool ediWallClock(const char *text, int size, StoredDateTime::Parts *parts)
{
    // Stamps outside years 1 to 9999 are refused here, so they go through value().
    return StoredDateTime::parseParts(text, size, parts) && parts->year >= 1 && parts->year <= 9999;
}

} // namespace

EdiResultCells::EdiResultCells(const Cursor &cursor) : mCursor(&cursor), mColumns(cursor.columnNames())
{
    const RawColumns *kinds = nullptr;
    if ((mKept = cursor.keptRows())) {
        mKeptRaw = RawCells::of(*mKept);
        mKeptDecimals = RawCells::decimalsOf(*mKept);
        kinds = RawCells::columnsOf(*mKept);
        // If any piece of the kept source is missing, kinds stays null and the raw pointers are
        // cleared below, so cell() never works from a partial source.
        if (!mKeptRaw || !mKeptDecimals)
            kinds = nullptr;
    } else if ((mRaw = RawCells::of(cursor)) && (mDecoder = cursor.decoder())) {
        mDecimals = RawCells::decimalsOf(*mDecoder);
        kinds = mDecimals ? RawCells::columnsOf(*mDecoder) : nullptr;
    }
    // A cursor that cannot say is read through value() alone.
    mKinds.assign(size_t(mColumns.size()), RawColumn::Other);
    if (kinds) {
        for (int c = 0; c < int(mColumns.size()); ++c)
            mKinds[size_t(c)] = kinds->rawColumn(c);
    } else {
        mRaw = nullptr;
        mKeptRaw = nullptr;
    }
}

EdiResultCells::EdiResultCells(const RowSet &rows, qsizetype row) : mRows(&rows), mRow(row), mColumns(rows.columns())
{
}

EdiResultCells::~EdiResultCells() = default;

QVariant EdiResultCells::value(int column) const
{
    return mCursor ? mCursor->value(column) : mRows->value(mRow, column);
}

bool EdiResultCells::cell(int column, Cell *out) const
{
    // The constructor sets at most one of mRaw and mKeptRaw.
    if (mRaw)
        return sqliteCell(column, out);
    if (mKeptRaw)
        return keptCell(column, out);
    return false;
}

bool EdiResultCells::sqliteCell(int column, Cell *out) const
{
    RawCell raw;
    if (!mRaw->rawCell(column, &raw))
        return false;
    const RawColumn kind = mKinds[size_t(column)];
    switch (raw.type) {
    case RawCell::Null:
        out->kind = Cell::Null;
        return true;
    case RawCell::Integer:
        // A whole number, or a NUMERIC's with its places: the decoder's
        // Decimal is value()'s number either way.
        if (!mDecimals->decimal(column, QVariant::fromValue(qlonglong(raw.integer)), &out->number))
            return false;
        out->kind = Cell::Number;
        out->floating = out->number.scale() > 0;
        return true;
    case RawCell::Real:
        if (!mDecimals->decimal(column, QVariant(raw.real), &out->number))
            return false;
        out->kind = Cell::Number;
        // Outside a NUMERIC column value() is the double itself.
        out->floating = kind != RawColumn::Exact || out->number.scale() > 0;
        return true;
    case RawCell::Text:
        // Text is given typed only in Text columns; text in a NUMERIC column falls back to
        // value().
        if (kind != RawColumn::Text)
            return false;
        out->kind = Cell::Text;
        out->utf8 = raw.data;
        out->size = raw.size;
        return true;
    case RawCell::Bytes:
        if (kind != RawColumn::DateTime || !ediWallClock(raw.data, raw.size, &out->parts))
            return false;
        out->kind = Cell::DateTime;
        return true;
    }
    return false;
}

bool EdiResultCells::keptCell(int column, Cell *out) const
{
    // The row index is read on each call, so the cell follows the cursor as it moves.
    const int row = mCursor->rowIndex();
    RawCell raw;
    if (!mKeptRaw->rawCell(row, column, &raw))
        return false;
    if (raw.type == RawCell::Null) {
        out->kind = Cell::Null;
        return true;
    }
    // Kept cells are interpreted by the column's kind, not by the cell's own type; an Other column
    // falls back to value().
    switch (mKinds[size_t(column)]) {
    case RawColumn::Text:
        out->kind = Cell::Text;
        out->utf8 = raw.data;
        out->size = raw.size;
        return true;
    case RawColumn::Whole:
    case RawColumn::Exact:
        if (!mKeptDecimals->decimal(row, column, &out->number))
            return false;
        out->kind = Cell::Number;
        out->floating = out->number.scale() > 0;
        return true;
    case RawColumn::DateTime:
        if (!ediWallClock(raw.data, raw.size, &out->parts))
            return false;
        out->kind = Cell::DateTime;
        return true;
    case RawColumn::Other:
        break;
    }
    return false;
}
