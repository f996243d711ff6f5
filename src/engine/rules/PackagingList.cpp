/*
 * Counts the rows the package chooser lists for a bar code: zero when the bar code finds no
 * product, one for the product itself, plus one for each PRODUTOS_EMBALAGENS row of that product
 * when that table exists.
 */
#include "engine/rules/PackagingList.h"

#include "common/db/Connection.h"
#include "common/db/ProductEan.h"

namespace PackagingList {

int count(Connection &connection, const QVariant &barcode)
{
    const QVariant product = ProductEan::product(connection, barcode);
    if (product.isNull())
        return 0;
    // The table is checked before it is queried, so an installation without it answers 1 and never
    // runs the COUNT against a table it lacks.
    if (!connection.tableExists(connection.params().database, QStringLiteral("PRODUTOS_EMBALAGENS")))
        return 1;
    return 1 + connection
                   .selectValue(QStringLiteral("SELECT COUNT(*) FROM PRODUTOS_EMBALAGENS WHERE PRODUTO = :PRODUTO"),
                                {{QStringLiteral("PRODUTO"), product}})
                   .toInt();
}

} // namespace PackagingList
