/*
 * Feeds the report layout from the database. Master rows live in a ResultStore that may still be
 * filling from a Cursor, and MasterRows reads more in steps as it reaches the end of what is
 * stored. Each sub-report's statements are split and its parameter names gathered once in
 * setSub(), then rebound from the parent's current row and run again on every sub() call. The
 * first sub() call opens a ReadScope that later sub-report queries share until finish() or
 * destruction.
 */
#include "runners/report/SqlReportSource.h"

#include "common/db/SqlText.h"
#include "common/dictionary/AnalysisDef.h"
#include "runners/report/RowSetRows.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Master rows read at a time as the layout reaches them: page 1 holds a few
// dozen.
constexpr int kMasterStepRows = 64;

} // namespace

// The master's rows as the layouter walks them, read from the statement
// when it reaches the last row read.
class SqlReportSource::MasterRows : public ReportRows
{
public:
    // Holds a reference to the source, so it must not outlive it.
    explicit MasterRows(SqlReportSource &source) : mSource(source) {}

    bool next() override
    {
        const ResultStore &rows = mSource.mMaster;
        // Keeps reading while the next row is not yet stored; e.g. with 64 rows stored and mRow at
        // 63, another 64 rows are read before stepping. The loop ends once readMaster() reports
        // the cursor gone.
        while (mRow + 1 >= rows.rowCount() && mSource.readMaster(kMasterStepRows)) {
        }
        if (mRow < rows.rowCount())
            ++mRow;
        return mRow < rows.rowCount();
    }
    QVariant value(const QString &column) const override
    {
        const ResultStore &rows = mSource.mMaster;
        if (mRow < 0 || mRow >= rows.rowCount())
            return {};
        const int index = mIndex.of(rows, column);
        return index < 0 ? QVariant() : rows.value(mRow, index);
    }
    QStringList columns() const override { return mSource.mMaster.columns(); }

private:
    SqlReportSource &mSource;
    int mRow = -1;
    ReportColumnIndex mIndex;
};

SqlReportSource::SqlReportSource(StatementRunner &runner, RowSet master)
    : mRunner(runner), mMaster(ResultStore::ofRows(std::move(master)))
{
}

SqlReportSource::SqlReportSource(StatementRunner &runner, ResultStore master, std::unique_ptr<Cursor> rest)
    : mRunner(runner), mMaster(std::move(master)), mMasterRest(std::move(rest))
{
}

SqlReportSource::~SqlReportSource() = default;

bool SqlReportSource::readMaster(int rows)
{
    if (!mMasterRest)
        return false;
    // A short read means the cursor is done. This call still returns true, since it may have added
    // rows, and the next call returns false.
    if (!mMaster.readMore(*mMasterRest, rows)) {
        // The statement goes with its last row.
        mMasterRest.reset();
    }
    return true;
}

void SqlReportSource::readMasterAhead(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The clock is checked only between steps of 1024 rows, so one slow step can run past `ms`.
    while (mMasterRest && clock.elapsed() < ms)
        readMaster(1024);
}

const ResultStore &SqlReportSource::wholeMaster()
{
    while (readMaster(4096)) {
    }
    return mMaster;
}

bool SqlReportSource::isChained(int number, const QString &storedText)
{
    return ReportDef::chainedTo(number, storedText) != 0;
}

QString SqlReportSource::pipelineName(int number)
{
    // Two digits, zero-padded: 3 gives "Sub03".
    return QStringLiteral("Sub%1").arg(number, 2, 10, QLatin1Char('0'));
}

void SqlReportSource::setSub(int number, const QString &storedText, const QString &sql)
{
    // Numbers outside 1..kSubCount are ignored.
    if (number < 1 || number > kSubCount)
        return;
    Sub &s = mSubs[number - 1];
    // Whitespace-only SQL is stored as empty, which sub() treats as no sub-report.
    s.sql = sql.trimmed().isEmpty() ? QString() : sql;
    // The parent is the previous sub-report when chained, otherwise 0, which stands for the
    // master.
    s.parent = isChained(number, storedText) ? number - 1 : 0;
    s.parameters.clear();
    s.statements = mRunner.statementsOf(s.sql);
    // The session parameters are copied once, and sub() only overwrites the names gathered below.
    s.bound = mRunner.sessionParams();
    for (const QString &statement : s.statements)
        for (const QString &name : SqlText::parameterNames(statement))
            if (!name.startsWith(QLatin1Char('@')) && !s.parameters.contains(name))
                s.parameters.append(name);
}

std::unique_ptr<ReportRows> SqlReportSource::master()
{
    return std::make_unique<MasterRows>(*this);
}

std::unique_ptr<ReportRows> SqlReportSource::sub(int number, const ReportRows &parent)
{
    // An out-of-range or empty sub-report gives null rather than rows.
    if (number < 1 || number > kSubCount || mSubs[number - 1].sql.isEmpty())
        return nullptr;
    Sub &s = mSubs[number - 1];
    if (!mReads)
        mReads = std::make_unique<ReadScope>(mRunner.connection());
    // Rebound in place: the names are there from the previous row on.
    for (const QString &name : s.parameters)
        s.bound.set(name, parent.value(name));
    return std::make_unique<RowSetRows>(mRunner.runStatements(s.statements, s.bound));
}

int SqlReportSource::parentOf(int number) const
{
    // Out-of-range numbers report parent 0.
    return number >= 1 && number <= kSubCount ? mSubs[number - 1].parent : 0;
}
