// Rows read from one statement.
//
// A Cursor is forward-only and belongs to the connection that made it; it
// must not outlive that connection, and while it is open the connection may
// run other statements (each gets its own prepared handle). Values arrive
// typed the same way on every backend: whole numbers as qlonglong, NUMERIC
// columns with decimals as Decimal, date-times as QDateTime, binary as
// QByteArray, text as QString, NULL as an invalid QVariant.
//
// RowSet is a fully read result, for the many callers that want a few rows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Cursor
{
public:
    virtual ~Cursor() = default;
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // Moves to the next row; false once the rows are exhausted.
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    // Upper-cased, so callers compare names the same way on every backend.
    virtual QString columnName(int column) const = 0;
    virtual QVariant value(int column) const = 0;

    int columnIndex(const QString &name) const;
    // NULL when the column does not exist.
    QVariant value(const QString &name) const;
    QStringList columnNames() const;

protected:
    Cursor() = default;
};

class RowSet
{
public:
    RowSet() = default;
    static RowSet readAll(Cursor &cursor);

    const QStringList &columns() const { return mColumns; }
    const QList<QVariantList> &rows() const { return mRows; }
    qsizetype rowCount() const { return mRows.size(); }
    bool isEmpty() const { return mRows.isEmpty(); }
    bool hasColumns() const { return !mColumns.isEmpty(); }
    int columnIndex(const QString &name) const;
    QVariant value(qsizetype row, int column) const;
    QVariant value(qsizetype row, const QString &column) const;
    // First column of the first row, NULL when there is none.
    QVariant firstValue() const { return value(0, 0); }

private:
    QStringList mColumns;
    QList<QVariantList> mRows;
};
