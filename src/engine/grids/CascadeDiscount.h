// A model's purchase discounts taken one after the other: each percentage
// applies to what the ones before left, and the single percentage they make
// together is what the purchase price loses.
//
// Promises: exact decimals throughout; an entry that is not a number
// refuses the whole list before anything is returned, naming the entry.
#pragma once

#include "common/Decimal.h"

#include <QString>
#include <QStringList>

namespace CascadeDiscount {

struct Result
{
    Decimal discount;  // DESCONTO_COMPRA: 100 - what is left of 100
    QString list;      // DESCONTOS_COMPRA: each percentage followed by ";"
};

// The rows of a stored list ("10;;5;" gives "10", "", "5"): an empty entry
// keeps its place.
QStringList entries(const QString &stored);

// The table's rows top to bottom, empty rows skipped; typed the pt_BR way.
Result apply(const QStringList &rows);

}  // namespace CascadeDiscount
