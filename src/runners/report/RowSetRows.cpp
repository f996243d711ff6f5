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
    int index = -1;
    auto it = std::find_if(mIndex.cbegin(), mIndex.cend(), [&](const auto &e) { return e.first == column; });
    if (it != mIndex.cend()) {
        index = it->second;
    } else {
        index = mRows.columnIndex(column);
        mIndex.append({column, index});
    }
    return index < 0 ? QVariant() : mRows.value(mRow, index);
}
