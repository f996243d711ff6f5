// What a seller types into a sale item's product search field: a product
// code, a bar code or a piece of the description, optionally preceded by a
// quantity and an "x" ("3x7891000100103" is three units of that bar code).
//
// The text is split at its first "x" (either case) only when what stands
// before it is a positive number and something follows it; "XAROPE",
// "x12" or "0x12" are searched whole with quantity 1, never refused.
#pragma once

#include "common/Decimal.h"

#include <QString>

struct ProductSearchText
{
    Decimal quantity = 1;
    QString text;

    static ProductSearchText parse(const QString &typed);
};
