/*
 * Implements the dataset-backed table view. A delegate paints memo cells and lookup buttons, and
 * an optional sorting proxy orders rows by dataset values. The grid keeps its current cell and the
 * dataset's current row in step: currentChanged() moves the dataset when the user picks a cell,
 * and datasetMovedTo() moves the view when the dataset moves. mFollowingDataset is raised around
 * each setCurrentIndex the grid makes itself, so the first path does not echo the second. View
 * rows and dataset rows differ only while mSortModel exists, which is why row crossings go through
 * indexOfDatasetRow() and datasetRowOf(). The search and filter bars are child widgets placed by
 * updateGeometries(), which grows the viewport's top margin and moves the header into the gap.
 */
#include "engine/ui/DataGrid.h"

#include "common/Errors.h"
#include "common/Decimal.h"
#include "common/dataset/DatasetModel.h"
#include "common/dataset/TypedFilter.h"

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Width in pixels of a lookup button. ellipsisRect() takes it from the cell's right edge, so a
// 100-pixel cell at x=0 (right() is 99) gets a button spanning x=84 to 99.
constexpr int kEllipsisWidth = 16;
// Light grey given to every header section through the style sheet set in the constructor.
const QColor kTitleColour(0xE8, 0xE8, 0xE8);

// Draws memo cells as their text from the cell's top left, and the "..." of
// lookup columns at the cell's right.
class GridDelegate final : public QStyledItemDelegate
{
public:
    // The delegate is parented to the grid, so it is deleted with it. It keeps the grid to reach
    // the dataset model and each cell's button rect.
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), mGrid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DatasetModel *model = mGrid->datasetModel();
        // Memo fields get paintMemo's top-aligned, wrapped text instead of the style's single-line
        // text. Other fields keep the default painting, and so does every field when no model is
        // set.
        if (model && model->fieldOfColumn(index.column()).kind() == FieldKind::Memo) {
            paintMemo(painter, option, index);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        // The button is drawn after the cell, over its right edge. An invalid index, or a column
        // whose GridColumn has no ellipsis, yields an empty rect, so nothing is drawn.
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
        // The option is copied so initStyleOption can fill in this index's state and palette
        // without changing the caller's option.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        // save() and restore() keep the pen change local to this cell.
        painter->save();
        if (selected)
            painter->fillRect(opt.rect, opt.palette.highlight());
        else
            painter->fillRect(opt.rect, opt.palette.base());
        painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        // The text is inset 2 pixels from the left and the bottom and starts at the top, so a tall
        // row shows as many wrapped lines as fit.
        const QRect text = opt.rect.adjusted(2, 0, 0, -2);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    DataGrid *mGrid;
};

// The order of a sorted grid: by the dataset's values, never its shown
// text, except for texts, which compare the way a Brazilian reader orders
// them. Empty cells come first.
class GridSortModel final : public QSortFilterProxyModel
{
public:
    GridSortModel(DatasetModel *source, QObject *parent)
        : QSortFilterProxyModel(parent), mSource(source), mCollator(QLocale(QLocale::Portuguese, QLocale::Brazil))
    {
        setSourceModel(source);
        // Edits and new rows keep their place until the next sort.
        setDynamicSortFilter(false);
    }

protected:
    // The proxy passes source indexes, so rows and fields are read straight from the dataset. Its
    // text is only the fallback comparison.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const Field &field = mSource->fieldOfColumn(left.column());
        const Dataset &ds = mSource->dataset();
        const QVariant a = ds.valueAt(left.row(), field.index());
        const QVariant b = ds.valueAt(right.row(), field.index());
        // Nulls sort first. For example, null against 5 gives true, 5 against null gives false,
        // and null against null gives false, so two nulls count as equal.
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        switch (field.kind()) {
        case FieldKind::Number:
        case FieldKind::Identity: {
            // When either value does not convert to Decimal, the break leads to the collator
            // comparison below instead of a numeric one.
            const std::optional<Decimal> x = Decimal::fromVariant(a);
            const std::optional<Decimal> y = Decimal::fromVariant(b);
            if (x && y)
                return *x < *y;
            break;
        }
        case FieldKind::DateTime:
            return a.toDateTime() < b.toDateTime();
        default:
            break;
        }
        // Texts and other kinds, and numbers that failed to convert, are compared by the pt-BR
        // collator over the dataset's text of each cell.
        return mCollator.compare(ds.textAt(left.row(), field.index(), true),
                                 ds.textAt(right.row(), field.index(), true)) < 0;
    }

private:
    DatasetModel *mSource;
    QCollator mCollator;
};

} // namespace

// Sets up single-cell selection and editing on double click, the edit key or typing. The row
// header is hidden, and a click on a title sorts only while the sort option is on.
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
    // Row height is the font's line height plus 6 pixels: a 15-pixel font gives 21-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (mSortByTitle)
            sortByTitle(column);
    });
    // Filter boxes sit under their columns, so resizing a column places them again.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DataGrid::layoutFilterBoxes);
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; }").arg(kTitleColour.name()));
    setMouseTracking(true);
}

DataGrid::~DataGrid() = default;

Dataset *DataGrid::dataset() const
{
    return mModel ? &mModel->dataset() : nullptr;
}

// The view is detached before the proxy and the model are deleted, so it never holds a deleted
// model. The old sort indicator is dropped too.
void DataGrid::setDataset(Dataset *dataset, const QList<GridColumn> &columns)
{
    setModel(nullptr);
    delete mSortModel;
    mSortModel = nullptr;
    delete mModel;
    mModel = nullptr;
    mColumns = columns;
    horizontalHeader()->setSortIndicatorShown(false);
    // A null dataset leaves the grid empty, and rebuildFilterBoxes then removes every box without
    // creating new ones.
    if (!dataset) {
        rebuildFilterBoxes();
        return;
    }

    QStringList fields;
    for (const GridColumn &c : columns)
        fields << c.field;
    mModel = new DatasetModel(*dataset, fields, this);
    // A proxy is made only while the sort option is on. Otherwise the view shows the dataset model
    // directly.
    if (mSortByTitle) {
        mSortModel = new GridSortModel(mModel, this);
        setModel(mSortModel);
    } else {
        setModel(mModel);
    }
    // With no columns given, one column per model column is built from its field's name and label,
    // with width 0.
    if (mColumns.isEmpty()) {
        for (int c = 0; c < mModel->columnCount(); ++c)
            mColumns.append({mModel->fieldOfColumn(c).name(), mModel->fieldOfColumn(c).label(), 0, false, false, true});
    }
    // Entry c of mColumns is applied to model column c, so the list must be in the same order as
    // the fields given to the model. A width of 0 keeps the view's default width.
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
    // This must follow setModel, because it connects to whichever model the view shows now.
    followViewModelReset();
    // The grid starts on the dataset's current row.
    datasetMovedTo(dataset->currentRow());
    rebuildFilterBoxes();
}

void DataGrid::followViewModelReset()
{
    // The previous handler is dropped, so a model swap leaves only one reset handler.
    disconnect(mResetConnection);
    // The model the view shows: a sorting model has rebuilt its rows by then.
    mResetConnection = connect(model(), &QAbstractItemModel::modelReset, this, [this] {
        datasetMovedTo(mModel->dataset().currentRow());
        // A sorted grid read again (a refresh, another master row) is read
        // to its end and put in order once the dataset has settled.
        if (mSortModel && mSortModel->sortColumn() >= 0)
            QTimer::singleShot(0, this, [this] {
                // The check is made again because, by the time the timer fires, the sort may have
                // been turned off and its proxy deleted.
                if (mSortModel && mSortModel->sortColumn() >= 0)
                    sortByTitle(-1);
            });
    });
}

QModelIndex DataGrid::indexOfDatasetRow(int row, int column) const
{
    if (!mModel)
        return {};
    const QModelIndex source = mModel->index(row, column);
    return mSortModel ? mSortModel->mapFromSource(source) : source;
}

int DataGrid::datasetRowOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    return mSortModel ? mSortModel->mapToSource(index).row() : index.row();
}

void DataGrid::setSortByTitle(bool on)
{
    if (on == mSortByTitle)
        return;
    // An open editor is committed before the view's model is swapped, so typed text reaches the
    // dataset.
    finishEditing();
    mSortByTitle = on;
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    if (!mModel)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : mSelectedColumn;
    // The flag stays up during setModel, so the current change the swap causes does not move the
    // dataset.
    mFollowingDataset = true;
    if (on) {
        mSortModel = new GridSortModel(mModel, this);
        setModel(mSortModel);
    } else {
        // The view is switched to the plain model before the proxy it shows is deleted.
        setModel(mModel);
        delete mSortModel;
        mSortModel = nullptr;
    }
    followViewModelReset();
    mFollowingDataset = false;
    const int row = mModel->dataset().currentRow();
    if (row >= 0 && row < mModel->rowCount()) {
        mFollowingDataset = true;
        // qBound keeps the remembered column in range: column 7 on a 5-column model becomes 4.
        setCurrentIndex(indexOfDatasetRow(row, qBound(0, column, mModel->columnCount() - 1)));
        mFollowingDataset = false;
    }
    layoutFilterBoxes();
}

// Fetches earlier rows, then later rows, until the dataset reports its start or end or a fetch
// brings nothing. An inactive dataset is left as it is. The caller must have checked that mModel
// is set.
void DataGrid::readToTheEnd()
{
    Dataset &ds = mModel->dataset();
    if (!ds.isActive())
        return;
    while (!ds.reachesStart() && ds.fetchEarlier() > 0) {
    }
    while (!ds.reachesEnd() && ds.fetchMore() > 0) {
    }
}

void DataGrid::sortByTitle(int column)
{
    if (!mSortModel || !mModel)
        return;
    Qt::SortOrder order = Qt::AscendingOrder;
    // A negative column reapplies the current sort. A click on the sorted column flips its order,
    // and any other column sorts ascending. For example, with column 2 ascending, a click on 2
    // gives descending and a click on 3 gives ascending.
    if (column < 0) {
        column = mSortModel->sortColumn();
        order = mSortModel->sortOrder();
    } else if (column == mSortModel->sortColumn()) {
        order = mSortModel->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    // This also stops a reapply when nothing was sorted yet, since sortColumn() is then -1.
    if (column < 0 || column >= mModel->columnCount())
        return;
    finishEditing();
    // The whole dataset is read first, so the order covers every row and not just the rows fetched
    // so far.
    readToTheEnd();
    const int keptColumn = currentIndex().isValid() ? currentIndex().column() : mSelectedColumn;
    // Sorting resets the proxy's rows, and the flag keeps the resulting current change from moving
    // the dataset.
    mFollowingDataset = true;
    mSortModel->sort(column, order);
    mFollowingDataset = false;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
    const int row = mModel->dataset().currentRow();
    if (row >= 0 && row < mModel->rowCount()) {
        mFollowingDataset = true;
        setCurrentIndex(indexOfDatasetRow(row, qBound(0, keptColumn, mModel->columnCount() - 1)));
        mFollowingDataset = false;
        scrollTo(currentIndex());
    }
}

void DataGrid::setFilterBarVisible(bool visible)
{
    // The bar is created the first time it is shown. Hiding a bar that was never shown does
    // nothing.
    if (!mFilterBar) {
        if (!visible)
            return;
        mFilterBar = new QWidget(this);
        mFilterBar->setObjectName(QStringLiteral("FilterBar"));
        rebuildFilterBoxes();
    }
    if (!visible) {
        for (QLineEdit *box : std::as_const(mFilterBoxes))
            box->clear();
        // The layer is cleared only when it holds a condition. A UserError from the dataset is
        // reported through editRefused instead of escaping.
        if (Dataset *ds = dataset(); ds && !ds->filterLayer(kFilterBarLayer).isEmpty()) {
            try {
                ds->setFilterLayer(kFilterBarLayer, Filter());
            } catch (const UserError &e) {
                Q_EMIT editRefused(e.message());
            }
        }
    }
    mFilterBar->setVisible(visible);
    // This reserves or releases the bar's strip above the rows.
    updateGeometries();
    if (visible && !mFilterBoxes.isEmpty()) {
        // Focus goes to the box of the current column, clamped to the boxes that exist, or to the
        // first box.
        const int column = qBound(0, currentIndex().isValid() ? currentIndex().column() : 0, int(mFilterBoxes.size()) - 1);
        mFilterBoxes[column]->setFocus();
    }
}

bool DataGrid::isFilterBarVisible() const
{
    return mFilterBar && !mFilterBar->isHidden();
}

QLineEdit *DataGrid::filterBox(int column) const
{
    return column >= 0 && column < mFilterBoxes.size() ? mFilterBoxes[column] : nullptr;
}

void DataGrid::rebuildFilterBoxes()
{
    if (!mFilterBar)
        return;
    // Every old box is deleted, and one box is made per model column. This does nothing until the
    // bar exists.
    qDeleteAll(mFilterBoxes);
    mFilterBoxes.clear();
    if (!mModel)
        return;
    for (int c = 0; c < mModel->columnCount(); ++c) {
        auto *box = new QLineEdit(mFilterBar);
        box->setObjectName(QStringLiteral("FilterBox%1").arg(c));
        // A described lookup is not a column of the table: nothing to filter.
        box->setEnabled(!mModel->fieldOfColumn(c).isCalculated());
        connect(box, &QLineEdit::returnPressed, this, &DataGrid::applyFilterBar);
        mFilterBoxes << box;
    }
    layoutFilterBoxes();
}

void DataGrid::layoutFilterBoxes()
{
    if (!isFilterBarVisible())
        return;
    for (int c = 0; c < mFilterBoxes.size(); ++c) {
        QLineEdit *box = mFilterBoxes[c];
        // Each box takes its column's position in the viewport and its width, so horizontal
        // scrolling and resizing keep it aligned. Boxes of hidden columns are hidden.
        box->setVisible(!isColumnHidden(c));
        box->setGeometry(horizontalHeader()->sectionViewportPosition(c), 0, horizontalHeader()->sectionSize(c),
                         mFilterBar->height());
    }
}

void DataGrid::applyFilterBar()
{
    Dataset *ds = dataset();
    if (!ds)
        return;
    try {
        // Builds one AND of typed terms, one for each box that is not blank. Numeric fields read
        // as numbers, date-time fields as dates, and the rest as text. If every box is blank, the
        // filter is empty and the layer is cleared.
        Filter filter;
        for (int c = 0; c < mFilterBoxes.size(); ++c) {
            const Field &field = mModel->fieldOfColumn(c);
            if (field.isCalculated() || mFilterBoxes[c]->text().trimmed().isEmpty())
                continue;
            TypedFilter::Kind kind = TypedFilter::Kind::Text;
            if (field.isNumeric())
                kind = TypedFilter::Kind::Number;
            else if (field.kind() == FieldKind::DateTime)
                kind = TypedFilter::Kind::Date;
            filter.andAlso(TypedFilter::term(field.name(), kind, mFilterBoxes[c]->text()));
        }
        // A UserError from any term leaves before this line and the next, so a bad box changes
        // neither the editor nor the dataset.
        finishEditing();
        ds->setFilterLayer(kFilterBarLayer, filter);
    } catch (const SilentAbort &) {
    } catch (const UserError &e) {
        Q_EMIT editRefused(e.message());
    }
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
    // Outside an edit there is nothing to commit. Only a focused editor that is a child of the
    // viewport is taken as the grid's own.
    if (state() != EditingState)
        return;
    // The editor open is the one typed in, so it holds the focus.
    QWidget *editor = QApplication::focusWidget();
    if (!editor || editor->parentWidget() != viewport())
        return;
    commitData(editor);
    // NoHint closes the editor without moving the cursor to another cell.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QRect DataGrid::ellipsisRect(const QModelIndex &index) const
{
    // Columns past the end of mColumns, and columns without an ellipsis, have no button.
    if (!index.isValid() || index.column() >= mColumns.size() || !mColumns[index.column()].ellipsis)
        return {};
    const QRect cell = visualRect(index);
    return QRect(cell.right() - kEllipsisWidth + 1, cell.top(), kEllipsisWidth, cell.height());
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Only moves the user makes reach the dataset. Moves the grid makes itself, and moves to an
    // invalid index, stop here.
    if (!mModel || mFollowingDataset || !current.isValid())
        return;
    Dataset &ds = mModel->dataset();
    const int row = datasetRowOf(current);
    if (row == ds.currentRow())
        return;
    try {
        ds.moveTo(row);
    } catch (const SilentAbort &) {
        // If the move is aborted, the view goes back to the dataset's row, so grid and dataset
        // stay on the same row.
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
    // Already on that row: nothing changes, and the column the user is in is kept.
    if (current.isValid() && datasetRowOf(current) == row)
        return;
    mFollowingDataset = true;
    setCurrentIndex(indexOfDatasetRow(row, qBound(0, column, mModel->columnCount() - 1)));
    mFollowingDataset = false;
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on a button selects the cell and emits ellipsisClicked. The base class never sees
    // it, so no selection drag or edit starts.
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
    // Gaining focus with no current cell puts the cursor on the first shown row, in the selected
    // column clamped to range.
    if (mModel && !currentIndex().isValid() && mModel->rowCount() > 0)
        setCurrentIndex(model()->index(0, qBound(0, mSelectedColumn, mModel->columnCount() - 1)));
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        layoutFilterBoxes();
    // A positive dy means the content moved down, that is, the user scrolled up toward the top.
    if (dy > 0)
        fetchAboveWhenAtTop();
}

void DataGrid::fetchAboveWhenAtTop()
{
    // Fetches only when the scroll bar is at its minimum and the model can still fetch earlier
    // rows.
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
        // Created on first show. Enter searches from the row after the current one.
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
    QAbstractItemModel *view = model();
    if (!mModel || !view || text.isEmpty())
        return false;
    // Works in view rows, so a sorted grid is searched in its shown order. The search starts after
    // the current row, or at row 0 when there is none.
    for (int row = currentIndex().isValid() ? currentIndex().row() + 1 : 0;; ++row) {
        if (row >= view->rowCount()) {
            // Past the loaded rows, more are fetched from the view model. The search gives up when
            // nothing can be fetched or nothing arrives.
            if (!view->canFetchMore({}))
                return false;
            view->fetchMore({});
            if (row >= view->rowCount())
                return false;
        }
        for (int c = 0; c < view->columnCount(); ++c) {
            // Hidden columns are skipped.
            if (isColumnHidden(c))
                continue;
            if (view->index(row, c).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) {
                // The current column is kept, so only the row changes. With no current cell, the
                // matching column becomes current.
                const int column = currentIndex().isValid() ? currentIndex().column() : c;
                setCurrentIndex(view->index(row, column));
                scrollTo(currentIndex());
                return true;
            }
        }
    }
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    const bool search = isSearchBarVisible();
    const bool filter = isFilterBarVisible();
    // With neither bar shown, the base layout stands as it is.
    if (!search && !filter)
        return;
    // The search bar takes a strip above the titles and the filter bar one
    // under them: the view's margins grow by their heights, and the
    // headers move with the viewport.
    const int barHeight = search ? mSearchBar->sizeHint().height() : 0;
    // The filter strip is the font height plus 10 pixels. With a 15-pixel font, the header's
    // bottom edge ends 25 pixels above the viewport top, and the filter bar fills those 25 pixels.
    const int filterHeight = filter ? fontMetrics().height() + 10 : 0;
    const QMargins margins = viewportMargins();
    setViewportMargins(margins.left(), margins.top() + barHeight + filterHeight, margins.right(), margins.bottom());
    const QRect view = viewport()->geometry();
    const int titleHeight = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    horizontalHeader()->setGeometry(view.left(), view.top() - titleHeight - filterHeight, view.width(), titleHeight);
    if (!verticalHeader()->isHidden())
        verticalHeader()->setGeometry(view.left() - verticalHeader()->width(), view.top(), verticalHeader()->width(),
                                      view.height());
    if (search)
        mSearchBar->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), barHeight);
    if (filter) {
        mFilterBar->setGeometry(view.left(), view.top() - filterHeight, view.width(), filterHeight);
        layoutFilterBoxes();
    }
}
