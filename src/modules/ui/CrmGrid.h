// A CRM list: a table view over a CrmRowsModel, whole rows selected, the
// columns movable and sizable, sorted by a click on a title. The rows are
// kept as read and a cell's text is made when it is painted, so a list of
// thousands of rows costs what is on screen, not an item per cell.
//
// Promises:
// - The rows show in the statement's order until the user sorts by a
//   title, which orders what the grid shows (numbers and dates by value),
//   never the rows kept.
// - currentRow(), setCurrentRow() and the signals speak of a row's index in
//   rows(), whatever order the grid shows them in.
#pragma once

#include "modules/ui/CrmRowsModel.h"

#include <QTableView>

class QSortFilterProxyModel;

class CrmGrid : public QTableView
{
    Q_OBJECT

public:
    explicit CrmGrid(QWidget *parent = nullptr);

    // Shows `rows` with `columns`; nothing is current until setCurrentRow().
    void setRows(ResultStore rows, QList<CrmRowsModel::Column> columns);
    void setRows(RowSet rows, QList<CrmRowsModel::Column> columns);
    const ResultStore &rows() const { return mModel->rows(); }
    int rowCount() const { return mModel->rowCount(); }
    // The current row's index in rows(); -1 when there is none.
    int currentRow() const;
    void setCurrentRow(int row);
    // The rows' `column` (of the columns shown) as a swatch of the
    // dictionary colour its value holds.
    void setColourColumn(int column) { mModel->setColourColumn(column); }

Q_SIGNALS:
    void currentRowChanged(int row);
    void rowDoubleClicked(int row);

private:
    CrmRowsModel *mModel;
    QSortFilterProxyModel *mSorted;
};
