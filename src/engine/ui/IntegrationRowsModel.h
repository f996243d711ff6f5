// The rows posted for one record into an integration's target, as the
// integration viewer shows them: one column per field title, in the order
// the titles were read, headed by the title; a title whose column the target
// lacks keeps its column, empty and not editable.
//
// Promises:
// - show() and clear() replace everything in one reset, so a view (or the
//   transposed proxy of the vertical grid) is told once, not once per row.
// - The rows are kept as they were read and a cell's text is made only when
//   a view asks for it: a record with many posted rows costs what is
//   painted, not what is stored.
// - An edit is handed to `edited` with the typed text, which writes it or
//   refuses; the model keeps the value as read until it is shown again.
#pragma once

#include "common/db/Cursor.h"

#include <QAbstractTableModel>

#include <functional>

class IntegrationRowsModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit IntegrationRowsModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // `columns` (upper-cased field names) headed by `titles`, over `rows`.
    void show(const QStringList &columns, const QStringList &titles, RowSet rows);
    void clear();

    // The field of column `column`, and a row's value there as read (NULL
    // for a field the target lacks).
    QString field(int column) const { return mColumns.value(column); }
    QVariant storedValue(int row, int column) const;

    // Told of a typed change of a cell; empty: nothing is editable.
    std::function<void(int row, int column, const QString &text)> edited;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QStringList mColumns;
    QStringList mTitles;
    // Column -> index in mRows' columns; -1 where the target lacks it.
    QList<int> mAt;
    RowSet mRows;
};
