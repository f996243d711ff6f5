// The keys and clicks of a form window's generated controls turned into
// data entry: the grids' keys (bar-code collection, a new row by Enter,
// quantity, price and discount on sales grids, the advanced grid and the
// sub-detail windows, INSERT for a new row, CTRL-DELETE to delete one, Esc
// to drop a new row left blank), the edits' keys (discount on the total,
// Enter as Tab, automatic child forms), the promotion review grids, and the
// lookup buttons of edits and grids, which open the record finder with the
// lookup's condition bound.
//
// Keys are handled as the characters the system speaks of: Enter 13,
// Ctrl+Enter 10, Tab 9, Esc 27. Dialogs of parts not here yet are asked
// for through the window factory, which names the missing window.
#pragma once

#include "engine/rules/BarcodeBuffer.h"
#include "engine/rules/LookupCondition.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class Dataset;
class QLineEdit;
class QModelIndex;
class SessionState;
class TFExecute;
class WindowRuleHost;
class WindowShell;
struct PlannedView;

class FormInputHandler final : public QObject
{
    Q_OBJECT

public:
    FormInputHandler(TFExecute &window, SessionState &session);
    ~FormInputHandler() override;

    void setShell(WindowShell *shell);
    WindowRuleHost &ruleHost() { return *mHost; }

    // Set by every grid key; true when the key appended a row.
    bool GridRowAppended = false;
    const BarcodeBuffer &barcodeBuffer() const { return mBarcode; }

    // True when the key was used and goes no further.
    bool GridKeyPress(DataGrid *grid, QChar key);
    // INSERT and CTRL-DELETE of a grid, also pressed by the navigator bar
    // over it: a new row at the end (the header of a new record posted
    // first, as the record operations do for a first detail row), and the
    // current row deleted through the record operations.
    void GridInsertRow(DataGrid *grid);
    void GridDeleteRow(DataGrid *grid);
    bool EditKeyPress(QLineEdit *edit, QChar key);
    void LookupButtonClick(const QString &buttonName);
    void GridLookupButtonClick(DataGrid *grid, const QModelIndex &index);

    // The dialogs, replaceable (tests answer them without showing them).
    // The record finder: the key picked in `table`, empty for none.
    std::function<QString(const QString &table, const LookupCondition &condition)> pickRecord;
    // A value asked with `title` and `label`, starting from `value`; nothing when cancelled.
    std::function<std::optional<QString>(const QString &title, const QString &label, const QString &value)> askValue;
    // A file chosen starting from `current`; empty when cancelled.
    std::function<QString(const QString &current)> chooseFile;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct EditBinding
    {
        QString table;
        QString field;
    };
    const PlannedView *viewOfGrid(const DataGrid *grid) const;
    Dataset *datasetOfTable(const QString &table) const;
    bool barcodeKey(DataGrid *grid, Dataset &ds, QChar key);
    bool salesGridEnter(DataGrid *grid, Dataset &ds);
    // A row the key handler appended: the save drops it when it is left blank.
    void rowAppended(DataGrid *grid, Dataset &ds, int column);
    void openSubDetails(DataGrid *grid, Dataset &ds);
    void reviewPromotion(Dataset &ds);
    void openAutoForms(const EditBinding &binding);
    bool authorized();
    void editAsked(Dataset &ds, const QString &field, const QString &title, const QString &label);

    TFExecute &mWindow;
    SessionState &mSession;
    std::unique_ptr<WindowRuleHost> mHost;
    BarcodeBuffer mBarcode;
    QHash<QObject *, EditBinding> mEdits;
};
