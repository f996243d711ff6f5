// The one way rows of a dictionary table move between two databases: the
// update download, the packages and the table download all copy through
// here.
//
// Promises:
// - Rows are matched by column name, in any letter case (PostgreSQL folds
//   names), never by position; values are bound through SqlInsert.
// - Before a table's first row is written, every column the source holds
//   (but those the caller says are not the table's own, as a package's
//   TRP) is found on the target; one missing refuses the copy with a
//   UserError naming table and column. A target column the source lacks
//   takes its default; columns the target's server fills are not written.
// - Reads and writes run on the caller's connections and transactions:
//   the copier opens none, so a caller makes an object's copy whole by
//   wrapping it in its own transaction.
// - Copied rows are neither stamped nor logged.
#pragma once

#include "common/db/SqlParams.h"

#include <QHash>
#include <QString>
#include <QStringList>

class Connection;

class RowCopier
{
public:
    RowCopier(Connection &source, Connection &target);

    struct Copy
    {
        QString table;
        // Empty: every row of the table.
        QString keyColumn;
        QVariant keyValue;
        // The rows' order on the source; none when empty.
        QStringList orderBy;
        // Columns of the source that are not the table's own.
        QStringList sourceOnly;
        // Values the target's rows take besides the source's (a package
        // number), by column.
        SqlParams extra;
    };

    // Copies the rows; returns how many it wrote.
    qsizetype copy(const Copy &copy);
    // Refuses, as copy() would, a table whose source columns the target
    // lacks, without reading a row.
    void check(const QString &table, const QStringList &sourceOnly = {});

private:
    struct Plan
    {
        // Source column index -> target column name; -1 entries skipped.
        QList<int> sourceAt;
        QStringList targetNames;
        QString insert;
        QString select;
    };
    const Plan &planFor(const QString &table, const QStringList &sourceOnly, const SqlParams &extra);

    Connection &mSource;
    Connection &mTarget;
    QHash<QString, Plan> mPlans;
};
