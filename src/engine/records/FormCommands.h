// A form window's own actions without widgets: its functions (a SQL routine
// run on the record being typed) and its auxiliary queries (another query,
// report or form opened with values of the current record), and the opening
// of a form straight into an insert that field rules and auxiliaries share.
//
// Promises:
// - A function runs only while an insert or edit is open; the header it
//   works on is stored first and every detail being typed is posted, so the
//   routine sees the record as the user sees it. A cancelled prompt runs
//   nothing. The routine's values are always bound, and a prompt named like
//   a master field takes the master's value. A failure is logged, raised
//   with its log row, and leaves the record in insert or edit.
// - An auxiliary builds a fresh request for each opening: nothing of a
//   previous opening reaches the next. Its parameters are read from the
//   window's data in a fixed order (the focused grid, the focused edit, the
//   master, then every dataset); more than ten names open nothing.
// - Windows are reached only through the window shell, so a window not
//   built yet is named by the factory's message and nothing else happens.
#pragma once

#include "common/session/OpenRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dataset;
class QObject;
class RecordOperations;
class WindowShell;

// A function's routine as it will run: the text to send, the prompts to ask
// first and whether anything is sent at all.
struct ParsedFunction
{
    struct Prompt
    {
        QString name;
        QString text;
    };
    QString sql;
    QList<Prompt> prompts;
    // "--CONSULTA_RECEITA": the company registry is shown first.
    bool companyRegistry = false;
    // False: the routine is a marker only and nothing is sent.
    bool runs = true;
};

class FormCommands
{
public:
    static const QString kFunctionNotPending;
    static const QString kPromptTitle;
    static const QString kPrintPending;
    static const QString kSelectRecord;
    static const QString kTooManyParameters;
    static const QString kSyncPending;
    static const QString kSyncFailed;

    // What the window answers; any may be left empty.
    struct Services
    {
        // Asks one value; nullopt when the user cancelled.
        std::function<std::optional<QString>(const QString &title, const QString &text)> askText;
        // The dataset of the grid with the focus, of the data-aware edit
        // with the focus; nullptr when none has it.
        std::function<Dataset *()> focusedGridDataset;
        std::function<Dataset *()> focusedEditDataset;
        // Shows a dialog the shell handed back (Detached) modally.
        std::function<void(QObject *dialog)> runModal;
    };

    explicit FormCommands(RecordOperations &records);
    FormCommands(const FormCommands &) = delete;
    FormCommands &operator=(const FormCommands &) = delete;

    Services &services() { return mServices; }
    void setShell(WindowShell *shell) { mShell = shell; }
    WindowShell *shell() const { return mShell; }

    // FuncaoClick: function `n` (1-based); nothing for a number the form
    // does not have.
    void runFunction(int n);
    // AuxiliarClick: auxiliary query `n` (1-based).
    void openAuxiliary(int n);

    // The synchronisation with the central server (SpeedButton31Click):
    // due with a central server configured and a list of names. Each name's
    // local stored text runs on the window's connection, `progress` told the
    // name first; a failure ends it all with kSyncFailed + the name. Each
    // step leaves a SYNC_QMZ row on the central server, whose failure is
    // ignored. Refused with kSyncPending while an operation is pending.
    bool synchronisationDue() const;
    void synchronise(const std::function<void(const QString &name)> &progress);

    // Opens form `code` as a new window marked as called by another one
    // (CalledExternally 'S') and starts its insert, or with `edit` its edit
    // of the record it was positioned on. Returns the window.
    QObject *openFormForOperation(const QString &code, bool edit = false);
    // The same through a given shell, for callers without a FormCommands.
    static QObject *openFormForOperation(WindowShell &shell, const QString &code, bool edit = false);

    // --- pure pieces ---
    static ParsedFunction parseFunction(const QString &routine);
    // The request of an auxiliary: slot k holds the k-th name of `params`
    // and its value, as text, from the first of `sources` that has a field
    // of that name (a name found nowhere keeps an empty value). Throws
    // kTooManyParameters + the eleventh name beyond ten names.
    static OpenRequest auxiliaryRequest(const QString &params, const QList<const Dataset *> &sources);

private:
    WindowShell &requireShell(const QString &className) const;
    void prepareRecord();
    // Frees the open window `name`, then opens `request`.
    QObject *reopen(const QString &name, const OpenRequest &request);
    static void startOperation(QObject *window, bool edit);

    RecordOperations &mRecords;
    Services mServices;
    WindowShell *mShell = nullptr;
};
