// "Visualização...": the rows of the SQL assistant's statement in a grid,
// read from the preview's statement a block at a time as the grid scrolls.
// Made on first use by the assistant, which owns it and runs the statement
// before showing it.
#pragma once

#include <QDialog>

class QTableView;
class SelectPreview;
class PreviewRowsModel;

class TFSQLView final : public QDialog
{
    Q_OBJECT

public:
    explicit TFSQLView(QWidget *parent = nullptr);

    // Shows the rows of `preview`, which must be open and outlive the
    // window's use of it (until showRows is called again or clear()).
    void showRows(SelectPreview &preview);
    void clear();
    // How many rows the grid has read so far.
    int rowsRead() const;

    QTableView *DBGrid1 = nullptr;

private:
    PreviewRowsModel *mModel = nullptr;
};
