// The typed line of a bank slip (the 47 digits printed above the bar code),
// read for the pieces a payable is found by: the bank, the bank's own number
// of the slip, the due date and the amount.
//
// Mask characters and blanks are dropped before the positions are read, so
// "23790.12345 ..." and the bare digits give the same pieces. The due date
// is the factor's date nearest to `today` (common/BankSlipCode.h keeps the
// factor and its restart); a factor of 0 names no date. The check digits
// are not required: a payable is found by what was typed.
#pragma once

#include "common/Decimal.h"

#include <QDate>
#include <QString>

#include <optional>

struct BankSlipLine
{
    qint64 bank = 0;
    qint64 ourNumber = 0;
    int factor = 0;
    std::optional<QDate> dueDate;
    Decimal amount;

    // Nothing when the line has fewer than 47 digits.
    static std::optional<BankSlipLine> parse(const QString &typed, const QDate &today);
};
