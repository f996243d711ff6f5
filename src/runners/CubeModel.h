// The pivot as a flat table, for the grid, the spreadsheet and the print:
// the column captions' rows on top (one per column dimension, then the
// measures'), the row captions' columns on the left (one per row
// dimension), the values in between.
//
// DisplayRole shows values through their measure's format and marks a
// caption that expands or collapses with "[+] " or "[-] "; ValueRole gives
// the plain caption or the value as a Decimal (nothing when empty).
#pragma once

#include "runners/CubeEngine.h"
#include "common/results/QueryExport.h"

#include <QAbstractTableModel>

class CubeModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role { ValueRole = Qt::UserRole + 1, HeaderRole };

    explicit CubeModel(QObject *parent = nullptr);

    // Shows `engine` (kept by the caller; null shows nothing).
    void setEngine(CubeEngine *engine);
    CubeEngine *engine() const { return mEngine; }
    // The engine changed its arrangement: shown again.
    void refresh();

    int headerRows() const;
    int captionColumns() const;
    // The data column of a table column, -1 for a caption column.
    int dataColumn(int column) const { return column - captionColumns(); }

    // Expands or collapses the member whose caption is at `index`; false
    // when nothing there does.
    bool toggle(const QModelIndex &index);

    // Every cell, captions included, as the spreadsheet gets them.
    ExportTable exportTable() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    // The caption at a cell and the member it names (-1 for none).
    struct Caption
    {
        CubeEngine::Axis axis;
        int node = -1;
        QString text;
    };
    Caption captionAt(int row, int column) const;
    QVariant valueAt(int row, int column) const;

    CubeEngine *mEngine = nullptr;
};
