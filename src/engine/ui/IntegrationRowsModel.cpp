/*
 * A table model over one read RowSet whose columns are picked and ordered by a list of field
 * names. show() turns each name into its index among the rows' columns once, and data(), flags()
 * and storedValue() read through that map, so a name the rows lack becomes an empty column that
 * cannot be edited. Edits are never stored here: setData() passes the typed text to the `edited`
 * callback.
 */
#include "engine/ui/IntegrationRowsModel.h"

void IntegrationRowsModel::show(const QStringList &columns, const QStringList &titles, RowSet rows)
{
    beginResetModel();
    mColumns = columns;
    mTitles = titles;
    mRows = std::move(rows);
    // Rebuilt in the order of mColumns, so view column i reads the rows' column mAt[i]; a name the
    // rows lack keeps its place with a negative index.
    mAt.clear();
    mAt.reserve(mColumns.size());
    for (const QString &column : std::as_const(mColumns))
        mAt << mRows.columnIndex(column);
    endResetModel();
}

void IntegrationRowsModel::clear()
{
    beginResetModel();
    mColumns.clear();
    mTitles.clear();
    mAt.clear();
    mRows = RowSet();
    endResetModel();
}

QVariant IntegrationRowsModel::storedValue(int row, int column) const
{
    // A row or column out of range, or a field the rows lack, gives a null QVariant instead of
    // reaching mRows.
    if (row < 0 || row >= mRows.rowCount() || column < 0 || column >= mAt.size() || mAt.at(column) < 0)
        return {};
    return mRows.value(row, mAt.at(column));
}

int IntegrationRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mRows.rowCount());
}

int IntegrationRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant IntegrationRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit get text, with an empty string for a missing field, while UserRole
        // hands views the value as read.
        return mAt.value(index.column(), -1) < 0 ? QString() : storedValue(index.row(), index.column()).toString();
    case Qt::UserRole:
        return storedValue(index.row(), index.column());
    default:
        return {};
    }
}

QVariant IntegrationRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return mTitles.value(section);
    // The vertical header numbers rows from one: section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags IntegrationRowsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // An empty std::function tests false, so with no `edited` callback no cell is editable.
    if (index.isValid() && edited && mAt.value(index.column(), -1) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool IntegrationRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Going through flags() applies the same callback and missing-field rules; true is returned
    // although the stored value stays as read.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    edited(index.row(), index.column(), value.toString());
    return true;
}
