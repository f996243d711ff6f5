/*
 * A read-only grid that fills itself from a RowSet. Headers come from its column names, each value
 * shows as text, and a click selects the whole row.
 */
#include "designer/ui/ResultGrid.h"

#include "common/db/Cursor.h"

#include <QHeaderView>

ResultGrid::ResultGrid(QWidget *parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
}

void ResultGrid::showRows(const RowSet &rows)
{
    clear();
    setColumnCount(static_cast<int>(rows.columns().size()));
    setHorizontalHeaderLabels(rows.columns());
    setRowCount(static_cast<int>(rows.rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c)
            setItem(r, c, new QTableWidgetItem(rows.value(r, c).toString()));
    }
    // The first cell is selected only when there are rows; an empty result leaves no current cell.
    if (rowCount() > 0)
        setCurrentCell(0, 0);
}
