#include "engine/rules/PackagingList.h"

#include "common/db/Connection.h"

namespace PackagingList {

int count(Connection &connection, const QVariant &barcode)
{
    const QString database = connection.params().database;
    if (barcode.isNull() || !connection.tableExists(database, QStringLiteral("PRODUTOS_EAN")))
        return 0;
    const SqlParams params{{QStringLiteral("EAN"), barcode.toString().trimmed()}};
    const QVariant product =
        connection.selectValue(QStringLiteral("SELECT PRODUTO FROM PRODUTOS_EAN WHERE EAN = :EAN"), params);
    if (product.isNull())
        return 0;
    if (!connection.tableExists(database, QStringLiteral("PRODUTOS_EMBALAGENS")))
        return 1;
    return 1 + connection
                   .selectValue(QStringLiteral("SELECT COUNT(*) FROM PRODUTOS_EMBALAGENS WHERE PRODUTO = :PRODUTO"),
                                {{QStringLiteral("PRODUTO"), product}})
                   .toInt();
}

} // namespace PackagingList
