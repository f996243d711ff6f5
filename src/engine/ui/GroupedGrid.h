// A query's result as the user groups, filters and totals it: the group
// panel a column header is dragged onto, the filter row, the tree of group
// and data rows over a QueryGrid, and the footer of sums. The query window
// and the auto-fill dialog show their results in it.
//
// Promises:
// - The filter row and the footer keep the widths of the grid's columns.
// - showResult() with `rebuild` builds the columns from the column rows
//   anew; without it the user's widths and grouping stay and only captions
//   and formats are applied again.
// - A result shown by showFirstRows() is still loading: its first rows
//   stand ungrouped, the group panel and the filter row wait (disabled)
//   and the footer is empty until showAllRows().
// - A refused filter text (TypedText) is reported and the cell shows the
//   filter in force again; the footer always sums the rows shown.
#pragma once

#include "common/db/Cursor.h"
#include "common/dictionary/AnalysisDef.h"
#include "common/results/ResultStore.h"

#include <QPoint>
#include <QWidget>

class QModelIndex;
class QRect;
class QTableWidget;
class QTreeView;
class QueryGrid;

class GroupedGrid : public QWidget
{
    Q_OBJECT

public:
    explicit GroupedGrid(QWidget *parent = nullptr);
    ~GroupedGrid() override;

    QueryGrid &model() const { return *mModel; }

    QWidget *GroupPanel = nullptr;
    QTableWidget *FilterBar = nullptr;
    QTreeView *Grid = nullptr;
    QTableWidget *Footer = nullptr;

    // Shows `rows` with the columns of `columnRows` (see the promises).
    void showResult(RowSet rows, const QList<QueryColumnDef> &columnRows, bool rebuild);
    void showResult(ResultStore rows, const QList<QueryColumnDef> &columnRows, bool rebuild);
    // The first `firstRows` rows of `rows`, which is still being read (see
    // the promises).
    void showFirstRows(ResultStore rows, int firstRows, const QList<QueryColumnDef> &columnRows, bool rebuild);
    // The result showFirstRows() was given, now read whole.
    void showAllRows();
    bool isLoading() const;

    // The filter row on or off; off shows every row.
    void setFilterActive(bool active);
    // A column dropped on the group panel groups by it.
    void groupBy(const QString &field);
    void expandAll();
    void collapseAll();
    // Where a group row's caption is written, in the grid's viewport: from
    // the row's first cell across the empty cells to its right, up to the
    // first summary it shows (or the end of the row).
    QRect groupCaptionRect(const QModelIndex &groupRow) const;
    void refreshFooter();

Q_SIGNALS:
    // A data or group row was double-clicked.
    void rowDoubleClicked(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // showResult() and showFirstRows(): `firstRows` < 0 shows every row.
    void present(ResultStore rows, int firstRows, const QList<QueryColumnDef> &columnRows, bool rebuild);
    void setLoading(bool loading);
    void syncStripWidths();
    void refreshGroupPanel();

    QueryGrid *mModel = nullptr;
    // Where a header drag started.
    int mDragSection = -1;
    QPoint mDragStart;
};
