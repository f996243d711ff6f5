#include "common/db/StoredSql.h"

std::optional<QString> StoredSql::text(Connection &dictionary, const QString &name)
{
    const RowSet row =
        dictionary.select(QStringLiteral("SELECT INSTRUCOES FROM INSTRUCOES_SQL WHERE upper(SQL) = :NAME"),
                          {{QStringLiteral("NAME"), name.toUpper()}});
    if (row.isEmpty())
        return std::nullopt;
    return row.firstValue().toString();
}
