/*
 * Serves a ResultStore's rows through the Column list, where each view column maps to a result
 * field. data() converts a cell only when a role asks for it: text for display, the raw value for
 * sorting, the row's own index for RowRole and a colour for the colour column.
 */
#include "modules/ui/CrmRowsModel.h"

#include <QDateTime>

QString CrmRowsModel::cellText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime d = v.toDateTime();
        // A date-time at exactly midnight is taken as a plain date and shown without a time.
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                       : d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    return v.toString();
}

QColor CrmRowsModel::dictionaryColour(qint64 cor)
{
    // The low byte is red, the next green, the third blue: 255 gives pure red and 0xFF0000 pure
    // blue.
    return QColor(int(cor & 0xFF), int((cor >> 8) & 0xFF), int((cor >> 16) & 0xFF));
}

void CrmRowsModel::setRows(ResultStore rows, QList<Column> columns)
{
    beginResetModel();
    mRows = std::move(rows);
    mColumns = std::move(columns);
    endResetModel();
}

void CrmRowsModel::setRows(RowSet rows, QList<Column> columns)
{
    setRows(ResultStore::ofRows(std::move(rows)), std::move(columns));
}

int CrmRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : mRows.rowCount();
}

int CrmRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant CrmRowsModel::cell(const QModelIndex &index) const
{
    const int field = mColumns.at(index.column()).field;
    // A column with no result field yields an invalid value, shown as an empty cell.
    return field < 0 ? QVariant() : mRows.value(index.row(), field);
}

QVariant CrmRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= mColumns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(cell(index));
    case RowRole:
        return index.row();
    case ValueRole:
        return cell(index);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        if (index.column() != mColourColumn)
            return {};
        const QVariant cor = cell(index);
        // Background and text get the same colour, so the cell reads as a solid swatch; a NULL
        // value keeps the default colours.
        return cor.isNull() ? QVariant() : QVariant(dictionaryColour(cor.toLongLong()));
    }
    default:
        return {};
    }
}

QVariant CrmRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= mColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return mColumns.at(section).title;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::UserRole:
        return mColumns.at(section).name;
    default:
        return {};
    }
}
