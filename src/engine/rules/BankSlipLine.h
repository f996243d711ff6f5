// The typed line of a bank slip (the 47 digits printed above the bar code),
// read for the pieces a payable is found by: the bank, the bank's own number
// of the slip, the due date and the amount.
//
// Mask characters and blanks are dropped before the positions are read, so
// "23790.12345 ..." and the bare digits give the same pieces. The due date
// is 7 October 1997 plus the four-digit factor; the factor ran out at 9999
// (21 February 2025) and started again at 1000 the next day, so one factor
// names dates 9000 days apart, and the one nearest to `today` is meant. A
// factor of 0 names no date.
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
    static std::optional<QDate> dueDateOf(int factor, const QDate &today);
};
