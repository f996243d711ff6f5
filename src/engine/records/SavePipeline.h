// The save of a form window: the fixed sequence of steps that confirms the
// open insert or edit, posts the window's records, runs the master table's
// routines, final validation and final save, posts workflow events and
// integrations, gives a new user his first password, replicates to the
// central server, commits, and then calls the robot, prints, and closes or
// refreshes the window (or empties a record view, when the user's option
// to start each record afresh after a save is on).
//
// Promises:
// - The steps run in this order, each at most once per attempt; the first
//   failure ends the attempt and is raised.
// - Everything from the chart-of-accounts step to the central copy runs
//   inside one savepoint per attempt (a transaction of its own when the
//   window has none open), so a failed attempt leaves nothing of itself in
//   the database, on any backend and whatever the auto-commit option, and
//   the operation stays open. The records keep what the user typed; the
//   writes the rollback undid are made again, in order and with the same
//   keys, when the user saves again.
// - The commit's failure is raised, with the operation left open.
// - Steps whose work belongs to services not built into the window (final
//   save, workflow, integrations, central copy, robot, printing) are called
//   through SaveServices. A step whose dictionary trigger is absent does
//   nothing; a step whose trigger is present and whose service is missing
//   fails with a message naming it, before the commit, so nothing is saved
//   half-done.
// - The first password of a user is the same digest the login checks; it
//   is bound, never written into a statement or a log.
#pragma once

#include "common/session/OpenRequest.h"

#include <QString>
#include <QStringList>

#include <functional>

class FormSession;

class Dataset;
class RecordOperations;

struct SaveServices
{
    // Runs the master's final-save text and handles its result sets; true
    // when it collected commands for the fiscal-document robot.
    std::function<bool(const QString &finalSaveSql)> finalSave;
    // Posts the form's workflow events; true when one of TIPO "I" was posted.
    std::function<bool()> postWorkflow;
    // Posts the record into the integration tables (the master table has
    // integration rows).
    std::function<void()> runIntegrations;
    // Called right after the commit succeeded, with the outbox rows the
    // save wrote (possibly none): they are handed to the drainer. What it
    // raises is reported with the record saved.
    std::function<void(const QStringList &outboxRows)> committed;
    // The attempt or the local commit failed (called after the local
    // rollback): what the steps prepared outside the window's transaction
    // (temporary files, the central transaction) is undone. Never raises.
    std::function<void()> rolledBack;
    // Copies the record to the central server.
    std::function<void()> replicate;
    // Sends the commands the final save collected.
    std::function<void()> callRobot;
    // Prints report `reportCode` for the saved key without showing it.
    std::function<void(const QString &reportCode, const QString &keyField, const QString &key)> printAfterSave;
    // The window goes (single-operation windows, windows called by another).
    std::function<void()> closeWindow;
    // A window that called this one re-reads the saved record; `masterText`
    // is the master's third field as saved (the CRM finds an account by it).
    std::function<void(const QString &formCode, const QString &key, const QString &masterText)> recordSaved;
    // The wait window, when a step showed one, closes.
    std::function<void()> closeWaitWindow;
};

class SavePipeline
{
public:
    static const QString kNothingPending;
    // The steps, for the caller that watches them (tests, the SQL trace).
    enum class Step {
        RememberLogin = 1,
        ClearTypedText,
        RequirePending,
        ChartOfAccounts,
        CommitHeader,
        Details,
        RecordViewMaster,
        TableRoutines,
        FinalValidation,
        FinalSave,
        Workflow,
        Integrations,
        FirstPassword,
        CentralCopy,
        Commit,
        Idle,
        Robot,
        Print,
        CloseSingleOperation,
        Refresh,
        CalledExternally,
        CloseWaitWindow,
    };

    explicit SavePipeline(RecordOperations &operations);

    SaveServices &services() { return mServices; }
    // Set by the grid key handler when Enter or Tab appended a detail row.
    bool gridRowAppended = false;
    // The developer switches of the window.
    bool finalSaveActive = true;
    bool integrationsActive = true;
    // Called as each step starts.
    std::function<void(Step)> onStep;

    // Runs the save; throws on the first failing step.
    void run();

    // The report window that prints `reportCode` for the saved record
    // without showing it: the key in the first slot, named after its field.
    // A new window each time, so that a preview the user keeps open is not
    // taken for the print.
    static OpenRequest printRequest(const QString &reportCode, const QString &keyField, const QString &key);

private:
    static bool changeLogAfterCommit(const FormSession &form);
    static void writeChangeLogAlone(FormSession &form);
    void enter(Step step);
    void attempt(const QString &userLogin);
    void chartOfAccounts(Dataset &master);
    void postDetails();
    void postRecordViewMaster(Dataset &master);
    void tableRoutines(Dataset &master);
    void finalValidation(Dataset &master);
    bool finalSave();
    bool workflow();
    void integrations();
    void firstPassword(const QString &login);
    void afterCommit(bool robotCommands);
    void undoOutside();
    void journal(void (Dataset::*action)());
    QList<Dataset *> writers() const;

    RecordOperations &mOps;
    SaveServices mServices;
    bool mRobotCommands = false;
};
