#include "runners/report/SqlReportSource.h"

#include "common/db/SqlText.h"
#include "common/dictionary/AnalysisDef.h"
#include "runners/report/RowSetRows.h"

SqlReportSource::SqlReportSource(StatementRunner &runner, RowSet master) : mRunner(runner), mMaster(std::move(master)) {}

bool SqlReportSource::isChained(int number, const QString &storedText)
{
    return ReportDef::chainedTo(number, storedText) != 0;
}

QString SqlReportSource::pipelineName(int number)
{
    return QStringLiteral("Sub%1").arg(number, 2, 10, QLatin1Char('0'));
}

void SqlReportSource::setSub(int number, const QString &storedText, const QString &sql)
{
    if (number < 1 || number > kSubCount)
        return;
    Sub &s = mSubs[number - 1];
    s.sql = sql.trimmed().isEmpty() ? QString() : sql;
    s.parent = isChained(number, storedText) ? number - 1 : 0;
    s.parameters.clear();
    s.statements = mRunner.statementsOf(s.sql);
    s.bound = mRunner.sessionParams();
    for (const QString &statement : s.statements)
        for (const QString &name : SqlText::parameterNames(statement))
            if (!name.startsWith(QLatin1Char('@')) && !s.parameters.contains(name))
                s.parameters.append(name);
}

std::unique_ptr<ReportRows> SqlReportSource::master()
{
    return std::make_unique<RowSetRows>(mMaster);
}

std::unique_ptr<ReportRows> SqlReportSource::sub(int number, const ReportRows &parent)
{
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
    return number >= 1 && number <= kSubCount ? mSubs[number - 1].parent : 0;
}
