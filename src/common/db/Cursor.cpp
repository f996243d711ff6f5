/*
 * Adds name-based column access on top of a cursor's positional reads, and copies a cursor's rows
 * into a RowSet held in memory. Column names come from the driver once, upper-cased, and are
 * cached in mNames. columnIndex, value by name and columnNames all go through columnName, so name
 * lookups ignore case. A RowSet keeps its column list beside its rows and answers NULL for any
 * position out of range.
 */
#include "common/db/Cursor.h"

QString Cursor::columnName(int column) const
{
    // The cache is filled on the first call; a cursor with no columns keeps it empty and asks
    // again each time.
    if (mNames.isEmpty() && columnCount() > 0) {
        const int n = columnCount();
        mNames.reserve(n);
        for (int i = 0; i < n; ++i)
            mNames << driverColumnName(i).toUpper();
    }
    return mNames.value(column);
}

int Cursor::columnIndex(const QString &name) const
{
    const QString upper = name.toUpper();
    for (int i = 0; i < columnCount(); ++i) {
        if (columnName(i) == upper)
            return i;
    }
    return -1;
}

QVariant Cursor::value(const QString &name) const
{
    const int i = columnIndex(name);
    return i >= 0 ? value(i) : QVariant();
}

QStringList Cursor::columnNames() const
{
    QStringList names;
    for (int i = 0; i < columnCount(); ++i)
        names << columnName(i);
    return names;
}

RowSet RowSet::readAll(Cursor &cursor)
{
    RowSet set;
    set.mColumns = cursor.columnNames();
    const int n = cursor.columnCount();
    // Starts from the cursor's current place, so rows already passed with next() are not copied.
    while (cursor.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << cursor.value(i);
        set.mRows << row;
    }
    return set;
}

RowSet RowSet::ofRow(const QStringList &columns, const QVariantList &row)
{
    RowSet set;
    set.mColumns = columns;
    set.mRows << row;
    return set;
}

RowSet RowSet::ofRows(const QStringList &columns, QList<QVariantList> rows)
{
    RowSet set;
    set.mColumns = columns;
    set.mRows = std::move(rows);
    return set;
}

int RowSet::columnIndex(const QString &name) const
{
    return mColumns.indexOf(name.toUpper());
}

QVariant RowSet::value(qsizetype row, int column) const
{
    // The column is checked against that row's own length, since rows given through ofRows may
    // differ in size.
    if (row < 0 || row >= mRows.size() || column < 0 || column >= mRows.at(row).size())
        return {};
    return mRows.at(row).at(column);
}

QVariant RowSet::value(qsizetype row, const QString &column) const
{
    // An unknown name gives -1, which the check above turns into NULL.
    return value(row, columnIndex(column));
}
