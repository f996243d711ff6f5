/*
 * Feeds the preview window's grid from a SelectPreview through a read-only table model that reads
 * rows in blocks. showRows and clear both reset PreviewRowsModel: it drops the rows it holds,
 * takes the preview's column names and at once reads a first block. The view then calls
 * canFetchMore and fetchMore as it scrolls toward the end, and each call appends at most one more
 * block. The model keeps only a raw pointer to the preview plus the rows already read, so the
 * preview must stay open while the grid uses it.
 */
#include "designer/ui/TFSQLView.h"

#include "common/DisplayFormat.h"
#include "designer/SelectPreview.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Rows asked for per read. A reset reads one block of up to this many, and each later fetch adds
// at most as many again.
constexpr int kPreviewBlock = 200;

} // namespace

class PreviewRowsModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void reset(SelectPreview *preview)
    {
        // Reading the first block right after endResetModel gives the grid rows before it first
        // paints. With a null preview the column list is empty and canFetchMore is false, so
        // nothing is read.
        beginResetModel();
        mPreview = preview;
        mRows.clear();
        mColumns = preview ? preview->columns() : QStringList();
        endResetModel();
        if (canFetchMore({}))
            fetchMore({});
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(mRows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(mColumns.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // A cell past the end of a short row gets an invalid QVariant from QVariantList::value,
        // and DisplayFormat formats that like any other value.
        return DisplayFormat::value(mRows.at(index.row()).value(index.column()), {});
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < mColumns.size())
            return mColumns.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        // Only the invisible root has rows. Reading stops once the preview is closed or reports
        // its end.
        return !parent.isValid() && mPreview && mPreview->isOpen() && !mPreview->atEnd();
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        const QList<QVariantList> more = mPreview->fetch(kPreviewBlock);
        // An empty block inserts nothing; beginInsertRows with a last row below the first would
        // not be valid.
        if (more.isEmpty())
            return;
        // For example, with 200 rows held and 150 read, the new rows are numbered 200 to 349.
        beginInsertRows({}, int(mRows.size()), int(mRows.size() + more.size() - 1));
        mRows.append(more);
        endInsertRows();
    }

private:
    SelectPreview *mPreview = nullptr;
    QStringList mColumns;
    QList<QVariantList> mRows;
};

TFSQLView::TFSQLView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSQLView"));
    setWindowTitle(QStringLiteral("Visualização..."));
    setModal(true);
    resize(760, 460);
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    mModel = new PreviewRowsModel(this);
    DBGrid1->setModel(mModel);
    layout->addWidget(DBGrid1);
}

void TFSQLView::showRows(SelectPreview &preview)
{
    mModel->reset(&preview);
}

void TFSQLView::clear()
{
    mModel->reset(nullptr);
}

int TFSQLView::rowsRead() const
{
    return mModel->rowCount({});
}
