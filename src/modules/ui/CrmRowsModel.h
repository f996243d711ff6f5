// A CRM list's rows as a table model: the result's columns a list names
// (a task tab's CRM_CAMPOS), each cell's text made only when a view asks
// for it, so a list of thousands of rows costs what is on screen, not an
// item per cell.
//
// Promises:
// - The rows are the set given, kept whole and never changed; RowRole
//   gives a row's index in it, whatever order a view sorts them in. A
//   result kept as read (ResultStore) converts only the cells asked for:
//   a list of thousands of rows makes no value of a cell nobody shows.
// - ValueRole gives the cell as read (numbers, dates and exact numbers by
//   value), which sorting compares; DisplayRole its text as the CRM shows
//   dates ("dd/MM/yyyy", with "HH:mm" when it has a time of day). A column
//   the result lacks shows empty cells.
// - The colour column's cells are painted in the dictionary colour their
//   value holds ($00BBGGRR), text and background alike, as a swatch.
#pragma once

#include "common/db/Cursor.h"
#include "common/results/ResultStore.h"

#include <QAbstractTableModel>
#include <QColor>

class CrmRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int RowRole = Qt::UserRole + 1;
    static constexpr int ValueRole = Qt::UserRole + 2;

    struct Column
    {
        // The result's column shown; -1 when it has none.
        int field = -1;
        QString title;
        // The header's UserRole: the column's name in the window.
        QString name;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // What a cell shows: empty for NULL, a date-time as dd/MM/yyyy (with
    // HH:mm unless it is midnight), anything else as its text.
    static QString cellText(const QVariant &value);

    // The colour of a dictionary colour number, $00BBGGRR.
    static QColor dictionaryColour(qint64 cor);

    void setRows(ResultStore rows, QList<Column> columns);
    void setRows(RowSet rows, QList<Column> columns);
    const ResultStore &rows() const { return mRows; }
    // -1: none.
    void setColourColumn(int column) { mColourColumn = column; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant cell(const QModelIndex &index) const;

    ResultStore mRows;
    QList<Column> mColumns;
    int mColourColumn = -1;
};
