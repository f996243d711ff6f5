/*
 * Turns a TableSpec into backend DDL: createStatement joins each column's definition from
 * columnDefinition with an optional primary key clause, while indexes are left for the caller to
 * create.
 */
#include "common/schema/TableSpec.h"

QString TableSpec::columnDefinition(const SqlDialect &dialect, const ColumnSpec &column)
{
    // An identity column takes its whole definition from the dialect, so its size, default and
    // not-null settings are not applied.
    if (column.type == ColumnType::Identity)
        return dialect.identityColumn(column.name);
    QString def = column.name + QLatin1Char(' ') + dialect.columnType(column.type, column.size, column.scale);
    // defaultNow wins over defaultLiteral, and the literal goes in exactly as written, so 'S'
    // keeps its quotes.
    if (column.defaultNow)
        def += QLatin1Char(' ') + dialect.defaultNow();
    else if (!column.defaultLiteral.isEmpty())
        def += QStringLiteral(" DEFAULT ") + column.defaultLiteral;
    if (column.notNull)
        def += QStringLiteral(" NOT NULL");
    return def;
}

QString TableSpec::createStatement(const SqlDialect &dialect, const QString &schema) const
{
    QStringList parts;
    for (const ColumnSpec &column : mColumns)
        parts << columnDefinition(dialect, column);
    if (!mPrimaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (") + mPrimaryKey.join(QStringLiteral(", ")) + QLatin1Char(')');
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (\n  %3\n)")
        .arg(schema, mName, parts.join(QStringLiteral(",\n  ")));
}
