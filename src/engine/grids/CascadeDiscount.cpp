/*
 * Splits a stored discount list into entries and folds the percentages in cascade onto a remainder
 * of 100, returning the combined discount and the list rewritten.
 */
#include "engine/grids/CascadeDiscount.h"

#include "common/Errors.h"

namespace CascadeDiscount {

QStringList entries(const QString &stored)
{
    QStringList result = stored.split(QLatin1Char(';'));
    // The separator closes every entry: the text after the last one is none.
    if (!result.isEmpty() && result.last().trimmed().isEmpty())
        result.removeLast();
    return result;
}

Result apply(const QStringList &rows)
{
    Decimal remainder(100);
    QString list;
    for (const QString &row : rows) {
        const QString text = row.trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<Decimal> percent = Decimal::parseBrazilian(text);
        if (!percent)
            throw UserError(QStringLiteral("Desconto Inválido: ") + text);
        const int scale = std::min(remainder.scale() + percent->scale() + 2, Decimal::MaxScale);
        // Each percentage takes its share of what is left: 10 then 5 leaves 100 → 90 → 85.5, a
        // discount of 14.5. The scale of the two operands plus two keeps the division by 100
        // exact, up to MaxScale.
        remainder = remainder - (remainder * *percent).divided(100, scale);
        list += percent->toBrazilian(-1, false) + QLatin1Char(';');
    }
    return {Decimal(100) - remainder, list};
}

}  // namespace CascadeDiscount
