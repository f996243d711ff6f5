// The decisions of the workflow inbox: approving events (one or many) and
// rejecting one, on the inbox's own connection, and posting a record's
// integrations when the last of its integration steps is approved.
//
// Promises:
// - An approval is one transaction with one savepoint per event. An event
//   is decided only while it is pending and addressed to this user (the
//   update is guarded and its row count checked): an event decided in
//   another session meanwhile is never decided twice.
// - Per event: the status, then the step's action SQL with its first
//   parameter bound to the record's key (unbound when it has none), then,
//   for an integration step, the checks of its sibling steps. A sibling
//   rejected elsewhere undoes this event alone; the last pending one posts
//   the record's integrations, exactly once, even when two users approve
//   the last two steps at the same moment: the siblings are locked before
//   anything is decided (on SQLite the single writer serialises).
// - In a batch a failing event is undone to its savepoint and the next one
//   follows; what the others did is committed and the failures are
//   answered. Outside a batch the first failure rolls everything back and
//   is raised. A commit that fails is raised, never taken for success.
// - The table an integration opens comes from the data table
//   WORKFLOW_TABELAS: it must be a table of the dictionary with a name fit
//   for SQL before it is joined into a statement.
#pragma once

#include "common/db/ServerClock.h"
#include "common/db/StatementRunner.h"

#include <QHash>

#include <QStringList>

#include <functional>
#include <optional>

class Connection;
class DictionarySqlLog;

struct WorkflowApprovalContext
{
    // The inbox's own connection: the approval's transaction is its own.
    Connection *connection = nullptr;
    Connection *dictionary = nullptr;
    // The deciding user (the addressee the events must have).
    qint64 user = 0;
    QString executionKey;
    // The statement log of the action SQL and the integrations; optional.
    DictionarySqlLog *log = nullptr;
    SessionVariables variables;
    QString passwordSalt;
};

class WorkflowApproval
{
public:
    static const QString kRejectedBySibling;  // "Este Evento de Workflow Foi Reprovado por Outro Usuário..."
    static const QString kIntegrationError;   // "Erro Durante a Integração = "
    static const QString kAlreadyDecided;     // the event is no longer pending for this user
    static const QString kNotApproved;        // heads the list of a batch's failures

    struct Decision
    {
        qint64 event = 0;
        // Notes typed for this event, saved with the decision; none: kept.
        std::optional<QString> notes;
    };
    struct Failure
    {
        qint64 event = 0;
        QString message;
    };
    struct Result
    {
        int approved = 0;
        // How many events posted their record's integrations.
        int integrations = 0;
        QList<Failure> failures;
        // The outbox rows the integrations wrote, for the drainer.
        QStringList outboxRows;
    };

    explicit WorkflowApproval(WorkflowApprovalContext context);

    // Approves `decisions` in order. `batch`: see the class head. `progress`
    // is called before each event with its position (from 1).
    Result approve(const QList<Decision> &decisions, bool batch, const std::function<void(int)> &progress = {});
    // Rejects one event: 'R' with the time of the decision, no action SQL.
    // Throws kAlreadyDecided when it is no longer pending for this user.
    void reject(const Decision &decision);

    // One message naming each event a batch did not approve and why; empty
    // when there is none.
    static QString failureMessage(const QList<Failure> &failures);

private:
    struct Event;
    void approveOne(const Decision &decision, Result &result);
    Event readEvent(qint64 event);
    void decide(const Decision &decision, const QString &status);
    void runAction(const Event &event);
    qint64 countSiblings(const Event &event, const QString &status);
    void integrate(const Event &event, QStringList &outboxRows);
    void integrateRecord(const Event &event, QStringList &outboxRows);

    WorkflowApprovalContext mContext;
    ServerClock mClock;
    // The steps' action SQL, read once per approval: many events share a step.
    QHash<QString, QString> mActions;
};
