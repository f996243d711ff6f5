// A result held in the test: rows given as lists, read as any statement's.
#pragma once

#include "common/db/Cursor.h"

// Lets tests build a RowSet from literal values with no database, through the same Cursor
// interface a statement uses.
class ListCursor : public Cursor
{
public:
    ListCursor(QStringList columns, QList<QVariantList> rows) : mColumns(std::move(columns)), mRows(std::move(rows)) {}
    // mAt starts at -1, so the first next() moves to row 0; with no rows it returns false at once.
    bool next() override { return ++mAt < mRows.size(); }
    int columnCount() const override { return static_cast<int>(mColumns.size()); }
    // An out-of-range column gives an invalid QVariant, since QList::value returns a default
    // value.
    QVariant value(int column) const override { return mRows[mAt].value(column); }

    // Reads every row through a temporary cursor, so the returned RowSet does not depend on it.
    static RowSet rows(const QStringList &columns, const QList<QVariantList> &rows)
    {
        ListCursor c(columns, rows);
        return RowSet::readAll(c);
    }

protected:
    QString driverColumnName(int column) const override { return mColumns.value(column); }

private:
    QStringList mColumns;
    QList<QVariantList> mRows;
    qsizetype mAt = -1;
};
