// The dictionary's display formats as a table: sections, separators, '0'
// and '#', literals, "%n" and "%m", and cells that are not numbers.

#include "common/DisplayFormat.h"

#include <QDateTime>
#include <QTest>

// Qt Test case whose data slots feed their matching check: numbers_data to numbers,
// notAFormat_data to notAFormat, typedBack_data to typedBack; cells has no data table.
class TestDisplayFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbers_data();
    void numbers();
    void cells();
    void notAFormat_data();
    void notAFormat();
    void typedBack_data();
    void typedBack();
};

void TestDisplayFormat::numbers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char *name, const char *value, const char *format, const char *shown) {
        QTest::newRow(name) << QString::fromUtf8(value) << QString::fromUtf8(format) << QString::fromUtf8(shown);
    };
    // Output groups thousands with '.' and writes decimals after ','. So ",0.00" on 1234.5 groups
    // 1|234 and pads to two places: 1.234,50.
    row("thousands", "1234.5", ",0.00", "1.234,50");
    row("millions", "1234567.891", ",0.00", "1.234.567,89");
    // A format with one section also serves negatives, and the value's minus is put in front.
    row("negative in the positive section", "-1234.5", ",0.00", "-1.234,50");
    row("whole number", "12.6", "0", "13");
    // The value is parsed as a Decimal, so 2.675 is exact and the dropped 5 rounds up to 2,68.
    row("half away from zero", "2.675", "0.00", "2,68");
    // Halves round away from zero for negatives too: -0.125 to two places is -0,13.
    row("negative half away from zero", "-0.125", "0.00", "-0,13");
    row("%n", "1234.5", "%n", "1.234,50");
    // Width 10 pads on the left: "5,00" has four characters, so six spaces precede it.
    row("%n width", "5", "%10n", "      5,00");
    row("%n precision", "1.23456", "%.3n", "1,235");
    row("%m", "1234.5", "%m", "R$ 1.234,50");
    row("%m negative", "-7", "%m", "-R$ 7,00");
    // The width counts the currency text: "R$ 5,00" is 7 characters, so three spaces pad it to 10.
    row("%m width", "5", "%10m", "   R$ 5,00");
    row("group ratio positive", "12.5", "(POND=0.00);(POND=-0.00)", "(POND=12,50)");
    // The negative section writes its own '-', so the value's sign is not added again and -12.5
    // shows a single minus.
    row("group ratio negative", "-12.5", "(POND=0.00);(POND=-0.00)", "(POND=-12,50)");
    row("footer ratio negative", "-3.456", "0.00;-0.00", "-3,46");
    // A third section serves zero; without one, zero takes the first section, as the next row
    // shows.
    row("zero section", "0", "0.00;-0.00;Zero", "Zero");
    row("zero without its section", "0", "0.00;-0.00", "0,00");
    // '#' is an optional digit: "#.##" drops the unused second place of 1.5, and "0.##" on a whole
    // 2 drops the comma as well.
    row("optional decimals", "1.5", "#.##", "1,5");
    row("optional decimals all gone", "2", "0.##", "2");
    // '#' before the point writes no integer digit for 0.25, which leaves ",25".
    row("no integer zero", "0.25", "#.00", ",25");
    row("integer zeros", "7", "000", "007");
    row("quoted literal", "7", "'R$ ',0.00", "R$ 7,00");
    // '%' is copied as a literal and does not scale the value: 45.678 shows as 45,7%.
    row("percent literal", "45.678", "0.0%", "45,7%");
    // An empty format shows the value plain, keeping the places it already has.
    row("no format", "1234.50", "", "1234,50");
    row("only text", "3", "\"nada\"", "nada");
    // One value through zero to four places: 1235, 1234,6, 1234,57, 1234,568, and at four places
    // it shows exactly.
    row("places 0", "1234.5678", "0", "1235");
    row("places 1", "1234.5678", "0.0", "1234,6");
    row("places 2", "1234.5678", "0.00", "1234,57");
    row("places 3", "1234.5678", "0.000", "1234,568");
    row("places 4", "1234.5678", "0.0000", "1234,5678");
    row("places added", "7", "0.0000", "7,0000");
    row("half to a whole", "2.5", "0", "3");
    row("negative half to a whole", "-2.5", "0", "-3");
    row("half at the fourth place", "0.00005", "0.0000", "0,0001");
    row("zero with places", "0", "0.00", "0,00");
    row("negative zero places kept", "-0.50", "0.00", "-0,50");
    // Rounding carries into a new group: 999.999 to two places is 1000,00, shown as 1.000,00.
    row("grouped below a thousand", "999.999", ",0.00", "1.000,00");
    row("beyond 64 bits", "123456789012345678901234.5", ",0.00", "123.456.789.012.345.678.901.234,50");
    // A negative section without '-' writes no sign: -1.50 shows as (1,5).
    row("negative section without a sign", "-1.50", "0.##;(0.##)", "(1,5)");
    row("text before and after", "3.5", "'x'0.0' kg'", "x3,5 kg");
    // Seventy '0's pad 7 to seventy digits: 69 zeros, then the 7.
    row("seventy zeros", "7", QByteArray(70, '0').constData(), QByteArray(QByteArray(69, '0') + "7").constData());
    // The expected text is the plain value with no decimal place added, as for a format that
    // cannot show it.
    row("rounding past 38 digits", "12345678901234567890123456789012345678", "0.0",
        "12345678901234567890123456789012345678");
}

// number() and appendNumber() write the same text; appendNumber() keeps
// what the text held before, also when the format cannot show the value.
void TestDisplayFormat::numbers()
{
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    QCOMPARE(DisplayFormat::number(*Decimal::parsePlain(value), format), shown);
    // The "ab|" prefix checks that appendNumber writes after the existing text rather than
    // replacing it.
    QString line = QStringLiteral("ab|");
    DisplayFormat::appendNumber(line, *Decimal::parsePlain(value), format);
    QCOMPARE(line, QStringLiteral("ab|") + shown);
}

void TestDisplayFormat::cells()
{
    // A null cell is empty text, whatever the format.
    QCOMPARE(DisplayFormat::value(QVariant(), QStringLiteral(",0.00")), QString());
    QCOMPARE(DisplayFormat::value(QStringLiteral("abc"), QStringLiteral(",0.00")), QStringLiteral("abc"));
    // Integer cells take number formats: -1500 is grouped as -1.500.
    QCOMPARE(DisplayFormat::value(qlonglong(-1500), QStringLiteral(",0")), QStringLiteral("-1.500"));
    QCOMPARE(DisplayFormat::value(QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("9.5"))), QStringLiteral("0.00")),
             QStringLiteral("9,50"));
    // With no format, a midnight date-time shows only the day-first date; any other time adds
    // hh:mm:ss.
    QCOMPARE(DisplayFormat::value(QDateTime(QDate(2024, 1, 31), QTime(0, 0)), {}), QStringLiteral("31/01/2024"));
    QCOMPARE(DisplayFormat::value(QDateTime(QDate(2024, 1, 31), QTime(8, 5, 1)), {}), QStringLiteral("31/01/2024 08:05:01"));
    // A date format shows a date; a number format on a date is ignored.
    QCOMPARE(DisplayFormat::value(QDateTime(QDate(2024, 1, 31), QTime(8, 5, 1)), QStringLiteral("dd/mm/yyyy")),
             QStringLiteral("31/01/2024"));
    QCOMPARE(DisplayFormat::value(QDate(2024, 3, 5), QStringLiteral("MM/yyyy")), QStringLiteral("03/2024"));
    // A number format on a date falls back to the default day/month/year.
    QCOMPARE(DisplayFormat::value(QDate(2024, 3, 5), QStringLiteral("#,##0.00")), QStringLiteral("05/03/2024"));
}

void TestDisplayFormat::notAFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("isFormat");
    QTest::addColumn<QString>("shown"); // 1454.05 through the format
    // "0." followed by 30 zeros; one more zero (31 places) is refused by the row below.
    const QString places30 = QStringLiteral("0.") + QString(30, QLatin1Char('0'));
    QTest::newRow("money") << QStringLiteral("#,##0.00") << true << QStringLiteral("1.454,05");
    QTest::newRow("%n") << QStringLiteral("%n") << true << QStringLiteral("1.454,05");
    QTest::newRow("thirty places") << places30 << true << QStringLiteral("1454,050000000000000000000000000000");
    QTest::newRow("empty") << QString() << false << QStringLiteral("1454,05");
    QTest::newRow("text") << QStringLiteral("abc") << false << QStringLiteral("abc");
    // ";" has sections, but none holds a digit, so the value shows plain.
    QTest::newRow("empty sections") << QStringLiteral(";") << false << QStringLiteral("1454,05");
    // The section has no '0' or '#', so it is written as literal text, and the mask does not count
    // as a number format.
    QTest::newRow("an edit mask") << QStringLiteral("!99999-999;0;_") << false << QStringLiteral("!99999-999");
    QTest::newRow("thirty-one places") << places30 + QLatin1Char('0') << false << QStringLiteral("1454,05");
    // Forty places is more than the accepted thirty, so the value falls back to plain.
    QTest::newRow("%n of forty places") << QStringLiteral("%.40n") << false << QStringLiteral("1454,05");
}

// Whether a format writes a number; one that cannot show the value (too many
// places, no section at all) shows it plain instead of an empty cell.
void TestDisplayFormat::notAFormat()
{
    QFETCH(QString, format);
    QFETCH(bool, isFormat);
    QFETCH(QString, shown);
    QCOMPARE(DisplayFormat::isNumberFormat(format), isFormat);
    QCOMPARE(DisplayFormat::number(*Decimal::parsePlain(QStringLiteral("1454.05")), format), shown);
}

void TestDisplayFormat::typedBack_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value"); // plain; empty when the text is no number
    const auto row = [](const char *name, const char *typed, const char *format, const char *value) {
        QTest::newRow(name) << QString::fromUtf8(typed) << QString::fromUtf8(format) << QString::fromUtf8(value);
    };
    // read accepts the shown form: '.' groups and ',' is the decimal point.
    row("as shown", "1.454,05", "#,##0.00", "1454.05");
    row("plain, comma", "1454,05", "#,##0.00", "1454.05");
    // A point followed by two digits is read as a decimal point; a point followed by exactly three
    // digits reads as a group, as the next two rows show.
    row("plain, point", "1454.05", "#,##0.00", "1454.05");
    row("thousands alone", "1.234", "#,##0", "1234");
    row("thousands without a format", "1.234", "", "1234");
    // After a leading zero the point is decimal even before three digits.
    row("a leading zero keeps its point", "0.125", "", "0.125");
    row("no group of three", "2.75", "", "2.75");
    row("negative", "-1.234.567,80", "#,##0.00", "-1234567.80");
    row("blanks around", "  12,5 ", "", "12.5");
    // The currency text of "%m" is accepted after any minus; without "%m" in the format it is
    // refused.
    row("currency", "R$ 1.234,50", "%m", "1234.50");
    row("negative currency", "-R$ 7,00", "%m", "-7.00");
    row("literal suffix", "45,7%", "0.0%", "45.7");
    // Text in the parentheses of the negative section reads as a negative value.
    row("negative section in parentheses", "(1.234,50)", "#,##0.00;(#,##0.00)", "-1234.50");
    row("currency without its format", "R$ 7,00", "#,##0.00", "");
    row("text", "abc", "#,##0.00", "");
    // Two commas cannot both be decimal separators, so there is no number.
    row("two commas", "1,2,3", "", "");
}

void TestDisplayFormat::typedBack()
{
    QFETCH(QString, typed);
    QFETCH(QString, format);
    QFETCH(QString, value);
    const std::optional<Decimal> read = DisplayFormat::read(typed, format);
    // A refused read maps to an empty string, so one column covers both outcomes.
    QCOMPARE(read ? read->toString() : QString(), value);
}

QTEST_GUILESS_MAIN(TestDisplayFormat)
#include "tst_displayformat.moc"
