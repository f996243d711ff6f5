// "Grade Avançada...": a detail grid of a form window shown as a
// spreadsheet-like window over the same dataset, with a navigator, print,
// export to a spreadsheet and one value written down a column.
//
// One instance for the program's run (SharedDialogs); its columns are made
// for each opening from the form's grid and destroyed after it (start,
// release). It edits the form's own dataset, so the dataset's rights,
// rules, stamps and change log apply; rows are added and deleted as the
// form's grid adds and deletes them. In a window opened to view a record it
// changes nothing.
#pragma once

#include "engine/form/GridColumn.h"

#include <QDialog>

#include <functional>

class DataGrid;
class Dataset;
class QAction;
class QListWidget;
class QPrinter;
class QToolBar;
class SessionState;
class TFExecute;
class WindowShell;
struct ExportTable;

class TFGrade_Avancada : public QDialog
{
    Q_OBJECT

public:
    explicit TFGrade_Avancada(QWidget *parent = nullptr);

    DataGrid *cxGrid1 = nullptr;
    QToolBar *ToolBar = nullptr;
    // The navigator's buttons, by their names: First, Prior, Next, Last,
    // Insert, Delete, Edit, Post, Cancel, Refresh, Bookmark, GotoBookmark.
    QToolBar *Navigator = nullptr;
    QAction *Fechar = nullptr;
    QAction *Impressao = nullptr;
    QAction *Exportacao = nullptr;
    QAction *AtualizaColuna = nullptr;
    QListWidget *ListBox1 = nullptr;
    // Opens a written file with the desktop's program.
    std::function<void(const QString &path)> openFile;

    // Opens the window modally on `grid` of `window`, then unbinds it.
    static void showFor(TFExecute &window, SessionState &session, DataGrid &grid, WindowShell *shell);

    void start(TFExecute &window, SessionState &session, DataGrid &grid, WindowShell *shell);
    void release();

    // The rows the grid shows, in its order, under its column captions.
    ExportTable table() const;
    void printTo(QPrinter &printer) const;
    // "consulta.xlsx" in the user's own folder; its path.
    QString exportSpreadsheet();
    // The column update of the listed column `index`: `answer` written into
    // its field in every row shown; an empty answer writes nothing.
    void updateColumn(int index, const QString &answer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void navigate(const std::function<void()> &action);
    void chooseColumn();
    void print();
    void exportClicked();

    TFExecute *mWindow = nullptr;
    SessionState *mSession = nullptr;
    WindowShell *mShell = nullptr;
    DataGrid *mFormGrid = nullptr;
    Dataset *mDataset = nullptr;
    QList<GridColumn> mColumns;
    int mBookmark = -1;
};
