/*
 * Keeps the ASCII digits of the typed line and reads its fields at fixed 1-based positions.
 */
#include "engine/rules/BankSlipLine.h"

#include "common/BankSlipCode.h"

namespace {

constexpr int kLineDigits = 47;

// Characters `first`..`last` (1-based, as the banks' layout counts them).
QStringView piece(const QString &digits, int first, int last)
{
    return QStringView(digits).mid(first - 1, last - first + 1);
}

} // namespace

std::optional<BankSlipLine> BankSlipLine::parse(const QString &typed, const QDate &today)
{
    QString digits;
    for (const QChar c : typed) {
        // isDigit() also accepts non-ASCII digits, which the < 128 test excludes.
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    }
    if (digits.size() < kLineDigits)
        return std::nullopt;
    BankSlipLine line;
    line.bank = piece(digits, 1, 3).toLongLong();
    line.ourNumber = piece(digits, 14, 26).toLongLong();
    line.factor = piece(digits, 34, 37).toInt();
    line.dueDate = BankSlipCode::dueDateOf(line.factor, today);
    // Characters 38 to 47 are the amount in cents, so "0000012345" gives 123.45. Digits after the
    // 47th are not read.
    line.amount = Decimal::fromMantissa(piece(digits, 38, 47).toLongLong(), 2);
    return line;
}
