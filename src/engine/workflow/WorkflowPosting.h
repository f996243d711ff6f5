// The workflow events a form's save posts: one event per step of the form
// whose condition holds, addressed to a user with a deadline, and the
// tables the record's integrations post into, so that the inbox can hold
// them back until someone approves.
//
// Promises:
// - Everything runs on the window's connection, inside the save's
//   savepoint: a save that fails or is cancelled leaves no event, its retry
//   posts each step once, and on SQLite the posting never waits on the
//   window's own write lock. Every successful save posts again.
// - A step's condition gets only the parameter named like the master key,
//   bound to the key; it is logged as the step "Workflow". No row skips the
//   step; a step without SQL always posts.
// - A recipient or superior that is not a whole number, from the step or
//   from the condition's result, stops the save naming the step; nothing
//   of that save is kept.
// - Each event's link rows go under the key its own insert returned.
// - Deadlines are computed here from the server's time, the same way on
//   both backends; a month or a year that lands past the end of a month
//   ends on its last day.
#pragma once

#include <QDateTime>
#include <QString>

class RecordOperations;

class WorkflowPosting
{
public:
    explicit WorkflowPosting(RecordOperations &operations);

    // Posts the form's events; true when one of TIPO "I" was posted (the
    // save then leaves the integrations to the inbox). Throws UserError.
    bool post();

    // The deadline of a step whose TIPO_LIMITE is `unit`, from `now`: one
    // minute, hour, day, week, month or year (M, H, D, S, L, A); anything
    // else is `now` itself.
    static QDateTime deadline(const QDateTime &now, const QString &unit);

private:
    RecordOperations &mOps;
};
