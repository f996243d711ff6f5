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
// - Sorting by a title ("Ordenação") orders what the grid shows, never the
//   dataset: the dataset is read to its end first, numbers and dates sort
//   by value, texts the Brazilian way, and the dataset's current row stays
//   the grid's current row. Off, the grid shows the dataset's order again.
// - The filter bar ("Filtro") is the dataset's filter layer kFilterBarLayer:
//   each box is read by the column's kind (TypedFilter) and its text only
//   ever becomes a bound value; the dataset's own filter and its master
//   link stay as they are. Hiding the bar removes its condition.
#pragma once

#include "engine/form/GridColumn.h"

#include <QTableView>

class Dataset;
class DatasetModel;
class QLineEdit;
class QSortFilterProxyModel;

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

    // The grid's option of sorting by a click on a column title.
    void setSortByTitle(bool on);
    bool sortsByTitle() const { return mSortByTitle; }
    // What a click on the title of `column` does while the option is on:
    // sorts by it ascending, or the other way when it already sorts by it.
    void sortByTitle(int column);

    // The filter bar: one box per column under the titles; Enter in a box
    // filters the dataset by every box.
    static inline const QString kFilterBarLayer = QStringLiteral("FILTRO");
    void setFilterBarVisible(bool visible);
    bool isFilterBarVisible() const;
    QLineEdit *filterBox(int column) const;
    void applyFilterBar();

    // The view's index of the dataset's `row`, and the dataset's row of a
    // view index: they differ while the grid is sorted.
    QModelIndex indexOfDatasetRow(int row, int column) const;
    int datasetRowOf(const QModelIndex &index) const;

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
    void layoutFilterBoxes();
    void rebuildFilterBoxes();
    void readToTheEnd();
    void followViewModelReset();

    DatasetModel *mModel = nullptr;
    QList<GridColumn> mColumns;
    int mSelectedColumn = 0;
    bool mFollowingDataset = false;
    QLineEdit *mSearchBar = nullptr;
    QSortFilterProxyModel *mSortModel = nullptr;
    bool mSortByTitle = false;
    QWidget *mFilterBar = nullptr;
    QList<QLineEdit *> mFilterBoxes;
    QMetaObject::Connection mResetConnection;
};
