// The query window: runs one query of the dictionary with the parameters of
// its page (or of the window it was drilled from, or of its opener's
// slots) and shows the result in a grid the user groups, filters, totals,
// exports, prints and drills into.
//
// Promises:
// - The first successful run builds the grid's columns, grouping and
//   summaries from the query's column rows; later runs only re-apply
//   captions and formats and keep what the user arranged.
// - A failed run shows "Verifique os Parâmetros Informados e Acione a
//   Consulta Novamente..." with the server's message and the log row; a
//   parameter that cannot be bound is named before any SQL runs.
// - Closing writes back the widths of the columns the user changed, only
//   after a run.
// - A window opened by a drill-down runs at once and keeps its run button
//   disabled; the window it came from may close first without harm.
// - The first screen of rows is painted as soon as those rows are read;
//   the rest is read in short slices of the event loop, so the window
//   stays live, while the status says that grouping, filtering and
//   scrolling wait for the end of the load (the exports and the print wait
//   for it too). Until then the result's statement stays open on the data
//   connection (on SQLite a read that holds its snapshot). A new run or a
//   close during the load stops it: the statement is let go, no read is
//   left open and nothing keeps running.
// - The print shows its pages in a preview ("Visualização") first. In web
//   mode the spreadsheet, the export and the print (as PDF) are handed to
//   the browser under the name the user gives; nothing is opened here.
#pragma once

#include "runners/ParameterBinding.h"
#include "runners/QueryDrillDown.h"
#include "common/results/QueryExport.h"
#include "common/results/ResultStore.h"
#include "runners/ui/RunnerWindow.h"

#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QPrinter;
class QTimer;
class QTableWidget;
class QModelIndex;
class QRect;
class QTreeView;
class GroupedGrid;
class QueryGrid;
class SessionState;

class TFExecute_Cons : public RunnerWindow, public DrillDownSource
{
    Q_OBJECT

public:
    static const QString &runFailedMessage();

    // Opens the query `request.currentObjectCode`; throws UserError when it
    // cannot. An unattended request is not run here: see runIfUnattended().
    static TFExecute_Cons *create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                  QWidget *parent = nullptr);
    ~TFExecute_Cons() override;

    // The creation's unattended run (a non-empty first slot); failures are
    // reported, not raised.
    void runIfUnattended();

    // Run: bind, log and open the query, then build or refresh the grid.
    // Throws UserError (see the promises).
    void SpeedButton7Click();

    // While rows are still being read after the first screen.
    bool isLoading() const;
    // Reads the rest of the result at once (nothing when none is loading).
    void finishLoad();

    QueryGrid &grid() const { return *mGrid; }
    QTreeView *Grid = nullptr;
    // Where the grid writes a group row's caption, in the grid's viewport:
    // from the row's first cell across the empty cells to its right, up to
    // the first summary it shows (or the end of the row).
    QRect groupCaptionRect(const QModelIndex &groupRow) const;
    QTableWidget *FilterBar = nullptr;
    QTableWidget *Footer = nullptr;
    QWidget *GroupPanel = nullptr;
    QWidget *TabConsulta = nullptr;
    QAction *SpeedButton7 = nullptr;
    // The top bar's actions by what they do.
    QAction *AutoWidth = nullptr;
    QAction *AutoHeight = nullptr;
    QAction *FilterToggle = nullptr;
    QAction *ExcelButton = nullptr;
    QAction *ClipboardButton = nullptr;
    QAction *ExportButton = nullptr;
    QAction *PrintButton = nullptr;
    QAction *ExpandButton = nullptr;
    QAction *CollapseButton = nullptr;
    QAction *CloseButton = nullptr;
    // The status of the load.
    QLabel *LoadLabel = nullptr;

    // The grid's actions, callable without their dialogs.
    void expandAll();
    void collapseAll();
    void exportSpreadsheet(const QString &path) const;
    void exportText(const QString &path, const TextExportOptions &options) const;
    void copyToClipboard() const;
    // The print's title: "label=value" of the parameters of the SQL joined
    // by " / ", or "Sem Parâmetros".
    QString printTitle() const;
    // The grid's rows on `printer`, shrunk to the page's width: the title
    // above the rows, the window's caption at the centre of every page's
    // header. Throws UserError when the printer cannot be painted on.
    void printTo(QPrinter &printer) const;
    // A column dropped on the group panel groups by it.
    void groupBy(const QString &field);

    // Runs again with these slots (slot 1 first), as a window asking for
    // this query while it is open does; the slots are bound even when
    // slot 1 is empty. A failure is reported.
    Q_INVOKABLE void runWithSlots(const QStringList &names, const QStringList &values);

    // The drill-down of a double click on `index`; throws UserError.
    void drillDown(const QModelIndex &index);
    // Opens files after an export; by default the desktop's viewer.
    std::function<void(const QString &path)> openFile;

    // DrillDownSource
    std::optional<QVariant> resultValue(const QString &name) const override;
    std::optional<QString> editorText(const QString &name) const override { return RunnerWindow::editorText(name); }
    QVariant boundValue(const QString &name) const override { return mLastBound.value(name); }

Q_SIGNALS:
    // Every row of the run's result is in the grid.
    void loaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TFExecute_Cons(std::unique_ptr<RunnerSession> session, QueryDef def, const OpenRequest &request, WindowShell *shell,
                   QWidget *parent);
    void buildBar();
    void buildResultTab();
    SqlParams bindParameters();
    void writeColumnWidths();
    void showExportDialog();
    void exportSpreadsheetWithDialog();
    void printWithDialog();
    // The rows that fill the grid's first screen.
    int firstScreenRows() const;
    void loadSlice();
    void endLoad();
    // Stops a load: its statement is let go and the grid left empty.
    void cancelLoad();
    void showLoadStatus();
    void setLoadingActions(bool loading);

    QueryDef mDef;
    QString mSql;
    GroupedGrid *mResult = nullptr;
    QueryGrid *mGrid = nullptr;
    SqlParams mLastBound;
    // runWithSlots: the next run binds the slots, not the editors.
    bool mSlotsGiven = false;
    QList<QueryColumnDef> mColumnRows;
    bool mColumnRowsOpen = false;
    // The result being read and the statement its rest comes from.
    ResultStore mLoading;
    std::unique_ptr<Cursor> mLoadCursor;
    QTimer *mLoadTimer = nullptr;
    // Since the count of rows read was last shown.
    QElapsedTimer mLoadStatusClock;
};
