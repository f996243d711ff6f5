/*
 * Adapts a Dataset to Qt's table model. Each column stands for one field index, and the rows are
 * the rows the dataset has read so far. The model registers as the dataset's observer, so the
 * dataset's insert, remove, reset and change notices become the matching begin/end calls and
 * signals. Cells are read as text through textAt(), and edits go through moveTo(), edit() and the
 * field setters. A view's fetchMore() asks the dataset for its next block. The dataset must
 * outlive the model, because the destructor unregisters from it.
 */
#include "common/dataset/DatasetModel.h"

#include "common/Errors.h"

// Columns are fixed here. An empty name list shows every field in definition order; otherwise
// fieldByName() throws on an unknown name, before the model is added as observer.
DatasetModel::DatasetModel(Dataset &dataset, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent), mDataset(dataset)
{
    if (fieldNames.isEmpty()) {
        for (int i = 0; i < dataset.fieldCount(); ++i)
            mColumns << i;
    } else {
        for (const QString &name : fieldNames)
            mColumns << dataset.fieldByName(name).index();
    }
    // The per-column flags and titles are sized to the columns so the setters below can index
    // them.
    mReadOnlyColumns = QList<bool>(mColumns.size(), false);
    mTitles = QStringList(mColumns.size(), QString());
    mDataset.addObserver(this);
}

DatasetModel::~DatasetModel()
{
    mDataset.removeObserver(this);
}

Field &DatasetModel::fieldOfColumn(int column) const
{
    return mDataset.field(mColumns.at(column));
}

int DatasetModel::columnOfField(const QString &name) const
{
    const Field *f = mDataset.findField(name);
    // Returns -1 both for an undefined field and for a field this model does not show.
    return f ? static_cast<int>(mColumns.indexOf(f->index())) : -1;
}

void DatasetModel::setColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < mReadOnlyColumns.size())
        mReadOnlyColumns[column] = readOnly;
}

void DatasetModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= mTitles.size())
        return;
    mTitles[column] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mDataset.rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mColumns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // A row past what the dataset holds gives an empty value instead of reaching textAt().
    if (!index.isValid() || index.row() >= mDataset.rowCount())
        return {};
    const Field &f = fieldOfColumn(index.column());
    // Views ask for many roles per cell; only the texts need its value.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return mDataset.textAt(index.row(), f.index(), role == Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        return f.isNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // An empty title falls back to the label: after setColumnTitle(2, "") column 2 shows its
    // field's label again.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < mColumns.size())
        return mTitles.at(section).isEmpty() ? fieldOfColumn(section).label() : mTitles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Field &f = fieldOfColumn(index.column());
    // Editable only when the dataset, the field and this column all allow it and the field is not
    // calculated.
    if (!mDataset.isReadOnly() && !f.isReadOnly() && !f.isCalculated() && !mReadOnlyColumns.at(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Going through flags() means a column made read-only refuses writes here too, not just in the
    // view.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        // Editing another row moves there first, which posts or cancels the current row's pending
        // edit. Text goes through setAsString() so the field parses it.
        if (index.row() != mDataset.currentRow())
            mDataset.moveTo(index.row());
        mDataset.edit();
        Field &f = fieldOfColumn(index.column());
        if (value.typeId() == QMetaType::QString)
            f.setAsString(value.toString());
        else
            f.setValue(value);
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const UserError &e) {
        Q_EMIT editRefused(index, e.message());
        return false;
    }
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const
{
    // Views and testers may ask from inside the reset notification, where
    // a fetch would start an insertion before the reset has ended.
    return !parent.isValid() && !mResetting && mDataset.isActive() && !mDataset.reachesEnd();
}

void DatasetModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        mDataset.fetchMore();
}

void DatasetModel::rowsAboutToBeInserted(int first, int last)
{
    // Each dataset notice maps onto one half of Qt's begin/end pairs, so they must arrive in
    // pairs.
    beginInsertRows({}, first, last);
}

void DatasetModel::rowsInserted()
{
    endInsertRows();
}

void DatasetModel::rowsAboutToBeRemoved(int first, int last)
{
    beginRemoveRows({}, first, last);
}

void DatasetModel::rowsRemoved()
{
    endRemoveRows();
}

void DatasetModel::aboutToReset()
{
    // mResetting stays true until endResetModel(), so canFetchMore() declines during the reset.
    mResetting = true;
    beginResetModel();
}

void DatasetModel::reset()
{
    endResetModel();
    mResetting = false;
}

void DatasetModel::rowChanged(int row)
{
    // The notice does not say which field changed, so every column of the row is refreshed.
    if (row >= 0 && row < rowCount() && !mColumns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(mColumns.size()) - 1));
}

void DatasetModel::currentMovedTo(int row)
{
    Q_EMIT currentRowChanged(row);
}

void DatasetModel::stateChangedTo(DatasetState state)
{
    Q_EMIT stateChanged(state);
}
