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

#include "common/db/StoredDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// Turns the values a cursor gave by rawValue() into what value() gives,
// after the cursor is gone.
class CellDecoder
{
public:
    virtual ~CellDecoder() = default;
    virtual QVariant decode(int column, const QVariant &raw) const = 0;
    // The wall clock of a raw date-time cell in the plain stored form, read
    // without building a local date-time (a view showing it needs only
    // its text); false for anything else.
    virtual bool storedDateTime(int, const QVariant &, StoredDateTime::Parts *) const { return false; }
};

// A whole result a cursor has read, kept after the cursor is gone, whose
// cells are converted one at a time when someone reads them: a caller that
// holds many rows pays for the cells it shows, not for every cell read.
// Immutable, so rows copied from it may share it.
class KeptRows
{
public:
    virtual ~KeptRows() = default;
    virtual int rowCount() const = 0;
    // The cell as value() gives it; NULL out of range.
    virtual QVariant value(int row, int column) const = 0;
    // As CellDecoder::storedDateTime().
    virtual bool storedDateTime(int, int, StoredDateTime::Parts *) const { return false; }
};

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
    // By default the driver's names, read once when first asked for.
    virtual QString columnName(int column) const;
    virtual QVariant value(int column) const = 0;
    // The value as the row holds it, before the conversion value() makes
    // (dates and exact numbers stay the stored text or number), for callers
    // that keep many rows and convert only the cells someone reads, through
    // decoder(). The default is value() itself.
    virtual QVariant rawValue(int column) const { return value(column); }
    // Converts this cursor's raw values; shared, so kept rows outlive the
    // cursor. Null when rawValue() is value().
    virtual std::shared_ptr<const CellDecoder> decoder() const { return nullptr; }
    // The whole result, when the backend holds it whole in memory anyway
    // (PostgreSQL), so that keeping its rows copies nothing; rowIndex() is
    // the current row's place in it. Null when rows arrive one at a time.
    virtual std::shared_ptr<const KeptRows> keptRows() const { return nullptr; }
    virtual int rowIndex() const { return -1; }

    int columnIndex(const QString &name) const;
    // NULL when the column does not exist.
    QVariant value(const QString &name) const;
    QStringList columnNames() const;

protected:
    Cursor() = default;
    // The name as the driver gives it, asked for only when someone wants
    // names: most statements are read by position.
    virtual QString driverColumnName(int) const { return {}; }

private:
    mutable QStringList mNames;
};

class RowSet
{
public:
    RowSet() = default;
    static RowSet readAll(Cursor &cursor);
    // One row already read; `columns` upper-cased, as a cursor names them.
    static RowSet ofRow(const QStringList &columns, const QVariantList &row);
    // Rows already read (a result with some rows taken out).
    static RowSet ofRows(const QStringList &columns, QList<QVariantList> rows);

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
