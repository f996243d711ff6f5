/*
 * Maps dates onto fixed-width day columns. x() counts days from the origin, months() and days()
 * cut a range into header ticks, and bar() turns two dates into an inclusive span of columns.
 */
#include "modules/GanttScale.h"

int GanttScale::x(const QDate &origin, const QDate &date, int dayWidth)
{
    // A date before the origin gives a negative x.
    return int(origin.daysTo(date)) * dayWidth;
}

QList<GanttScale::Tick> GanttScale::months(const QDate &from, const QDate &to)
{
    QList<Tick> out;
    for (QDate d = from; d.isValid() && d <= to;) {
        // next is always the first of the following month, so from = 15/01 gives a first tick of
        // 17 days (15 to 31), and later ticks start on the 1st.
        const QDate next = QDate(d.year(), d.month(), 1).addMonths(1);
        const QDate last = qMin(next.addDays(-1), to);
        out.append({d, int(d.daysTo(last)) + 1, d.toString(QStringLiteral("MM/yyyy"))});
        d = next;
    }
    return out;
}

QList<GanttScale::Tick> GanttScale::days(const QDate &from, const QDate &to)
{
    QList<Tick> out;
    for (QDate d = from; d.isValid() && d <= to; d = d.addDays(1))
        out.append({d, 1, QString::number(d.day())});
    return out;
}

GanttScale::Bar GanttScale::bar(const QDate &origin, const QDate &a, const QDate &b, int dayWidth)
{
    const QDate first = qMin(a, b);
    const QDate last = qMax(a, b);
    // The +1 includes both ends: a == b gives a bar one dayWidth wide.
    return {x(origin, first, dayWidth), int(first.daysTo(last) + 1) * dayWidth};
}
