// The rows of a free statement shown in a plain grid: the designer's result
// pages and TFResultado. Read-only; every cell as text.
#pragma once

#include <QTableWidget>

class RowSet;

class ResultGrid : public QTableWidget
{
    Q_OBJECT

public:
    explicit ResultGrid(QWidget *parent = nullptr);

    void showRows(const RowSet &rows);
};
