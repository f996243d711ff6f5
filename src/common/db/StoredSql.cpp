/*
 * Fetches a named SQL text from INSTRUCOES_SQL by binding the upper-cased name against upper(SQL),
 * returning the first value of the result, or nothing when no row comes back.
 */
#include "common/db/StoredSql.h"

#include "common/db/NamedDatabases.h"
#include "common/db/SqlDialect.h"

std::optional<QString> StoredSql::text(Connection &dictionary, const QString &name)
{
    const RowSet row =
        dictionary.select(QStringLiteral("SELECT INSTRUCOES FROM INSTRUCOES_SQL WHERE upper(SQL) = :NAME"),
                          {{QStringLiteral("NAME"), name.toUpper()}});
    if (row.isEmpty())
        return std::nullopt;
    return row.firstValue().toString();
}

std::optional<QString> StoredSql::localText(Connection &dictionary, const QString &name)
{
    // Same lookup, but the dialect qualifies the table for the local dictionary, while the select
    // still runs on the given connection.
    const RowSet row = dictionary.select(
        QStringLiteral("SELECT INSTRUCOES FROM ") +
            dictionary.dialect().qualified(NamedDatabases::kLocalDictionary, QStringLiteral("INSTRUCOES_SQL")) +
            QStringLiteral(" WHERE upper(SQL) = :NAME"),
        {{QStringLiteral("NAME"), name.toUpper()}});
    if (row.isEmpty())
        return std::nullopt;
    return row.firstValue().toString();
}
