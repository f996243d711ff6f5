/*
 * Applies the flyer price rules to plain Decimal values. Each leave method checks the field just
 * left and recomputes the field that depends on it.
 */
#include "dialogs/FlyerPrices.h"

#include "common/Errors.h"

namespace {

constexpr int kPlaces = 2;

} // namespace

// Example: de 10,00 with por 7,50 gives 250 / 10 = 25,00, and de 3 with por 2 gives 100 / 3,
// rounded to 33,33.
Decimal FlyerPrices::percentOf(const Decimal &de, const Decimal &por)
{
    // One rounding of the exact quotient.
    return ((de - por) * 100).divided(de, kPlaces);
}

// Example: de 19,90 at 10% takes off 1,99, which leaves 17,91.
Decimal FlyerPrices::priceFor(const Decimal &de, const Decimal &percent)
{
    return (de - (de * percent).divided(100, kPlaces)).rounded(kPlaces);
}

void FlyerPrices::checkPercent(const Decimal &percent)
{
    if (percent < 0 || percent > 100)
        throw UserError(QStringLiteral("O %-Desconto deve estar entre 0 e 100..."));
}

QString FlyerPrices::porAboveDeMessage()
{
    return QStringLiteral("Valor Por não por ser superior ao Valor De");
}

QString FlyerPrices::negativePorMessage()
{
    return QStringLiteral("Valor Por não pode ser negativo");
}

FlyerPrices::Problem FlyerPrices::problem() const
{
    if (por > de)
        return {Field::Por, porAboveDeMessage()};
    if (por < 0)
        return {Field::Por, negativePorMessage()};
    try {
        checkPercent(percent);
    } catch (const UserError &e) {
        return {Field::Percent, e.message()};
    }
    return {};
}

void FlyerPrices::leaveDe()
{
    // Only a price pair with no percentage derives the percentage. Otherwise the percentage drives
    // por, so a de of zero makes por zero.
    if (!de.isZero() && !por.isZero() && percent.isZero()) {
        if (por > de)
            throw UserError(porAboveDeMessage());
        percent = percentOf(de, por);
    } else {
        checkPercent(percent);
        por = priceFor(de, percent);
    }
}

void FlyerPrices::leavePor(const Decimal &remembered)
{
    if (por > de)
        throw UserError(porAboveDeMessage());
    if (por < 0)
        throw UserError(negativePorMessage());
    // After the two checks, a zero de can only come with a zero por, so returning here also avoids
    // dividing by zero.
    if (de.isZero())
        return;
    // An unchanged por keeps its percentage as typed instead of one recomputed from a rounded
    // price.
    if (por != remembered)
        percent = percentOf(de, por);
}

void FlyerPrices::leavePercent(const Decimal &remembered)
{
    checkPercent(percent);
    if (percent != remembered)
        por = priceFor(de, percent);
}
