// The pipelines of a report run over the database: the master's rows, read
// by the runner, and each sub-report's query re-run for every row of its
// parent.
//
// Promises:
// - A master given as a statement still being read is read as the layout
//   reaches its rows (or ahead of it, readMasterAhead()), so page 1 waits
//   for page 1's rows only; its statement is let go at its last row or with
//   the source. Every row read stays in the store, for the export.
// - A sub-report's parameters take the values of the parent's current-row
//   columns of the same name; the session variables (@LOGIN,
//   @EMPRESA_LOCAL, ...) are bound too. Nothing is pasted into its text.
// - Each sub-report's text is split and prepared once, then only rebound:
//   the connection keeps the prepared statements by text.
// - The sub-report queries of one run share one read transaction (taken at
//   the first, ended by finish() or with the source), unless the connection
//   is inside a transaction already.
// - Sub-report nn (from 02) is chained to nn - 1 when the first line of its
//   stored text is exactly "--SUB" and the previous number in two digits;
//   sub-report 01 is never chained.
#pragma once

#include "common/db/ReadScope.h"
#include "common/db/StatementRunner.h"
#include "common/results/ResultStore.h"
#include "runners/report/ReportData.h"

#include <array>

class SqlReportSource : public ReportDataSource
{
public:
    static constexpr int kSubCount = 10;

    // `runner` runs on the master's connection with the session variables set.
    SqlReportSource(StatementRunner &runner, RowSet master);
    // The master's rows read so far in `master` and the statement the rest
    // comes from (null when they are all in).
    SqlReportSource(StatementRunner &runner, ResultStore master, std::unique_ptr<Cursor> rest);
    ~SqlReportSource() override;

    // Reads master rows ahead of the layout for about `ms` milliseconds.
    void readMasterAhead(int ms);
    // The master's rows, every one of them once this returns.
    const ResultStore &wholeMaster();
    // The master's rows read so far, and whether that is all of them.
    int masterRowsRead() const { return mMaster.rowCount(); }
    bool isMasterWhole() const { return !mMasterRest; }

    // `storedText` decides the chaining; `sql` is what runs (the stored text
    // as the runner prepared it). An empty `sql` leaves the sub-report out.
    void setSub(int number, const QString &storedText, const QString &sql);

    static bool isChained(int number, const QString &storedText);
    // "Sub01" .. "Sub10".
    static QString pipelineName(int number);

    std::unique_ptr<ReportRows> master() override;
    std::unique_ptr<ReportRows> sub(int number, const ReportRows &parent) override;
    int parentOf(int number) const override;

    // Ends the read transaction of the sub-report queries.
    void finish() { mReads.reset(); }

private:
    struct Sub
    {
        QString sql;
        // Split once; run with the session variables bound once.
        QStringList statements;
        SqlParams bound;
        QStringList parameters;
        int parent = 0;
    };

    class MasterRows;
    // Up to `rows` more master rows; false once the statement has no more.
    bool readMaster(int rows);

    StatementRunner &mRunner;
    ResultStore mMaster;
    std::unique_ptr<Cursor> mMasterRest;
    std::array<Sub, kSubCount> mSubs;
    std::unique_ptr<ReadScope> mReads;
};
