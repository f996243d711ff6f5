// The conditions and orders of keyset reads: the rows after (or before) a
// row already read, in the order of a list of columns, every value bound.
// The one place that writes them (a dataset's blocks, the record finder's
// pages), so that a page deep in a table costs what the first does: the
// server starts from the bound in an index instead of counting rows past
// an OFFSET.
//
// Promises:
// - Over several columns the comparison is a row value, which both servers
//   read as a range of an index over those columns.
// - The order is total only when the columns end in a unique, non-NULL one
//   (a tie-breaker); then a read continued from any row never skips or
//   repeats a row.
// - Only the leading column may hold NULL, and only when the order says
//   where its NULLs sort: they are placed explicitly (the servers' defaults
//   differ) and a bound on a NULL reads on among the NULLs by the rest.
//
// Written inline in this header alone: its few callers include it.
#pragma once

#include "common/db/SqlDialect.h"
#include "common/db/SqlParams.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class KeysetCondition
{
public:
    // Where the leading column's NULLs sort: None when it holds no NULL.
    enum class Nulls { None, First, Last };

    struct Order
    {
        QStringList columns;
        bool descending = false;
        Nulls nulls = Nulls::None;

        // The same rows read from the other end.
        Order reversed() const;
        // " ORDER BY ..." in this order.
        QString orderBy() const;
        // The rows that come after `values` (one per column) in this order,
        // the values bound as :prefix1, :prefix2...
        QString after(const QVariantList &values, const QString &prefix, SqlParams &params) const;
    };

    // The column every row of a table has, unique within it while the row
    // stays, which orders rows where a table has no unique key of its own
    // (SQLite's rowid, PostgreSQL's ctid).
    static QString rowIdentity(const SqlDialect &dialect);

    // `columns` compared with `op` ("<", ">", ">=", "=") to `values`, bound
    // as :prefix1, :prefix2...; no column may hold NULL.
    static QString compare(const QStringList &columns, const QString &op, const QVariantList &values,
                           const QString &prefix, SqlParams &params);
};

inline QString KeysetCondition::rowIdentity(const SqlDialect &dialect)
{
    return dialect.backend() == Backend::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
}

inline QString KeysetCondition::compare(const QStringList &columns, const QString &op, const QVariantList &values,
                                 const QString &prefix, SqlParams &params)
{
    QStringList names;
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = prefix + QString::number(i + 1);
        params.set(name, values.value(i));
        names << QLatin1Char(':') + name;
    }
    if (columns.size() == 1)
        return columns.first() + QLatin1Char(' ') + op + QLatin1Char(' ') + names.first();
    if (op == QLatin1String("=")) {
        QStringList terms;
        for (int i = 0; i < columns.size(); ++i)
            terms << columns.at(i) + QStringLiteral(" = ") + names.at(i);
        return terms.join(QStringLiteral(" AND "));
    }
    // A row value compares column by column, as the key orders the table,
    // and both servers read it as a range of the key's index.
    return QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QStringLiteral(") ") + op + QStringLiteral(" (")
           + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

inline KeysetCondition::Order KeysetCondition::Order::reversed() const
{
    Order other = *this;
    other.descending = !descending;
    if (nulls != Nulls::None)
        other.nulls = nulls == Nulls::First ? Nulls::Last : Nulls::First;
    return other;
}

inline QString KeysetCondition::Order::orderBy() const
{
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    QStringList terms;
    for (int i = 0; i < columns.size(); ++i) {
        QString term = columns.at(i) + direction;
        if (i == 0 && nulls != Nulls::None)
            term += nulls == Nulls::First ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
        terms << term;
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

inline QString KeysetCondition::Order::after(const QVariantList &values, const QString &prefix, SqlParams &params) const
{
    const QString op = descending ? QStringLiteral("<") : QStringLiteral(">");
    if (nulls == Nulls::None)
        return compare(columns, op, values, prefix, params);
    const QString &lead = columns.first();
    if (!values.value(0).isNull()) {
        // A NULL never compares: the NULLs still to come are named.
        const QString beyond = compare(columns, op, values, prefix, params);
        return nulls == Nulls::Last ? QStringLiteral("(") + beyond + QStringLiteral(" OR ") + lead + QStringLiteral(" IS NULL)")
                                    : beyond;
    }
    // Among the NULLs the rest of the columns order the rows.
    const QString rest =
        columns.size() > 1 ? compare(columns.mid(1), op, values.mid(1), prefix, params) : QStringLiteral("1=2");
    const QString amongNulls = QStringLiteral("(") + lead + QStringLiteral(" IS NULL AND ") + rest + QLatin1Char(')');
    return nulls == Nulls::Last ? amongNulls
                                : QStringLiteral("(") + lead + QStringLiteral(" IS NOT NULL OR ") + amongNulls + QLatin1Char(')');
}
