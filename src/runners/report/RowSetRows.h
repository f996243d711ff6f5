// Report rows over a result already read whole.
#pragma once

#include "common/db/Cursor.h"
#include "runners/report/ReportData.h"

#include <algorithm>

// Column positions by the names asked for, found once: the layouter asks
// per cell, and a few names searched in a short list cost less than hashing
// them for every sub-report run.
class ReportColumnIndex
{
public:
    // The position of `column` in `rows` (anything with columnIndex()), -1
    // when it has none.
    template <class Rows>
    int of(const Rows &rows, const QString &column) const
    {
        auto it = std::find_if(mIndex.cbegin(), mIndex.cend(), [&](const auto &e) { return e.first == column; });
        if (it != mIndex.cend())
            return it->second;
        const int index = rows.columnIndex(column);
        mIndex.append({column, index});
        return index;
    }

private:
    mutable QList<std::pair<QString, int>> mIndex;
};

class RowSetRows : public ReportRows
{
public:
    explicit RowSetRows(RowSet rows) : mRows(std::move(rows)) {}

    bool next() override;
    QVariant value(const QString &column) const override;
    QStringList columns() const override { return mRows.columns(); }

private:
    RowSet mRows;
    qsizetype mRow = -1;
    ReportColumnIndex mIndex;
};
