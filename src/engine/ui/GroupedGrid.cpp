/*
 * A query result grid: a group panel, a one-row filter strip, a tree view over a QueryGrid model,
 * and a one-row footer strip, stacked top to bottom. present() loads the rows, lays out the
 * columns and resets the strips, and the strips follow the header's column widths through
 * syncStripWidths. Edits in the filter strip go to the model, and the footer is rebuilt after each
 * accepted one. Dragging a column header out of the header onto the group panel groups the model
 * by that field, and each group button removes its field again. While rows are still loading,
 * grouping and filtering stay disabled until showAllRows().
 */
#include "engine/ui/GroupedGrid.h"

#include "common/results/QueryGrid.h"
#include "dialogs/ErrorReporter.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The header drag uses this private format to carry the field name as UTF-8, so the group panel
// accepts only drops that come from this grid's headers.
const QString kColumnMime = QStringLiteral("application/x-talvenor-campo");

// Row colours from the grid's model, and the preview line under the first
// column.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view writes a group row's caption across the row itself.
        if (index.column() == 0 && index.data(QueryGrid::GroupRole).toBool()) {
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            cell.text.clear();
            const QWidget *view = option.widget;
            (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
            return;
        }
        const QVariant colour = index.data(QueryGrid::ColourRole);
        // The row colour is not painted on selected rows, so the selection highlight stays
        // visible.
        if (colour.isValid() && !(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, QColor::fromRgb(colour.toUInt()));
        const QString preview = index.column() == 0 ? index.data(QueryGrid::PreviewRole).toString() : QString();
        if (preview.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem top = option;
        // With a preview, the cell is drawn in the top half and the preview text in the bottom
        // half, inset 4 px, in the link colour. For a row 40 px high, the cell takes the top 20 px
        // and the preview starts at 20 px.
        top.rect.setHeight(option.rect.height() / 2);
        QStyledItemDelegate::paint(painter, top, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Link));
        painter->drawText(option.rect.adjusted(4, option.rect.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          preview);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The cast holds because the constructor sets a QueryGrid as the view's model. The view
        // uses uniform row heights, so this doubled height applies to every row.
        if (index.model() && static_cast<const QueryGrid *>(index.model())->previewOn())
            size.setHeight(size.height() * 2);
        return size;
    }
};

// A group row spans the grid: its caption ("Cliente: A") is not cut at the
// first column's edge but runs over the empty cells to its right, up to the
// first summary the row shows.
class QueryTreeView : public QTreeView
{
public:
    using QTreeView::QTreeView;

    QRect groupCaptionRect(const QModelIndex &row) const
    {
        const QModelIndex first = row.siblingAtColumn(0);
        QRect rect = visualRect(first);
        // A row that is not visible gives an empty rect.
        if (!rect.isValid())
            return {};
        const QHeaderView *h = header();
        int right = viewport()->width();
        // Walking visual positions to the right of column 0, the first visible column whose cell
        // has text ends the caption. If no such column exists, the caption runs to the viewport's
        // right edge. For example, with column 0 spanning 0 to 99, column 1 empty and a summary in
        // column 2 starting at 250, the caption rect ends at 249.
        for (int visual = h->visualIndex(0) + 1; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            if (!h->isSectionHidden(logical) && !first.siblingAtColumn(logical).data().toString().isEmpty()) {
                right = h->sectionViewportPosition(logical);
                break;
            }
        }
        // The caption rect never ends before column 0's own right edge.
        rect.setRight(std::max(rect.right(), right - 1));
        return rect;
    }

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTreeView::drawRow(painter, option, index);
        if (!index.data(QueryGrid::GroupRole).toBool())
            return;
        const QRect rect = groupCaptionRect(index);
        const bool selected = selectionModel() && selectionModel()->isSelected(index.siblingAtColumn(0));
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The text is indented by the style's focus-frame margin plus one pixel on both sides.
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        painter->drawText(rect.adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.siblingAtColumn(0).data().toString());
        painter->restore();
    }
};

QTableWidget *strip(QWidget *parent, const QString &name, bool editable)
{
    // A single row with no columns yet. present() sets the column count to match the model.
    auto *t = new QTableWidget(1, 0, parent);
    t->setObjectName(name);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its height is fixed to one default row plus 4 px, which is why the scroll bars and headers
    // are hidden.
    t->setFixedHeight(t->verticalHeader()->defaultSectionSize() + 4);
    if (!editable)
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

} // namespace

GroupedGrid::GroupedGrid(QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    GroupPanel = new QWidget(this);
    GroupPanel->setObjectName(QStringLiteral("GroupPanel"));
    GroupPanel->setAcceptDrops(true);
    // The panel's drag and drop events are handled in eventFilter. The header viewport's mouse
    // events, filtered further down, start those drags.
    GroupPanel->installEventFilter(this);
    new QHBoxLayout(GroupPanel);
    v->addWidget(GroupPanel);

    FilterBar = strip(this, QStringLiteral("FilterBar"), true);
    v->addWidget(FilterBar);
    connect(FilterBar, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        bool applied = false;
        // When the model refuses the filter text, ErrorReporter::guarded handles the error and
        // applied stays false.
        ErrorReporter::guarded([&] {
            mModel->setFilterText(item->column(), item->text());
            applied = true;
        });
        if (!applied) {
            // The cell shows the filter in force, not the refused text.
            const QSignalBlocker quiet(FilterBar);
            item->setText(mModel->filterText(item->column()));
            return;
        }
        refreshFooter();
    });

    mModel = new QueryGrid(this);
    Grid = new QueryTreeView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(mModel);
    Grid->setItemDelegate(new RowDelegate(Grid));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setUniformRowHeights(true);
    Grid->setAllColumnsShowFocus(true);
    // With fixed section order, logical and visual column indices agree, so the strips can copy
    // widths by plain index.
    Grid->header()->setSectionsMovable(false);
    Grid->header()->viewport()->installEventFilter(this);
    v->addWidget(Grid, 1);
    connect(Grid, &QTreeView::doubleClicked, this, &GroupedGrid::rowDoubleClicked);
    connect(Grid->header(), &QHeaderView::sectionResized, this, [this] { syncStripWidths(); });

    Footer = strip(this, QStringLiteral("Footer"), false);
    v->addWidget(Footer);
    refreshGroupPanel();
}

GroupedGrid::~GroupedGrid()
{
    // The model is detached before this widget's children are deleted, so the view does not keep a
    // model that is being destroyed.
    Grid->setModel(nullptr);
}

void GroupedGrid::showResult(RowSet rows, const QList<QueryColumnDef> &columnRows, bool rebuild)
{
    showResult(ResultStore::ofRows(std::move(rows)), columnRows, rebuild);
}

void GroupedGrid::showResult(ResultStore rows, const QList<QueryColumnDef> &columnRows, bool rebuild)
{
    present(std::move(rows), -1, columnRows, rebuild);
}

void GroupedGrid::showFirstRows(ResultStore rows, int firstRows, const QList<QueryColumnDef> &columnRows, bool rebuild)
{
    // A negative count is clamped to 0, because present() reads -1 as "all rows".
    present(std::move(rows), std::max(firstRows, 0), columnRows, rebuild);
}

void GroupedGrid::showAllRows()
{
    if (!mModel->isLoading())
        return;
    mModel->finishLoading();
    setLoading(false);
    refreshFooter();
}

bool GroupedGrid::isLoading() const
{
    return mModel->isLoading();
}

void GroupedGrid::setLoading(bool loading)
{
    // Grouping and filtering wait for every row.
    GroupPanel->setEnabled(!loading);
    FilterBar->setEnabled(!loading);
}

void GroupedGrid::present(ResultStore rows, int firstRows, const QList<QueryColumnDef> &columnRows, bool rebuild)
{
    // The columns are rebuilt when asked to or when the model has none yet. Otherwise only the
    // captions change, and the column widths read below are put back afterwards.
    const bool build = rebuild || !mModel->columnsBuilt();
    QList<int> widths;
    for (int c = 0; c < mModel->columnCount(); ++c)
        widths << Grid->header()->sectionSize(c);
    if (build) {
        // Columns first, over no rows: the new result is then laid out
        // once, under its own columns.
        mModel->setResult(ResultStore());
        mModel->buildColumns(columnRows);
    } else {
        mModel->applyCaptions(columnRows);
    }
    // A count of 0 or more loads only the first rows and leaves the model loading. -1 loads the
    // whole result.
    if (firstRows >= 0)
        mModel->setFirstRows(std::move(rows), firstRows);
    else
        mModel->setResult(std::move(rows));
    setLoading(firstRows >= 0);
    const int count = mModel->columnCount();
    FilterBar->setColumnCount(count);
    Footer->setColumnCount(count);
    QHeaderView *header = Grid->header();
    if (build) {
        header->setStretchLastSection(false);
        for (int c = 0; c < count; ++c) {
            const QueryGridColumn &column = mModel->gridColumns()[c];
            // Colour columns are fixed at 1 px. The header's minimum section size is lowered
            // first, or resizeSection could not go that narrow. A column width of 0 or less keeps
            // the default width.
            if (column.isColour()) {
                header->setMinimumSectionSize(1);
                header->resizeSection(c, 1);
                header->setSectionResizeMode(c, QHeaderView::Fixed);
            } else if (column.width > 0) {
                header->resizeSection(c, column.width);
            }
        }
    } else {
        // Only columns present in both the old and the new layout get their previous width back.
        for (int c = 0; c < widths.size() && c < count; ++c)
            header->resizeSection(c, widths[c]);
    }
    syncStripWidths();
    {
        // Fresh empty filter cells are created with signals blocked, so itemChanged does not fire
        // for each one before clearFilter() resets the model's filter.
        const QSignalBlocker quiet(FilterBar);
        for (int c = 0; c < count; ++c)
            FilterBar->setItem(0, c, new QTableWidgetItem);
    }
    mModel->clearFilter();
    refreshFooter();
    refreshGroupPanel();
}

void GroupedGrid::setFilterActive(bool active)
{
    mModel->setFilterActive(active);
    FilterBar->setVisible(active);
    refreshFooter();
}

QRect GroupedGrid::groupCaptionRect(const QModelIndex &groupRow) const
{
    return static_cast<const QueryTreeView *>(Grid)->groupCaptionRect(groupRow);
}

void GroupedGrid::syncStripWidths()
{
    for (QTableWidget *t : {FilterBar, Footer}) {
        // The strips are sized by header index, which is valid because sections cannot be moved.
        for (int c = 0; c < t->columnCount(); ++c)
            t->setColumnWidth(c, Grid->header()->sectionSize(c));
    }
}

void GroupedGrid::refreshFooter()
{
    for (int c = 0; c < Footer->columnCount(); ++c) {
        // The footer items are replaced on every call, right-aligned, with the text the model
        // gives for each column.
        auto *item = new QTableWidgetItem(mModel->footerText(c));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Footer->setItem(0, c, item);
    }
}

void GroupedGrid::refreshGroupPanel()
{
    QLayout *l = GroupPanel->layout();
    // The panel is emptied first, deleting both the widgets and their layout items, so repeated
    // calls do not pile up buttons.
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (mModel->groupFields().isEmpty()) {
        l->addWidget(new QLabel(QStringLiteral("Arraste aqui o cabeçalho de uma coluna para agrupar por ela"), GroupPanel));
        return;
    }
    for (const QString &field : mModel->groupFields()) {
        const int c = mModel->columnOf(field);
        // Each grouped field gets a button showing its column caption. Clicking it removes that
        // field from the grouping and rebuilds the panel.
        auto *button = new QPushButton(mModel->gridColumns()[c].caption, GroupPanel);
        button->setObjectName(QStringLiteral("Grupo_") + field);
        button->setToolTip(QStringLiteral("Clique para desfazer o agrupamento"));
        connect(button, &QPushButton::clicked, this, [this, field] {
            mModel->removeGroupField(field);
            refreshGroupPanel();
        });
        l->addWidget(button);
    }
    // The trailing stretch keeps the buttons packed to the left.
    static_cast<QHBoxLayout *>(l)->addStretch();
}

void GroupedGrid::groupBy(const QString &field)
{
    mModel->addGroupField(field);
    refreshGroupPanel();
}

void GroupedGrid::expandAll()
{
    Grid->expandAll();
}

void GroupedGrid::collapseAll()
{
    Grid->collapseAll();
}

bool GroupedGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GroupPanel) {
        // Only drags that carry the column format are accepted. Any other drag falls through to
        // the default handling.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (e->mimeData()->hasFormat(kColumnMime)) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            if (e->mimeData()->hasFormat(kColumnMime)) {
                groupBy(QString::fromUtf8(e->mimeData()->data(kColumnMime)));
                e->acceptProposedAction();
                return true;
            }
        }
    } else if (Grid && watched == Grid->header()->viewport()) {
        // A header dragged out of the header starts a column drag for the
        // group panel; inside the header it stays a resize.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            const QPoint at = m->position().toPoint();
            // A left press records the header section under the cursor. Pressing past the last
            // section gives -1, which no move can turn into a drag.
            if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
                mDragSection = Grid->header()->logicalIndexAt(at);
                mDragStart = at;
            } else if (type == QEvent::MouseMove && mDragSection >= 0 && (m->buttons() & Qt::LeftButton)
                       && !Grid->header()->viewport()->rect().contains(at)
                       && (at - mDragStart).manhattanLength() >= QApplication::startDragDistance()) {
                auto *drag = new QDrag(this);
                auto *data = new QMimeData;
                data->setData(kColumnMime, mModel->gridColumns()[mDragSection].field.toUtf8());
                drag->setMimeData(data);
                // The section is cleared before exec(), which blocks until the drop, so no further
                // move event during the drag can start a second one.
                mDragSection = -1;
                drag->exec(Qt::MoveAction);
                return true;
            } else if (type == QEvent::MouseButtonRelease) {
                mDragSection = -1;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
