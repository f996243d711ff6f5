// The Gantt chart's time axis and rows as pure functions: days to pixels,
// the month and day scales over month ends, a leap year, a single day and
// three years, bars typed backwards, and the rows' own span.
#include "modules/GanttModel.h"
#include "modules/GanttScale.h"

#include <QtTest>

class TestGanttScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dayToPixel_data();
    void dayToPixel();
    void months_data();
    void months();
    void days();
    void bars_data();
    void bars();
    void rows();
};

void TestGanttScale::dayToPixel_data()
{
    QTest::addColumn<QDate>("origin");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("x");
    QTest::newRow("the origin") << QDate(2024, 2, 1) << QDate(2024, 2, 1) << 0;
    // At 20 pixels a day, 28 February to 1 March 2024 spans two days because of the leap day,
    // giving 40.
    QTest::newRow("across a leap day") << QDate(2024, 2, 28) << QDate(2024, 3, 1) << 40;
    QTest::newRow("no leap day") << QDate(2023, 2, 28) << QDate(2023, 3, 1) << 20;
    // 365 days times 20 gives 7300.
    QTest::newRow("a year later") << QDate(2023, 1, 1) << QDate(2024, 1, 1) << 7300;
    // Dates before the origin give negative x.
    QTest::newRow("before the origin") << QDate(2024, 1, 10) << QDate(2024, 1, 8) << -40;
}

void TestGanttScale::dayToPixel()
{
    QFETCH(QDate, origin);
    QFETCH(QDate, date);
    QFETCH(int, x);
    // 20 is the width of one day in pixels.
    QCOMPARE(GanttScale::x(origin, date, 20), x);
}

void TestGanttScale::months_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("lengths");
    // Both ends count, so a single day is one tick one day long.
    QTest::newRow("one day") << QDate(2024, 5, 31) << QDate(2024, 5, 31) << QStringList{"05/2024"} << QList<int>{1};
    // 30 and 31 January, then 1 and 2 February: two days each side of the month end.
    QTest::newRow("over a month end") << QDate(2024, 1, 30) << QDate(2024, 2, 2) << QStringList{"01/2024", "02/2024"}
                                      << QList<int>{2, 2};
    QTest::newRow("a leap February") << QDate(2024, 2, 1) << QDate(2024, 3, 1) << QStringList{"02/2024", "03/2024"}
                                     << QList<int>{29, 1};
    QTest::newRow("a common February") << QDate(2023, 2, 1) << QDate(2023, 3, 1)
                                       << QStringList{"02/2023", "03/2023"} << QList<int>{28, 1};
    // 15 to 31 December is 17 days, 1 to 15 January is 15.
    QTest::newRow("over a year end") << QDate(2023, 12, 15) << QDate(2024, 1, 15) << QStringList{"12/2023", "01/2024"}
                                     << QList<int>{17, 15};
}

void TestGanttScale::months()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, lengths);
    const QList<GanttScale::Tick> ticks = GanttScale::months(from, to);
    QStringList gotLabels;
    QList<int> gotLengths;
    for (const GanttScale::Tick &t : ticks) {
        gotLabels << t.label;
        gotLengths << t.days;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotLengths, lengths);
    // The first tick starts at from, not at the first of its month.
    QCOMPARE(ticks.first().start, from);
}

void TestGanttScale::days()
{
    // Three years: every day once, the months adding up to them.
    const QDate from(2023, 1, 1);
    const QDate to(2025, 12, 31);
    const QList<GanttScale::Tick> days = GanttScale::days(from, to);
    // 365 + 366 + 365 days, the leap year being 2024.
    QCOMPARE(days.size(), 1096);
    // Index 59 follows January's 31 days and February's 28 in 2023, so it is 1 March.
    QCOMPARE(days[59].label, QStringLiteral("1"));
    QCOMPARE(days[59].start, QDate(2023, 3, 1));
    QCOMPARE(days.last().label, QStringLiteral("31"));
    const QList<GanttScale::Tick> months = GanttScale::months(from, to);
    QCOMPARE(months.size(), 36);
    int total = 0;
    for (const GanttScale::Tick &m : months)
        total += m.days;
    QCOMPARE(total, 1096);
    // Index 13 is after the 12 months of 2023 and January 2024.
    QCOMPARE(months[13].label, QStringLiteral("02/2024"));
    QCOMPARE(months[13].days, 29);
}

void TestGanttScale::bars_data()
{
    QTest::addColumn<QDate>("a");
    QTest::addColumn<QDate>("b");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    // Against an origin of 1 March, the 3rd is two days on, giving x 40; the end day counts, so
    // one day is 20 wide.
    QTest::newRow("one day") << QDate(2024, 3, 3) << QDate(2024, 3, 3) << 40 << 20;
    QTest::newRow("three days") << QDate(2024, 3, 3) << QDate(2024, 3, 5) << 40 << 60;
    // Reversed dates give the same bar as the forward ones.
    QTest::newRow("end typed before start") << QDate(2024, 3, 5) << QDate(2024, 3, 3) << 40 << 60;
    // 28 February to 1 March 2024 is three days because of the leap day: x is -40, width 60.
    QTest::newRow("before the origin") << QDate(2024, 2, 28) << QDate(2024, 3, 1) << -40 << 60;
}

void TestGanttScale::bars()
{
    QFETCH(QDate, a);
    QFETCH(QDate, b);
    QFETCH(int, x);
    QFETCH(int, width);
    const GanttScale::Bar bar = GanttScale::bar(QDate(2024, 3, 1), a, b, 20);
    QCOMPARE(bar.x, x);
    QCOMPARE(bar.width, width);
}

void TestGanttScale::rows()
{
    GanttModel m;
    // An empty model has no span, and neither does a model whose only row has no dates.
    QVERIFY(!m.span());
    m.append({QStringLiteral("sem datas"), {}, {}, 1});
    QVERIFY(!m.span());
    // End typed before start; the span still takes the earlier date, 2 March, as its first day.
    m.append({QStringLiteral("b"), QDateTime(QDate(2024, 3, 5), QTime(10, 30)), QDateTime(QDate(2024, 3, 2), QTime(0, 0)), 2});
    // An index past the end appends and returns 2; a negative one inserts at 0.
    QCOMPARE(m.insert(99, {QStringLiteral("c"), QDateTime(QDate(2024, 4, 1), QTime(0, 0)), QDateTime(QDate(2024, 4, 9), QTime(0, 0)), 3}),
             2);
    QCOMPARE(m.insert(-5, {QStringLiteral("a"), {}, {}, 4}), 0);
    QCOMPARE(m.span()->first, QDate(2024, 3, 2));
    QCOMPARE(m.span()->second, QDate(2024, 4, 9));
    // Key 3 was at row 2 and moves to row 3 after the insertion at 0; 99 was only a position,
    // never a key, so it is not found.
    QCOMPARE(m.rowOfKey(3), 3);
    QCOMPARE(m.rowOfKey(99), -1);
    // Dates are kept as dates, time of day included.
    QCOMPARE(m.at(2).start.time(), QTime(10, 30));
}

QTEST_GUILESS_MAIN(TestGanttScale)
#include "tst_ganttscale.moc"
