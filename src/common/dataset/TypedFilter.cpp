/*
 * Turns typed text into a Filter by column kind. Blank text gives an empty filter, and text that
 * fails to parse as a number or date gives a nothing filter.
 */
#include "common/dataset/TypedFilter.h"

#include "common/Decimal.h"

#include <QDateTime>

Filter TypedFilter::term(const QString &column, Kind kind, const QString &typed)
{
    const QString text = typed.trimmed();
    Filter filter;
    if (text.isEmpty())
        return filter;
    switch (kind) {
    case Kind::Number: {
        const std::optional<Decimal> number = Decimal::parseBrazilian(text);
        if (!number)
            return Filter::nothing();
        return filter.where(column, Filter::Op::Equal, QVariant::fromValue(*number));
    }
    case Kind::Date: {
        // Only the first ten characters count, so any trailing time is ignored.
        const QDate day = QDate::fromString(text.left(10), QStringLiteral("dd/MM/yyyy"));
        if (!day.isValid())
            return Filter::nothing();
        // The half-open range from midnight to the next midnight covers every time within the day.
        return filter.where(column, Filter::Op::GreaterOrEqual, QDateTime(day, QTime(0, 0)))
            .where(column, Filter::Op::Less, QDateTime(day.addDays(1), QTime(0, 0)));
    }
    case Kind::Text:
        break;
    }
    return filter.where(column, Filter::Op::Contains, text);
}
