#include "engine/ui/DataGrid.h"

#include "common/Errors.h"
#include "common/dataset/DatasetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int kEllipsisWidth = 16;
const QColor kTitleColour(0xE8, 0xE8, 0xE8);

// Draws memo cells as their text from the cell's top left, and the "..." of
// lookup columns at the cell's right.
class GridDelegate final : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), mGrid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DatasetModel *model = mGrid->datasetModel();
        if (model && model->fieldOfColumn(index.column()).kind() == FieldKind::Memo) {
            paintMemo(painter, option, index);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        const QRect button = mGrid->ellipsisRect(index);
        if (!button.isEmpty()) {
            QStyleOptionButton opt;
            opt.rect = button;
            opt.text = QStringLiteral("...");
            opt.state = QStyle::State_Enabled | QStyle::State_Raised;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &opt, painter);
        }
    }

private:
    void paintMemo(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        if (selected)
            painter->fillRect(opt.rect, opt.palette.highlight());
        else
            painter->fillRect(opt.rect, opt.palette.base());
        painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        const QRect text = opt.rect.adjusted(2, 0, 0, -2);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    DataGrid *mGrid;
};

} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setAlternatingRowColors(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; }").arg(kTitleColour.name()));
    setMouseTracking(true);
}

DataGrid::~DataGrid() = default;

Dataset *DataGrid::dataset() const
{
    return mModel ? &mModel->dataset() : nullptr;
}

void DataGrid::setDataset(Dataset *dataset, const QList<GridColumn> &columns)
{
    QAbstractItemModel *old = model();
    setModel(nullptr);
    delete old;
    mModel = nullptr;
    mColumns = columns;
    if (!dataset)
        return;

    QStringList fields;
    for (const GridColumn &c : columns)
        fields << c.field;
    mModel = new DatasetModel(*dataset, fields, this);
    setModel(mModel);
    if (mColumns.isEmpty()) {
        for (int c = 0; c < mModel->columnCount(); ++c)
            mColumns.append({mModel->fieldOfColumn(c).name(), mModel->fieldOfColumn(c).label(), 0, false, false, true});
    }
    for (int c = 0; c < mColumns.size(); ++c) {
        const GridColumn &col = mColumns[c];
        mModel->setColumnTitle(c, col.title);
        mModel->setColumnReadOnly(c, col.readOnly);
        if (col.width > 0)
            setColumnWidth(c, col.width);
        setColumnHidden(c, !col.visible);
    }
    connect(mModel, &DatasetModel::currentRowChanged, this, &DataGrid::datasetMovedTo);
    connect(mModel, &DatasetModel::editRefused, this,
            [this](const QModelIndex &, const QString &message) { Q_EMIT editRefused(message); });
    connect(mModel, &QAbstractItemModel::modelReset, this, [this] { datasetMovedTo(mModel->dataset().currentRow()); });
    datasetMovedTo(dataset->currentRow());
}

void DataGrid::setRowSelect(bool rows)
{
    setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DataGrid::setSelectedColumn(int column)
{
    mSelectedColumn = column;
}

void DataGrid::finishEditing()
{
    if (state() != EditingState)
        return;
    // The editor open is the one typed in, so it holds the focus.
    QWidget *editor = QApplication::focusWidget();
    if (!editor || editor->parentWidget() != viewport())
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QRect DataGrid::ellipsisRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= mColumns.size() || !mColumns[index.column()].ellipsis)
        return {};
    const QRect cell = visualRect(index);
    return QRect(cell.right() - kEllipsisWidth + 1, cell.top(), kEllipsisWidth, cell.height());
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!mModel || mFollowingDataset || !current.isValid())
        return;
    Dataset &ds = mModel->dataset();
    if (current.row() == ds.currentRow())
        return;
    try {
        ds.moveTo(current.row());
    } catch (const SilentAbort &) {
        datasetMovedTo(ds.currentRow());
    } catch (const UserError &e) {
        // The row left could not be posted: the cursor stays on it.
        datasetMovedTo(ds.currentRow());
        Q_EMIT editRefused(e.message());
    }
}

void DataGrid::datasetMovedTo(int row)
{
    if (!mModel || row < 0 || row >= mModel->rowCount())
        return;
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : mSelectedColumn;
    if (current.isValid() && current.row() == row)
        return;
    mFollowingDataset = true;
    setCurrentIndex(mModel->index(row, qBound(0, column, mModel->columnCount() - 1)));
    mFollowingDataset = false;
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && ellipsisRect(index).contains(event->position().toPoint())) {
        setCurrentIndex(index);
        Q_EMIT ellipsisClicked(index);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DataGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    if (mModel && !currentIndex().isValid() && mModel->rowCount() > 0)
        setCurrentIndex(mModel->index(0, qBound(0, mSelectedColumn, mModel->columnCount() - 1)));
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy > 0)
        fetchAboveWhenAtTop();
}

void DataGrid::fetchAboveWhenAtTop()
{
    if (!mModel || verticalScrollBar()->value() != verticalScrollBar()->minimum() || !mModel->canFetchEarlier())
        return;
    // Rows put in above the view push what the user sees down; keep it in
    // place by scrolling by as many rows as arrived.
    const int before = mModel->rowCount();
    mModel->fetchEarlier();
    const int added = mModel->rowCount() - before;
    if (added > 0) {
        // The scroll range follows the new rows only once the geometry is
        // updated; without it the position would be cut to the old range.
        updateGeometries();
        verticalScrollBar()->setValue(added);
    }
}

void DataGrid::setSearchBarVisible(bool visible)
{
    if (!mSearchBar) {
        if (!visible)
            return;
        mSearchBar = new QLineEdit(this);
        mSearchBar->setObjectName(QStringLiteral("SearchBar"));
        mSearchBar->setPlaceholderText(QStringLiteral("Localizar..."));
        mSearchBar->setClearButtonEnabled(true);
        connect(mSearchBar, &QLineEdit::returnPressed, this, [this] { searchNext(mSearchBar->text()); });
    }
    mSearchBar->setVisible(visible);
    updateGeometries();
    if (visible)
        mSearchBar->setFocus();
}

bool DataGrid::isSearchBarVisible() const
{
    return mSearchBar && !mSearchBar->isHidden();
}

bool DataGrid::searchNext(const QString &text)
{
    if (!mModel || text.isEmpty())
        return false;
    for (int row = currentIndex().isValid() ? currentIndex().row() + 1 : 0;; ++row) {
        if (row >= mModel->rowCount()) {
            if (!mModel->canFetchMore({}))
                return false;
            mModel->fetchMore({});
            if (row >= mModel->rowCount())
                return false;
        }
        for (int c = 0; c < mModel->columnCount(); ++c) {
            if (isColumnHidden(c))
                continue;
            if (mModel->index(row, c).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) {
                const int column = currentIndex().isValid() ? currentIndex().column() : c;
                setCurrentIndex(mModel->index(row, column));
                scrollTo(currentIndex());
                return true;
            }
        }
    }
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (!isSearchBarVisible())
        return;
    // The bar takes a strip above the titles: the view's margins grow by
    // its height and the headers move down with the viewport.
    const int barHeight = mSearchBar->sizeHint().height();
    const QMargins margins = viewportMargins();
    setViewportMargins(margins.left(), margins.top() + barHeight, margins.right(), margins.bottom());
    const QRect view = viewport()->geometry();
    const int titleHeight = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    horizontalHeader()->setGeometry(view.left(), view.top() - titleHeight, view.width(), titleHeight);
    if (!verticalHeader()->isHidden())
        verticalHeader()->setGeometry(view.left() - verticalHeader()->width(), view.top(), verticalHeader()->width(),
                                      view.height());
    mSearchBar->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), barHeight);
}
