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
    auto it = mIndex.constFind(column);
    if (it == mIndex.constEnd())
        it = mIndex.insert(column, mRows.columnIndex(column.toUpper()));
    return *it < 0 ? QVariant() : mRows.value(mRow, *it);
}
