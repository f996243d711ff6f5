// The data grid of the program: a table view over a dataset's item model,
// with the columns a form's definition gives (titles, widths, read-only and
// hidden columns, the record finder's "..." on lookup columns, memo cells).
//
// Promises:
// - The grid and its dataset agree on the current row: a click moves the
//   dataset (posting or cancelling the row left, as any move does), and a
//   dataset moved in code moves the grid's selection.
// - Rows are read as the user scrolls, in both directions: a dataset opened
//   at its end (Last) fills in the rows above when the grid reaches its top,
//   never the whole table at once.
// - A refused edit keeps nothing half-typed: the field keeps its old value
//   and editRefused() carries the message for the window to show.
// - Painting asks the model only for the cells on screen.
// - The search bar ("Localizador") only moves the current row: it never
//   filters or changes what the dataset holds.
#pragma once

#include "engine/form/GridColumn.h"

#include <QTableView>

class Dataset;
class DatasetModel;
class QLineEdit;

class DataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // Shows `dataset` with these columns (all its fields when empty). The
    // grid does not own the dataset, which must outlive it or be detached
    // with setDataset(nullptr).
    void setDataset(Dataset *dataset, const QList<GridColumn> &columns = {});
    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return mModel; }
    const QList<GridColumn> &columns() const { return mColumns; }

    // Whole rows selected, as the bar-code grid shows them.
    void setRowSelect(bool rows);
    // The column the cursor goes to when the grid gets the focus.
    void setSelectedColumn(int column);
    int selectedColumn() const { return mSelectedColumn; }

    // Ends a cell being typed in, keeping what was typed when the field
    // takes it (a refusal is announced by editRefused), as a move would.
    void finishEditing();

    // Where a cell's "..." button is, in viewport coordinates; empty when
    // the column has none.
    QRect ellipsisRect(const QModelIndex &index) const;

    // The search bar over the titles: Enter in it goes to the next row
    // whose shown cells contain its text.
    void setSearchBarVisible(bool visible);
    bool isSearchBarVisible() const;
    QLineEdit *searchBar() const { return mSearchBar; }
    // Moves to the next row after the current one whose shown cells
    // contain `text`, ignoring case, reading further rows as needed; false,
    // without moving, when no row below has it.
    bool searchNext(const QString &text);

Q_SIGNALS:
    // The "..." of a lookup column was pressed on this cell.
    void ellipsisClicked(const QModelIndex &index);
    void editRefused(const QString &message);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void datasetMovedTo(int row);
    void fetchAboveWhenAtTop();

    DatasetModel *mModel = nullptr;
    QList<GridColumn> mColumns;
    int mSelectedColumn = 0;
    bool mFollowingDataset = false;
    QLineEdit *mSearchBar = nullptr;
};
