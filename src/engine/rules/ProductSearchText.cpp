/*
 * Splits typed search text into a quantity and the text to search, keeping quantity 1 and the
 * whole text unless the part before the first 'x' is a positive number and something follows it.
 */
#include "engine/rules/ProductSearchText.h"

ProductSearchText ProductSearchText::parse(const QString &typed)
{
    ProductSearchText result;
    result.text = typed;
    const qsizetype at = typed.indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive);
    // A position of -1 (no x) or 0 ("x12") leaves nothing before the x; the last position ("3x")
    // leaves nothing after it.
    if (at <= 0 || at == typed.size() - 1)
        return result;
    const std::optional<Decimal> quantity = Decimal::parse(QStringView(typed).left(at));
    // "0x12" parses as zero and "-2x5" as negative, so both are searched whole with quantity 1.
    if (!quantity || quantity->signum() <= 0)
        return result;
    result.quantity = *quantity;
    result.text = typed.mid(at + 1);
    return result;
}
