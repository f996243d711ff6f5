// The DDL run of one dictionary table: creates its physical table on the
// data database, or adds what it lacks, runs its SQL_TRIGGER and declares
// its detail tables' constraints.
//
// Promises:
// - Every refusal the dictionary makes predictable (a bad name, a field the
//   designer would refuse, a default that is not a literal, a lookup to a
//   table without fields, a missing detail column) is reported before any
//   statement runs.
// - A run is one transaction on the data connection: it applies wholly or
//   not at all. The connection must not be inside a transaction already.
// - A second run over an unchanged dictionary adds nothing; only SQL_TRIGGER
//   runs again.
// - The update script of a run holds every batch that ran, each followed by
//   a line "GO", and reaches the sink only when the run committed.
#pragma once

#include "common/db/Connection.h"
#include "designer/TableDdlPlan.h"

#include <functional>

// Where a run reports, for the designer's debug memo and script windows;
// every member may be left empty.
struct DdlSink
{
    // The debug memo's new text (the memo is cleared by each run).
    std::function<void(const QString &)> debug;
    // The update script of a committed run.
    std::function<void(const QString &)> script;
    // A refused detail constraint: its message, the statement and "GO".
    std::function<void(const QString &)> error;
    // A committed run: what it did to its table (DdlPlan::summary).
    std::function<void(const QString &)> done;
};

class ApplyTableDdl
{
public:
    ApplyTableDdl(Connection &dictionary, Connection &data);

    void setSink(DdlSink sink) { mSink = std::move(sink); }

    // The plan for `table` as the databases stand; runs nothing.
    DdlPlan plan(const QString &table);
    // Returns the update script of the run.
    QString run(const QString &table);
    // Runs the tables in order and stops at the first that fails, whose
    // error it throws; `starting` hears each table's index before its run,
    // so a caller knows which table to resume from. Returns the scripts of
    // the runs, one after the other.
    QString runTables(const QStringList &tables, const std::function<void(int)> &starting = {});
    // DROP TABLE on the data database; the dictionary rows stay. The
    // designer asks dropQuestions(), in order, and drops on two yes answers.
    void dropTable(const QString &table);
    static QStringList dropQuestions();

private:
    DdlPlan planFor(const TableDef &table);
    QStringList execute(const DdlBatch &batch);

    Connection &mDictionary;
    Connection &mData;
    DdlSink mSink;
};
