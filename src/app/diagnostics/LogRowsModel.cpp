/*
 * Runs a LogQuery on a connection and keeps its cursor, pulling rows in blocks of kBlockRows as
 * the view calls fetchMore(). setQuery() maps each configured column to its position among the
 * cursor's names, and data() formats the value through displayText(). The cursor is dropped when
 * it runs out or on clear(); after that, canFetchMore() reports false.
 */
#include "app/diagnostics/LogRowsModel.h"

#include "common/Decimal.h"
#include "common/db/Connection.h"

LogRowsModel::LogRowsModel(QList<LogColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), mColumns(std::move(columns))
{
}

LogRowsModel::~LogRowsModel() = default;

void LogRowsModel::clear()
{
    beginResetModel();
    mCursor.reset();
    mNames.clear();
    mShown.clear();
    mRows.clear();
    endResetModel();
}

void LogRowsModel::setQuery(Connection &connection, const LogQuery &query)
{
    // Clearing first means a failing query below leaves the model empty, with no old cursor kept.
    clear();
    std::unique_ptr<Cursor> cursor = connection.query(query.sql, query.params);
    beginResetModel();
    mCursor = std::move(cursor);
    mNames = mCursor->columnNames();
    for (const LogColumn &c : std::as_const(mColumns))
        mShown.append(int(mNames.indexOf(c.column.toUpper())));
    endResetModel();
    // Loads the first block at once, so the view has rows without asking.
    fetchMore({});
}

QVariant LogRowsModel::rowValue(int row, const QString &column) const
{
    // Looks up any statement column, shown or not. An unknown column, or a row outside those
    // loaded so far, gives an invalid QVariant.
    const int at = int(mNames.indexOf(column.toUpper()));
    if (row < 0 || row >= mRows.size() || at < 0)
        return {};
    return mRows.at(row).at(at);
}

QString LogRowsModel::displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // Decimal values go through Decimal::toBrazilian rather than QVariant's own text conversion.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toBrazilian(-1, false);
    return value.toString();
}

int LogRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int LogRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant LogRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= mRows.size() || index.column() >= mShown.size())
        return {};
    const int at = mShown.at(index.column());
    return at < 0 ? QVariant() : QVariant(displayText(mRows.at(index.row()).at(at)));
}

QVariant LogRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < mColumns.size())
        return mColumns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool LogRowsModel::canFetchMore(const QModelIndex &parent) const
{
    // True while a cursor remains, even when its next read finds nothing; fetchMore() then drops
    // the cursor without inserting rows.
    return !parent.isValid() && mCursor != nullptr;
}

void LogRowsModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !mCursor)
        return;
    QList<QVariantList> block;
    const int columns = mCursor->columnCount();
    // Example: 600 rows arrive as blocks of 256, 256 and 88. The read that finds no 89th row of
    // the last block drops the cursor, and those 88 rows are still inserted.
    while (block.size() < kBlockRows) {
        if (!mCursor->next()) {
            // Exhausted: the statement goes now, not with the model.
            mCursor.reset();
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(mCursor->value(c));
        block.append(std::move(row));
    }
    if (block.isEmpty())
        return;
    // Inserts after the current last row, for example rows 256 to 511 for the second block.
    beginInsertRows({}, int(mRows.size()), int(mRows.size() + block.size() - 1));
    mRows.append(block);
    endInsertRows();
}
