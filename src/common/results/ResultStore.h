// A query's whole result as a grid holds it: the cells are kept the way the
// backend gave them and converted when someone reads them.
//
// Promises:
// - value() gives what the cursor's value() gave for the same cell, on
//   every backend.
// - A PostgreSQL result, which the driver holds whole in memory anyway, is
//   kept as it arrived: nothing is copied. SQLite's cells are packed per
//   column (a type byte, eight bytes of number or text offset, the text's
//   bytes), about the size of the values themselves; no QVariant is made
//   per cell until someone reads it.
// - Copies share the cells. Rows read into a store with readMore() appear
//   in every copy of it; the rows already there never change.
#pragma once

#include "common/db/Cursor.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class Decimal;

class ResultStore
{
public:
    ResultStore();

    // Every row `cursor` has left.
    static ResultStore read(Cursor &cursor);
    // The columns of `cursor` and no rows yet; readMore() reads them.
    static ResultStore open(Cursor &cursor);
    // Up to `maxRows` more rows of `cursor`, the one open() was given;
    // false once it has no more.
    bool readMore(Cursor &cursor, int maxRows);
    // Rows already read elsewhere, shared, not copied.
    static ResultStore ofRows(RowSet rows);

    int rowCount() const;
    int columnCount() const;
    const QStringList &columns() const;
    // -1 when the result has no such column; `name` in any case.
    int columnIndex(const QString &name) const;
    // NULL out of range.
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    // The cell as Decimal::fromVariant(value()) gives it, made straight
    // from the stored cell (a grid sums whole columns); false for NULL and
    // for what is not a number.
    bool decimal(int row, int column, Decimal *out) const;
    // Each row's number among the distinct stored forms of `column`'s cells
    // (numbered as they first appear), and the value of each form: a
    // grouping converts one cell per form instead of one per row. Cells of
    // equal value may still have different forms (an integer and a real).
    QList<QVariant> distinctForms(int column, std::vector<int> *ofRow) const;
    // The rows as a RowSet (for callers that want one): shared when the
    // store was made from one, converted otherwise.
    RowSet toRowSet() const;

private:
    struct Body;
    std::shared_ptr<Body> d;
};
