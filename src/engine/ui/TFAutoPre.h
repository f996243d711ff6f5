// "Consulta de Auto-Preenchimento": the rows of a dictionary query offered
// to fill the rows of a form window's grid, or a field of its master.
// Shared: made on first use and kept; every call reads its query anew.
//
// Promises:
// - "Fill all" (disabled without a target grid) empties the list as it
//   fills; a row the target refuses stays in the list with the rows after
//   it, and its message is shown.
// - "Fill selected" copies the selected rows in selection order, read-only
//   target fields included, and clears the selection; without a target
//   the first selected row's first column goes into the master's field of
//   that name.
// - Closing drops the list and its columns.
#pragma once

#include "common/dictionary/AnalysisDef.h"
#include "engine/autofill/AutoFillRegistry.h"

#include <QDialog>

#include <memory>

class AutoFillQuery;
class GroupedGrid;
class QAction;
class QModelIndex;
class QProgressBar;

class TFAutoPre : public QDialog
{
    Q_OBJECT

public:
    explicit TFAutoPre(QWidget *parent = nullptr);
    ~TFAutoPre() override;

    // The entry: query `code` on the context's master, the context's grid
    // as the target (none from a field editor), shown modally. Throws when
    // the query cannot be read or run; returns without showing when the
    // user gives up on the central server.
    void execute(AutoFillContext &context, const QString &code, const QString &caption);
    // execute() without the modal loop: the dialog is filled and shown.
    bool prepare(AutoFillContext &context, const QString &code, const QString &caption);

    // Buttons 1 to 5 of the top bar.
    QAction *SpeedButton1 = nullptr; // close
    QAction *SpeedButton2 = nullptr; // fill all
    QAction *SpeedButton3 = nullptr; // fill selected
    QAction *SpeedButton4 = nullptr; // expand all
    QAction *SpeedButton5 = nullptr; // collapse all
    GroupedGrid *Grid = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    void fillAll();
    void fillSelected();
    // The documents of a row of a result with a "GED" column.
    void openDocuments(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void place();

    AutoFillContext mContext;
    std::unique_ptr<AutoFillQuery> mQuery;
    QList<QueryColumnDef> mColumns;
};
