// The fields of a dataset, the layout of the rows that hold their values and
// the columns that key the table.
//
// Promises:
// - Fields keep definition order; names are unique (case-insensitively) and
//   a data field's name is a plain identifier, so it may be joined into SQL.
// - A row holds the data fields' values in `values` and the calculated
//   fields' in `calc`, each in definition order; slot() says where.
// - The key is one or more data fields, the first data field unless set;
//   keyOf() gives a row's key values in key order.
//
// Fields may be added and the key set only while the dataset is inactive;
// the dataset checks that before it calls in.
#pragma once

#include "common/dataset/Field.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class KeptRows;

// One record: data values as the table holds them, calculated values beside.
struct DatasetRow
{
    QVariantList values; // data fields, in field order
    QVariantList calc;   // calculated fields, in field order
    // Bit i set: cell i is not converted yet; the reader converts it on
    // first reading (DatasetReader::cell()) from `source` when the row has
    // one, else from values[i], which holds the cell as the server sent it.
    quint64 raw = 0;
    // The result the row came in and its place there, shared by the rows
    // of one block while any of them has a cell left to convert.
    std::shared_ptr<const KeptRows> source;
    int sourceRow = -1;
};
// Moved as bytes when the run of rows grows: none of its members points
// into itself.
Q_DECLARE_TYPEINFO(DatasetRow, Q_RELOCATABLE_TYPE);

// A row's key: one value per key column, in key order.
using KeyValues = QVariantList;

class FieldSet
{
public:
    // `dataset` is handed to every field; `owner` names it in messages.
    FieldSet(Dataset *dataset, QString owner);
    FieldSet(const FieldSet &) = delete;
    FieldSet &operator=(const FieldSet &) = delete;

    Field &add(FieldDefinition def);
    // Names the key columns, in the order the table is read by.
    void setKey(const QStringList &names);

    const std::vector<std::unique_ptr<Field>> &fields() const { return mFields; }
    int count() const { return static_cast<int>(mFields.size()); }
    Field &at(int index) const { return *mFields.at(static_cast<size_t>(index)); }
    // Case-insensitive; byName throws when absent.
    Field *find(const QString &name) const;
    Field &byName(const QString &name) const;

    // A field's position in DatasetRow::values (data) or ::calc (calculated).
    int slot(int fieldIndex) const { return mSlot.at(fieldIndex); }
    int slot(const Field &f) const { return mSlot.at(f.index()); }
    int dataCount() const { return static_cast<int>(mDataFields.size()); }
    int calcCount() const { return mCalcCount; }
    // Data fields in row order, and their column names.
    const QList<int> &dataFields() const { return mDataFields; }
    const QStringList &dataColumns() const { return mDataColumns; }

    bool hasKey() const { return !mKey.isEmpty(); }
    QList<Field *> keyFields() const;
    const QStringList &keyColumns() const { return mKeyColumns; }
    KeyValues keyOf(const DatasetRow &row) const;
    static bool sameKey(const KeyValues &a, const KeyValues &b);
    // The key values in each key field's normal form; throws UserError when
    // their number differs from the key's or one does not convert.
    KeyValues normalizedKey(const QVariantList &values) const;

    DatasetRow emptyRow() const { return {QVariantList(dataCount()), QVariantList(mCalcCount)}; }

private:
    Dataset *mDataset;
    QString mOwner;
    std::vector<std::unique_ptr<Field>> mFields;
    // Field index by case-folded name: names compare as
    // QString::compare(Qt::CaseInsensitive) does, which folds.
    QHash<QString, int> mByName;
    QList<int> mSlot;       // field index -> position in its row list
    QList<int> mDataFields; // row position -> field index
    QStringList mDataColumns;
    int mCalcCount = 0;
    QList<int> mKey;        // field indexes of the key, in key order
    QStringList mKeyColumns;
    bool mKeySet = false;
};
