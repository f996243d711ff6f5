// The window the query window, the report runner and the cube runner are
// built on: the start-up they share (name, title, "Janelas" entry,
// execution row), the "Parâmetros" tab with the generated parameter page,
// the lookup buttons, "Localizar EAN" and the logged run of the SQL.
//
// Promises:
// - The window is built over an open RunnerSession; nothing here throws
//   once it exists. Closing (or destroying) it stamps the end of its
//   execution row.
// - The page is built once, from ParameterPage's plan; its editors are
//   named after their PARAMETRO and keep what the user typed across runs.
// - Every question the window asks goes through `prompts()`, so a test or
//   an unattended caller answers it without dialogs.
#pragma once

#include "common/session/OpenRequest.h"
#include "runners/ParameterBinding.h"
#include "runners/ParameterPage.h"
#include "runners/RunnerSession.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QMenu;
class QScrollArea;
class QTabWidget;
class QToolButton;
class WindowShell;

// What a lookup button's record finder answered.
struct PickedRecord
{
    // The chosen key (single selection); empty when nothing was chosen.
    QString selectedKey;
};

// The questions of a runner window, answered by dialogs unless replaced.
struct RunnerPrompts
{
    // A yes/no question; true = yes.
    std::function<bool(const QString &question)> confirm;
    // An input box; nothing when cancelled.
    std::function<std::optional<QString>(const QString &title, const QString &prompt, const QString &value)> input;
    // The record finder on `lookup` in single or multiple mode.
    std::function<PickedRecord(const QString &lookup, bool multiple)> pickRecord;
};

class RunnerWindow : public QWidget
{
    Q_OBJECT

public:
    ~RunnerWindow() override;

    RunnerSession &session() const { return *mSession; }
    const OpenRequest &request() const { return mRequest; }
    WindowShell *shell() const { return mShell; }
    RunnerPrompts &prompts() { return mPrompts; }

    // The page's generated parts by parameter name.
    QLineEdit *editor(const QString &parametro) const;
    QToolButton *lookupButton(const QString &parametro) const;
    const QList<PlannedParameter> &pagePlan() const { return mPlan; }
    // The editor's text; nothing without an editor of that name.
    std::optional<QString> editorText(const QString &parametro) const;

    // Whether the opener asked for an unattended run (the first slot set)
    // and this runner allows one.
    bool isUnattended() const;

    // --- the system's handlers, by their names ---
    void BuildParameterPage();
    void ParamLookupButtonClick(QToolButton *button);
    // "Localizar EAN": a UserError when the EAN has no product.
    void FindEanProduct();

    QTabWidget *PageControl = nullptr;
    QWidget *TabParametros = nullptr;
    QScrollArea *ParamScroll = nullptr;
    QMenu *PopupMenu1 = nullptr;

protected:
    // Places the window, names it, writes its title and "Janelas" entry
    // and builds the page (unless the run is unattended).
    RunnerWindow(std::unique_ptr<RunnerSession> session, const OpenRequest &request, WindowShell *shell,
                 QWidget *parent);

    // The parameters of `sql` bound from this window's own editors.
    SqlParams bindEditors(const QString &sql) const;
    // Web mode (the shell says so): the shell asks the file's name and
    // hands what `write` writes to the browser; a cancel writes nothing.
    // False on the desktop, where the caller writes and opens its own file.
    bool deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write);
    bool isWebMode() const;

    // The logged run of `sql` (see RunnerSession::run); the central
    // server's retry question goes through prompts().confirm.
    RunnerSession::Result runSql(const QString &sql, const SqlParams &params);
    // The same, the result's cursor handed to `read` (RunnerSession::runReading).
    bool runSqlReading(const QString &sql, const SqlParams &params, const RunnerSession::ReadCursor &read);

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    OpenRequest mRequest;

private:
    void EditorEnter(QLineEdit *editor);
    void EditorExit(QLineEdit *editor);
    PickedRecord pickThroughFactory(const QString &lookup, bool multiple);

    std::unique_ptr<RunnerSession> mSession;
    WindowShell *mShell = nullptr;
    RunnerPrompts mPrompts;
    QList<PlannedParameter> mPlan;
    QHash<QString, QLineEdit *> mEditors;
    QHash<QString, QToolButton *> mButtons;
    bool mPageBuilt = false;
};
