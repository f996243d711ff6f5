/*
 * Wraps a CrmRowsModel in a sorting proxy. The view shows the proxy's order, while every row
 * number going in or out is the model's own, read back through RowRole or mapped with
 * mapFromSource.
 */
#include "modules/ui/CrmGrid.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>

CrmGrid::CrmGrid(QWidget *parent) : QTableView(parent), mModel(new CrmRowsModel(this)), mSorted(new QSortFilterProxyModel(this))
{
    mSorted->setSourceModel(mModel);
    // Sorting compares the cells as read, so numbers and dates sort by value, not as text.
    mSorted->setSortRole(CrmRowsModel::ValueRole);
    setModel(mSorted);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setStretchLastSection(true);
    // No title sorts until the user clicks one.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { Q_EMIT currentRowChanged(current.isValid() ? current.data(CrmRowsModel::RowRole).toInt() : -1); });
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { Q_EMIT rowDoubleClicked(index.data(CrmRowsModel::RowRole).toInt()); });
}

void CrmGrid::setRows(ResultStore rows, QList<CrmRowsModel::Column> columns)
{
    mModel->setRows(std::move(rows), std::move(columns));
}

void CrmGrid::setRows(RowSet rows, QList<CrmRowsModel::Column> columns)
{
    mModel->setRows(std::move(rows), std::move(columns));
}

int CrmGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.data(CrmRowsModel::RowRole).toInt() : -1;
}

void CrmGrid::setCurrentRow(int row)
{
    // An index outside rows(), such as -1, clears the current cell instead of failing.
    if (row < 0 || row >= mModel->rowCount()) {
        setCurrentIndex({});
        return;
    }
    // Maps the model's row to where the proxy shows it: after a descending sort, row 0 of rows()
    // may show last.
    setCurrentIndex(mSorted->mapFromSource(mModel->index(row, 0)));
}
