// The time axis of a Gantt chart, as pure functions of dates: a day is a
// column of fixed width, the upper scale shows months and the lower one
// days, and a bar covers every day from its earlier date to its later one.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

class GanttScale
{
public:
    struct Tick
    {
        // The first day the tick covers, inside the range.
        QDate start;
        int days = 0;
        QString label;
    };
    struct Bar
    {
        int x = 0;
        int width = 0;
    };

    // The left edge of `date`'s column, `origin` being at 0.
    static int x(const QDate &origin, const QDate &date, int dayWidth);
    // The months from `from` to `to` (both included), each cut to the
    // range, labelled "MM/yyyy".
    static QList<Tick> months(const QDate &from, const QDate &to);
    // Every day from `from` to `to`, labelled with its day of the month.
    static QList<Tick> days(const QDate &from, const QDate &to);
    // From the earlier to the later of `a` and `b`, both days included, so
    // a bar whose end was typed before its start is still drawn.
    static Bar bar(const QDate &origin, const QDate &a, const QDate &b, int dayWidth);

    GanttScale() = delete;
};
