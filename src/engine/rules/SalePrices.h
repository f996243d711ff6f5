// The prices of a product for a sale line (PRODUTOS_VENDA) and the discount
// a line of some quantity gets from them. One rule for every place that
// prices a line: the product search and the quantity typed in the grid give
// the same discount for the same quantity.
#pragma once

#include "common/Decimal.h"

class Connection;
class QVariant;

struct SalePrices
{
    Decimal maximum;         // PRECO_MAXIMO
    Decimal sale;            // PRECO_VENDA
    Decimal defaultDiscount; // DESCONTO_PADRAO, percent
    Decimal maximumDiscount; // DESCONTO_MAXIMO, percent

    // The product's row; all zero when it has none.
    static SalePrices read(Connection &connection, const QVariant &product);

    // The unit price a line starts with: the maximum price when there is
    // one, else the sale price.
    Decimal unitPrice() const { return maximum.signum() > 0 ? maximum : sale; }
    // The line's TOTAL_DESCONTO for `quantity`: (maximum - sale) per unit
    // when there is a maximum price, else the default discount of the sale
    // price rounded to cents per unit; zero when neither applies.
    Decimal totalDiscount(const Decimal &quantity) const;
};
