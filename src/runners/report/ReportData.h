// What the layouter reads: the rows of the pipelines "Master" and "Sub01" ..
// "Sub10". A sub-report's rows are asked for once per row of its parent
// (the master, or the sub-report before it when chained), with the parent
// positioned on that row, so a source can bind the parent's values by name.
#pragma once

#include <QStringList>
#include <QVariant>

#include <memory>

class ReportRows
{
public:
    virtual ~ReportRows() = default;
    // Moves to the next row; false when there is none. Starts before the first.
    virtual bool next() = 0;
    // NULL (an invalid QVariant) for a column the rows do not have.
    virtual QVariant value(const QString &column) const = 0;
    virtual QStringList columns() const = 0;
};

class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;
    virtual std::unique_ptr<ReportRows> master() = 0;
    // The rows of "SubNN" (1..10) for the parent's current row; null when the
    // sub-report has no query, and its region then stays empty.
    virtual std::unique_ptr<ReportRows> sub(int number, const ReportRows &parent) = 0;
    // The parent of "SubNN": 0 for the master, else the sub-report's number.
    virtual int parentOf(int number) const = 0;
};
