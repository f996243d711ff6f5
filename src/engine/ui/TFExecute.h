// The form window: one business window built from its dictionary
// definition, over a FormSession (records, connection, mode) and the
// FormLayoutPlan of its controls.
//
// Promises:
// - create() returns a complete window or throws; a failure leaves no
//   window, no open execution row and no open connection behind.
// - Every generated control has the name the plan gives it, so stored
//   properties and form scripts find it.
// - Closing is refused, with the window left as it was, while an operation
//   is pending; otherwise the window rolls back what it left open, stamps
//   its execution row and frees its sub-detail windows before it goes.
#pragma once

#include "engine/FormLayoutPlan.h"
#include "engine/FormSession.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class DataGrid;
class FormInputHandler;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTabWidget;
class RecordBinder;
class TFSubDetail;

class TFExecute : public QWidget
{
    Q_OBJECT

public:
    // Builds the window; throws UserError (or DatabaseError) when the form
    // cannot be opened. The caller owns the window.
    static TFExecute *create(SessionState &session, const OpenRequest &opening, QWidget *parent = nullptr);
    ~TFExecute() override;

    FormSession &session() const { return *mSession; }
    const FormLayoutPlan &plan() const { return mPlan; }

    // "Ficha n" of the popup menu: the n-th tab, when there is one.
    void SelectFicha(int n);
    // The master filtered to record `key`, its details following; called by
    // name (a query window drilling into this one reaches it through the
    // window shell, not this class).
    Q_INVOKABLE void filterToRecord(qint64 key) { mSession->filterToRecord(key); }
    void PageControlChange();
    // Every generated control by its name.
    QWidget *control(const QString &name) const { return mControls.value(name); }
    DataGrid *grid(const QString &name) const;
    // The keys and clicks of the generated controls, and the field rules' host.
    FormInputHandler *input() const { return mInput; }

    // Fixed components other parts of the window use by these names.
    QWidget *Panel3 = nullptr;  // full toolbar (browse)
    QWidget *Panel9 = nullptr;  // reduced toolbar (link)
    QWidget *Panel13 = nullptr; // print bar (view)
    QWidget *Panel22 = nullptr; // function and auxiliary buttons
    QWidget *Panel24 = nullptr; // "SPID:" status
    QPlainTextEdit *Help = nullptr;
    QListWidget *ListBox1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *Funes1 = nullptr;
    QMenu *CAuxiliares = nullptr;
    QScrollArea *ScrollMaster = nullptr;
    QSplitter *MasterSplitter = nullptr;
    QTabWidget *PageControl = nullptr;
    QList<QWidget *> Fichas;
    QList<QPointer<TFSubDetail>> SubDetailForms;
    QWidget *FirstEditableEdit = nullptr;

Q_SIGNALS:
    // Function n / auxiliary query n was asked for (button, menu or key).
    void functionRequested(int n);
    void auxiliaryRequested(int n);
    // A lookup or file button of a record view was pressed.
    void lookupButtonClicked(const QString &buttonName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TFExecute(std::unique_ptr<FormSession> session, bool upperCaseInput, QWidget *parent);
    void buildBars();
    void buildCommands();
    void buildViews();
    QWidget *buildView(const PlannedView &view, QWidget *container);
    void buildRecordView(const PlannedView &view, QWidget *content);
    void buildGrid(const PlannedView &view, DataGrid *grid);
    void applyMode();
    Dataset *datasetOf(int viewOrdem) const;

    std::unique_ptr<FormSession> mSession;
    FormLayoutPlan mPlan;
    QHash<QString, QWidget *> mControls;
    QList<RecordBinder *> mBinders;
    QList<QAction *> mFichaActions;
    FormInputHandler *mInput = nullptr;
    bool mClosed = false;
};
