/*
 * Looks up which product a bar code maps to in PRODUTOS_EAN. It answers null when the code is
 * null, the table is missing or no row matches.
 */
#include "common/db/ProductEan.h"

#include "common/db/Connection.h"

namespace ProductEan {

QVariant product(Connection &connection, const QVariant &ean)
{
    if (ean.isNull() || !connection.tableExists(connection.params().database, QStringLiteral("PRODUTOS_EAN")))
        return {};
    // The code is trimmed before it is bound, so spaces around a typed code do not make the lookup
    // miss.
    const RowSet rows = connection.selectGuarded(QStringLiteral("SELECT PRODUTO FROM PRODUTOS_EAN WHERE EAN = :EAN"),
                                                 {{QStringLiteral("EAN"), ean.toString().trimmed()}});
    return rows.isEmpty() ? QVariant() : rows.firstValue();
}

} // namespace ProductEan
