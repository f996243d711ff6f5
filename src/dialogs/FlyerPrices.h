// The price rules of a product family's flyer: "Preço de", "Preço Por" and
// "%-Desconto", kept consistent as the user leaves each field.
//
// Amounts and percentages are exact decimals with two places; every
// rounding is to two places with ties to even (0.125 -> 0.12, 0.175 ->
// 0.18). A percentage outside 0..100 is refused, so "Preço Por" never
// becomes negative or higher than "Preço de" through the percentage; no
// rule computes from a value that is refused, and problem() says what may
// not be confirmed.
#pragma once

#include "common/Decimal.h"

struct FlyerPrices
{
    enum class Field { None, De, Por, Percent };

    // The first value, in the order of the fields, that may not be
    // confirmed, and why.
    struct Problem
    {
        Field field = Field::None;
        QString message;
    };

    Decimal de;
    Decimal por;
    Decimal percent;

    // round((de - por) / de * 100); de must not be zero.
    static Decimal percentOf(const Decimal &de, const Decimal &por);
    // de - round(de * percent / 100).
    static Decimal priceFor(const Decimal &de, const Decimal &percent);
    // Throws UserError when `percent` is outside 0..100.
    static void checkPercent(const Decimal &percent);

    static QString porAboveDeMessage();
    static QString negativePorMessage();

    // "Preço Por" above "Preço de" or below zero, a percentage outside
    // 0..100; Field::None when all may be confirmed.
    Problem problem() const;

    // Throws UserError rather than compute from a refused value: a "Preço
    // Por" above the new "Preço de", or a refused percentage.
    void leaveDe();
    // Throws UserError (porAboveDeMessage) when por > de, or when por is
    // negative; the caller keeps the focus on "Preço Por".
    void leavePor(const Decimal &remembered);
    // Throws UserError when the percentage is outside 0..100.
    void leavePercent(const Decimal &remembered);
};
