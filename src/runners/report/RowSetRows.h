// Report rows over a result already read whole.
#pragma once

#include "common/db/Cursor.h"
#include "runners/report/ReportData.h"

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
    // Column positions by the names asked for, found once: the layouter
    // asks per cell, and a few names searched in a short list cost less
    // than hashing them for every sub-report run.
    mutable QList<std::pair<QString, int>> mIndex;
};
