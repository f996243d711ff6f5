/*
 * Reads a product's sale prices from PRODUTOS_VENDA and derives from them the total discount of a
 * sale line for a given quantity.
 */
#include "engine/rules/SalePrices.h"

#include "common/db/Connection.h"

namespace {

// Reads the named column of the first row; a missing row or an unconvertible value gives a default
// Decimal.
Decimal number(const RowSet &rows, const char *column)
{
    return Decimal::fromVariant(rows.value(0, QLatin1String(column))).value_or(Decimal());
}

} // namespace

SalePrices SalePrices::read(Connection &connection, const QVariant &product)
{
    const RowSet rows = connection.selectGuarded(
        QStringLiteral("SELECT PRECO_MAXIMO, PRECO_VENDA, DESCONTO_PADRAO, DESCONTO_MAXIMO FROM PRODUTOS_VENDA "
                       "WHERE PRODUTO = :PRODUTO"),
        {{QStringLiteral("PRODUTO"), product}});
    SalePrices p;
    p.maximum = number(rows, "PRECO_MAXIMO");
    p.sale = number(rows, "PRECO_VENDA");
    p.defaultDiscount = number(rows, "DESCONTO_PADRAO");
    p.maximumDiscount = number(rows, "DESCONTO_MAXIMO");
    return p;
}

// Example: maximum 10, sale 8 and quantity 3 give (10 - 8) * 3 = 6. With no maximum, sale 8 and a
// 12.5 percent default give 8 * 12.5 = 100, divided by 100 to 2 places = 1.00, times 3 = 3.00. The
// rounding happens per unit, before the quantity multiplies.
Decimal SalePrices::totalDiscount(const Decimal &quantity) const
{
    // Only the sign of the maximum decides the case, so a positive maximum wins even when a
    // default discount is also set.
    if (maximum.signum() > 0)
        return (maximum - sale) * quantity;
    if (defaultDiscount.signum() > 0)
        return (sale * defaultDiscount).divided(100, 2) * quantity;
    return Decimal();
}
