// The cube window: runs one cube of the dictionary with the parameters of
// its page and shows the pivot, whose dimensions the user drags between
// the idle bar, the rows and the columns, expands, collapses, prints and
// exports.
//
// Promises:
// - A run that fails (the SQL, a formula) leaves the pivot as it was; its
//   message names the log row or the measure. Dimensions and measures left
//   out of the result are named in one message after the grid is shown.
// - Rearranging, expanding and collapsing never run a statement.
// - The close button saves the user's rows and widths, then closes; every
//   way of closing writes CUBOS.PARAMS (PARAMS alone).
// - Print and spreadsheet do nothing in web mode.
#pragma once

#include "runners/CubeEngine.h"
#include "runners/ui/RunnerWindow.h"

class CubeModel;
class QListWidget;
class QPrinter;
class QTableView;

class TFExecute_Cube : public RunnerWindow
{
    Q_OBJECT

public:
    static TFExecute_Cube *create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                  QWidget *parent = nullptr);
    ~TFExecute_Cube() override;

    // Run: bind, log and aggregate the cube's SQL, then build the pivot
    // and restore the user's rows and widths. Throws UserError.
    void SpeedButton7Click();

    CubeEngine *engine() const { return mEngine.get(); }
    CubeModel &model() const { return *mModel; }

    // The drop of a dimension on an area (the bars' drag and drop).
    void moveDimension(const QString &campo, CubeEngine::Area area, int position = -1);
    void expandAll();
    void collapseAll();
    void exportSpreadsheet(const QString &path) const;
    // The pivot on `printer`, page by page; throws UserError when the
    // printer cannot be painted on.
    void printTo(QPrinter &printer) const;
    // The close button: the user's layout saved, then the window closed.
    void saveLayoutAndClose();

    // Messages after a run (dimensions or measures left out); a message
    // box unless replaced.
    std::function<void(const QString &)> showMessage;
    // Opens a file after an export; by default the desktop's viewer.
    std::function<void(const QString &path)> openFile;

    QTabWidget *PageControl2 = nullptr;
    QWidget *TabConsulta = nullptr;
    QTableView *Grid = nullptr;
    QListWidget *DimensionBar = nullptr;
    QListWidget *ColumnBar = nullptr;
    QListWidget *RowBar = nullptr;
    QListWidget *MeasureBar = nullptr;
    QAction *SpeedButton7 = nullptr;
    QAction *PrintButton = nullptr;
    QAction *ExcelButton = nullptr;
    QAction *ExpandButton = nullptr;
    QAction *CollapseButton = nullptr;
    QAction *CloseButton = nullptr;
    QAction *SairAction = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TFExecute_Cube(std::unique_ptr<RunnerSession> session, CubeDef def, const OpenRequest &request, WindowShell *shell,
                   QWidget *parent);
    void buildBar();
    void buildPivotTab();
    void refreshBars();
    void refreshGrid();
    void syncFromBars();
    void columnResized(int column, int size);
    void exportWithDialog();
    void printWithDialog();
    qint64 userId() const;

    CubeDef mDef;
    std::unique_ptr<CubeEngine> mEngine;
    CubeModel *mModel = nullptr;
    bool mSyncing = false;
    bool mParamsWritten = false;
};
