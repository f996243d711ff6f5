/*
 * Builds INSERT text whose values are all placeholders, never literals. The two named forms write
 * ":COLUMN" marks, the parameter form taking its columns from a SqlParams, while the positional
 * form asks the dialect for each mark. All of them pass through insertText, which writes DEFAULT
 * VALUES when no column is named.
 */
#include "common/db/SqlInsert.h"

#include "common/db/SqlDialect.h"
#include "common/db/SqlParams.h"

namespace {

QString insertText(const QString &table, const QStringList &columns, const QStringList &tuples)
{
    // An empty column list ignores the tuples, so a positional insert asking for several rows
    // still writes one DEFAULT VALUES statement.
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, columns.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

QString tuple(const QStringList &marks)
{
    return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QString SqlInsert::named(const QString &table, const QStringList &columns)
{
    QStringList marks;
    marks.reserve(columns.size());
    for (const QString &column : columns)
        marks << QLatin1Char(':') + column;
    return insertText(table, columns, {tuple(marks)});
}

QString SqlInsert::named(const QString &table, const SqlParams &values)
{
    // The names come out of SqlParams already upper-cased and without ':', in the order they were
    // first set, so each ":NAME" mark matches the name that SqlParams binds.
    QStringList columns;
    columns.reserve(values.size());
    for (const auto &item : values.items())
        columns << item.first;
    return named(table, columns);
}

QString SqlInsert::positional(const SqlDialect &dialect, const QString &table, const QStringList &columns, int rows)
{
    QStringList tuples;
    tuples.reserve(rows);
    // The index runs on across rows: with two columns and two rows, the marks are 1 and 2, then 3
    // and 4.
    int index = 0;
    for (int r = 0; r < rows; ++r) {
        QStringList marks;
        marks.reserve(columns.size());
        for (qsizetype c = 0; c < columns.size(); ++c)
            marks << dialect.placeholder(++index);
        tuples << tuple(marks);
    }
    return insertText(table, columns, tuples);
}
