#include "engine/rules/BankSlipLine.h"

namespace {

constexpr int kLineDigits = 47;
constexpr int kFactorCycle = 9000;

// Characters `first`..`last` (1-based, as the banks' layout counts them).
QStringView piece(const QString &digits, int first, int last)
{
    return QStringView(digits).mid(first - 1, last - first + 1);
}

} // namespace

std::optional<QDate> BankSlipLine::dueDateOf(int factor, const QDate &today)
{
    if (factor <= 0)
        return std::nullopt;
    const QDate base(1997, 10, 7);
    QDate best = base.addDays(factor);
    // Later cycles only exist for factors the restart reuses (1000 on).
    for (QDate next = best.addDays(kFactorCycle); factor >= 1000; next = next.addDays(kFactorCycle)) {
        if (qAbs(next.daysTo(today)) >= qAbs(best.daysTo(today)))
            break;
        best = next;
    }
    return best;
}

std::optional<BankSlipLine> BankSlipLine::parse(const QString &typed, const QDate &today)
{
    QString digits;
    for (const QChar c : typed) {
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    }
    if (digits.size() < kLineDigits)
        return std::nullopt;
    BankSlipLine line;
    line.bank = piece(digits, 1, 3).toLongLong();
    line.ourNumber = piece(digits, 14, 26).toLongLong();
    line.factor = piece(digits, 34, 37).toInt();
    line.dueDate = dueDateOf(line.factor, today);
    line.amount = Decimal::fromMantissa(piece(digits, 38, 47).toLongLong(), 2);
    return line;
}
