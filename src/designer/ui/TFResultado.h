// The rows of an integration's SQL, shown modally ("Resultado..."): a grid
// and a navigator over its rows.
#pragma once

#include <QDialog>

class RowSet;
class ResultGrid;

class TFResultado : public QDialog
{
    Q_OBJECT

public:
    explicit TFResultado(const RowSet &rows, QWidget *parent = nullptr);

    ResultGrid *Grid = nullptr;
};
