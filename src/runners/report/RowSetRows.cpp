/*
 * Walks a RowSet starting before its first row. next() stops one past the last row, so later calls
 * keep returning false, and value() gives an invalid QVariant outside the rows or for a column the
 * rows lack.
 */
#include "runners/report/RowSetRows.h"

bool RowSetRows::next()
{
    if (mRow < mRows.rowCount())
        ++mRow;
    return mRow < mRows.rowCount();
}

QVariant RowSetRows::value(const QString &column) const
{
    if (mRow < 0 || mRow >= mRows.rowCount())
        return {};
    const int index = mIndex.of(mRows, column);
    return index < 0 ? QVariant() : mRows.value(mRow, index);
}
