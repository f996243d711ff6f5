// The session's statement log as the place where dictionary SQL that logs
// (hooks, final saves, runners) writes its rows, with the calling window's
// key, kind and object.
#pragma once

#include "common/log/ExecutionLog.h"
#include "engine/form/DictionarySql.h"

class ExecutionLogSink final : public DictionarySqlLog
{
public:
    // `kind`: "F" form engine, "C" query, "R" report, "B" cube, "D" dashboard.
    ExecutionLogSink(ExecutionLog &log, QString executionKey, QString kind, QString functionName)
        : mLog(log), mKey(std::move(executionKey)), mKind(std::move(kind)), mFunction(std::move(functionName))
    {
    }

    std::optional<qint64> begin(const QString &text, const SqlParams &params, bool secret,
                                const QString &step) override
    {
        SqlLogEntry entry;
        entry.key = mKey.isEmpty() ? QStringLiteral("0") : mKey;
        entry.kind = mKind;
        entry.sql = text;
        entry.place = step;
        entry.functionName = mFunction;
        entry.secret = secret;
        entry.params = params;
        const qint64 row = mLog.BeginSqlLog(entry);
        return row > 0 ? std::optional<qint64>(row) : std::nullopt;
    }

    void end(qint64 handle, const QString &message) override { mLog.EndSqlLog(handle, message); }
    qint64 rowOf(qint64 handle) override { return mLog.rowOf(handle); }

private:
    ExecutionLog &mLog;
    QString mKey;
    QString mKind;
    QString mFunction;
};
