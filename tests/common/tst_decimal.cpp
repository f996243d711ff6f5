// Tests of Decimal, the exact type behind every amount and quantity.
//
// Expected values are written as plain text so that each row states the
// value and its scale at once ("-0.50" is not "-0.5"). The rows aim at the
// places where decimal code usually breaks: rounding ties and their sign,
// results that only fit after rounding, operands that overflow 128 bits
// while the result does not, and texts that must be refused.
#include "common/Decimal.h"
#include "common/Errors.h"

#include <QHash>
#include <QSet>
#include <QTest>
#include <QVariant>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

using namespace Qt::StringLiterals;

// Registers RoundingMode with Qt's meta-type system so it can be a column type in rounded_data and
// divided_data and be read back with QFETCH.
Q_DECLARE_METATYPE(RoundingMode)

// Lets QCOMPARE print Decimals when they differ.
char *toString(const Decimal &value)
{
    // QCOMPARE calls this overload when two Decimals differ. It prints toString(), which shows the
    // scale, so "1.50" and "1.5" can be told apart in a failure message. QTest frees the buffer it
    // gets back.
    return QTest::toString(value.toString());
}

namespace {

// textOf returns this same string for an empty optional, so a refusal compares equal to it in
// parseForms.
const QString Rejected;  // a parser's expected result when it must refuse the text
// Marks an expected column in rounded, arithmetic and divided. Those tests then expect an
// out-of-range UserError instead of a result text.
const QString Overflow = u"overflow"_s;

// Tests check these with startsWith, so a thrown message may carry more text after them and still
// match.
const QString OutOfRangeMessage = u"Valor numérico fora da faixa permitida"_s;
const QString DivisionByZeroMessage = u"Divisão por zero"_s;
const QString BadScaleMessage = u"Número de casas decimais inválido"_s;

// The widest magnitude the rows expect to be accepted, at 38 digits; every 39-digit row expects
// refusal or overflow.
const QString Max38 = u"99999999999999999999999999999999999999"_s;
// The smallest positive value at scale 30. Scale 30 is the widest accepted, since 31 is refused in
// parseForms and invalidScaleIsRejected.
const QString Tiny30 = u"0.000000000000000000000000000001"_s;

// Test data is trusted; a typo in a row must fail loudly, not become zero.
Decimal dec(const QString &text)
{
    // Decimal::parse accepts every form listed under "any" in parseForms, so a test row may write
    // its value with either a point or a comma.
    const auto value = Decimal::parse(text);
    if (!value)
        throw std::invalid_argument("bad test data: " + text.toStdString());
    return *value;
}

QString textOf(const std::optional<Decimal> &value)
{
    // Lets one QString column hold both outcomes: a refusal, or a value together with its scale as
    // toString writes it.
    return value ? value->toString() : Rejected;
}

// The message of the UserError thrown by `operation`, or a null string.
template <typename Operation>
QString errorOf(Operation operation)
{
    // Only UserError is caught, so any other exception still escapes the test. If nothing is
    // thrown, the result is a null string, and startsWith with a non-empty prefix is then false,
    // so each QVERIFY(errorOf(...).startsWith(...)) fails when the operation succeeds.
    try {
        operation();
    } catch (const UserError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

// Each slot ending in _data fills a table. QTest runs the slot of the same name without the suffix
// once for each row, and QFETCH reads that row's columns.
class TestDecimal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void integersConvertExactlyAndDoublesDoNot();
    void parseForms_data();
    void parseForms();
    void fromDouble_data();
    void fromDouble();
    void fromDoubleRejectsWhatDoesNotFit_data();
    void fromDoubleRejectsWhatDoesNotFit();
    void fromMantissa();
    void invalidScaleIsRejected();
    void rounded_data();
    void rounded();
    void arithmetic_data();
    void arithmetic();
    void divided_data();
    void divided();
    void divisionByZero_data();
    void divisionByZero();
    void comparisonIgnoresScale_data();
    void comparisonIgnoresScale();
    void hashFollowsEquality();
    void travelsInQVariant();
    void toBrazilian_data();
    void toBrazilian();
    void integerConversions_data();
    void integerConversions();
    void toInt64OutOfRange_data();
    void toInt64OutOfRange();
    void toDoubleIsCorrectlyRounded_data();
    void toDoubleIsCorrectlyRounded();
};

void TestDecimal::integersConvertExactlyAndDoublesDoNot()
{
    // A double silently becoming a Decimal would truncate 0.5 to 0.
    static_assert(!std::is_constructible_v<Decimal, double>);
    static_assert(!std::is_constructible_v<Decimal, float>);
    static_assert(!std::is_constructible_v<Decimal, bool>);

    // A default Decimal is zero at scale 0, so its text has no decimal point.
    QCOMPARE(Decimal().toString(), u"0"_s);
    QCOMPARE(Decimal().scale(), 0);
    // The extremes of both 64-bit types check that every digit survives the integer constructors.
    // This includes qint64's minimum, whose magnitude has no positive qint64 counterpart.
    QCOMPARE(Decimal(std::numeric_limits<qint64>::min()).toString(), u"-9223372036854775808"_s);
    QCOMPARE(Decimal(std::numeric_limits<quint64>::max()).toString(), u"18446744073709551615"_s);
    // Covers the qsizetype constructor and a mixed Decimal + int sum. The sum is compared by
    // value, so its scale is not checked here.
    QCOMPARE(Decimal(qsizetype(42)) + 1, dec(u"43"_s));
}

void TestDecimal::parseForms_data()
{
    // Columns hold the expected result of parsePlain, parseBrazilian and parse for the same text,
    // with Rejected where that parser must refuse it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("brazilian");
    QTest::addColumn<QString>("any");

    QTest::newRow("plain decimal") << u"1234.56"_s << u"1234.56"_s << Rejected << u"1234.56"_s;
    QTest::newRow("integer") << u"1234"_s << u"1234"_s << u"1234"_s << u"1234"_s;
    QTest::newRow("leading point") << u".5"_s << u"0.5"_s << Rejected << u"0.5"_s;
    QTest::newRow("negative keeps scale") << u"-0.50"_s << u"-0.50"_s << Rejected << u"-0.50"_s;
    // The minus sign of a zero is dropped but its two places are kept.
    QTest::newRow("negative zero") << u"-0.00"_s << u"0.00"_s << Rejected << u"0.00"_s;
    QTest::newRow("plus sign") << u"+7"_s << u"7"_s << u"7"_s << u"7"_s;
    QTest::newRow("blanks around") << u" \t12.5 \n"_s << u"12.5"_s << Rejected << u"12.5"_s;
    // Only the Brazilian form accepts a non-breaking space, and parse follows it.
    QTest::newRow("non-breaking space") << u"\u00a012,5"_s << Rejected << u"12.5"_s << u"12.5"_s;
    QTest::newRow("grouped with comma") << u"1.234,56"_s << Rejected << u"1234.56"_s << u"1234.56"_s;
    QTest::newRow("comma only") << u"1234,56"_s << Rejected << u"1234.56"_s << u"1234.56"_s;
    QTest::newRow("leading comma") << u",5"_s << Rejected << u"0.5"_s << u"0.5"_s;
    // One dot followed by three digits is ambiguous. parsePlain reads 1.234 and parseBrazilian
    // reads a thousands group, 1234; parse takes the plain reading.
    QTest::newRow("one dot and three digits is plain")
        << u"1.234"_s << u"1.234"_s << u"1234"_s << u"1.234"_s;
    // Two dots can only be thousands marks, so parse falls back to the Brazilian reading while
    // parsePlain refuses.
    QTest::newRow("groups of thousands") << u"1.234.567"_s << Rejected << u"1234567"_s << u"1234567"_s;
    QTest::newRow("negative grouped") << u"-1.234.567,00"_s << Rejected << u"-1234567.00"_s
                                      << u"-1234567.00"_s;
    QTest::newRow("many groups") << u"1.234.567.890,12"_s << Rejected << u"1234567890.12"_s
                                 << u"1234567890.12"_s;
    // The text runs to 43 characters, but leading zeros do not count toward the 38-digit limit, so
    // the result is 12.
    QTest::newRow("leading zeros are not significant")
        << u"0000000000000000000000000000000000000000012"_s << u"12"_s << u"12"_s << u"12"_s;
    QTest::newRow("38 digits") << Max38 << Max38 << Max38 << Max38;
    QTest::newRow("39 digits") << u"100000000000000000000000000000000000000"_s << Rejected << Rejected
                               << Rejected;
    // 8 integer digits plus 30 decimals make 38 digits, which fits. The Brazilian parser refuses
    // because a dot followed by more than three digits is no thousands group.
    QTest::newRow("38 digits, 30 decimals")
        << u"12345678.123456789012345678901234567890"_s << u"12345678.123456789012345678901234567890"_s
        << Rejected << u"12345678.123456789012345678901234567890"_s;
    QTest::newRow("39 digits, 30 decimals")
        << u"123456789.123456789012345678901234567890"_s << Rejected << Rejected << Rejected;
    QTest::newRow("30 decimals") << u"0,000000000000000000000000000001"_s << Rejected << Tiny30 << Tiny30;
    QTest::newRow("31 decimals") << u"0.0000000000000000000000000000001"_s << Rejected << Rejected
                                 << Rejected;
    // All-zero decimals are still refused at scale 31, so the limit applies to the number of
    // places written, not to the value.
    QTest::newRow("31 decimals, comma") << u"0,0000000000000000000000000000000"_s << Rejected << Rejected
                                        << Rejected;

    // Texts every parser must refuse: exponents, hex, inf/NaN, doubled or dangling signs and
    // separators, spaces inside the number, separators in the wrong order, and non-ASCII digits.
    const QString refusedByAll[] = {
        u""_s,         u"   "_s,        u"-"_s,        u"+"_s,         u"."_s,        u","_s,
        u"abc"_s,      u"12a"_s,        u"1e5"_s,      u"1E5"_s,       u"0x10"_s,     u"inf"_s,
        u"NaN"_s,      u"--5"_s,        u"+-5"_s,      u"- 5"_s,       u"1 234"_s,    u"5."_s,
        u"5,"_s,       u"1..2"_s,       u"1,,2"_s,     u"1,2,3"_s,     u"1.2.3"_s,    u"1,234.56"_s,
        u"1.23,4"_s,   u"1.2345,6"_s,   u"1234.567,8"_s, u".234,5"_s,  u"1.234.56"_s, u"1.234,"_s,
        u"\u0661\u0662"_s,  // Arabic-Indic digits are digits to Unicode, not to us
    };
    for (const QString &text : refusedByAll)
        QTest::addRow("refuse \"%s\"", qPrintable(text)) << text << Rejected << Rejected << Rejected;
}

void TestDecimal::parseForms()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(QString, brazilian);
    QFETCH(QString, any);

    QCOMPARE(textOf(Decimal::parsePlain(text)), plain);
    QCOMPARE(textOf(Decimal::parseBrazilian(text)), brazilian);
    const auto value = Decimal::parse(text);
    QCOMPARE(textOf(value), any);

    // Only accepted texts are round-tripped. The toString text must read back through parsePlain,
    // and the toBrazilian text through parseBrazilian, both grouped and ungrouped (-1 keeps the
    // value's own scale). Each must compare equal, scale included, to the "any" result.
    if (value) {
        // Both text forms must read back to the same value and scale.
        QCOMPARE(textOf(Decimal::parsePlain(value->toString())), any);
        QCOMPARE(textOf(Decimal::parseBrazilian(value->toBrazilian())), any);
        QCOMPARE(textOf(Decimal::parseBrazilian(value->toBrazilian(-1, false))), any);
    }
}

void TestDecimal::fromDouble_data()
{
    // fromDouble(value, scale) returns a Decimal at exactly that scale. The expected texts
    // therefore carry trailing zeros where the scale asks for them.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    // 0.1 + 0.2 is the double 0.30000000000000004. At scale 2 the excess disappears; at scale 17
    // (next row) it shows as the last digit.
    QTest::newRow("sum noise removed") << 0.1 + 0.2 << 2 << u"0.30"_s;
    QTest::newRow("noise kept when asked for") << 0.1 + 0.2 << 17 << u"0.30000000000000004"_s;
    // Both are stored just below the tie; the shortest text is the tie itself.
    QTest::newRow("shortest text tie to even, down") << 1234.565 << 2 << u"1234.56"_s;
    QTest::newRow("shortest text tie to even, up") << 1234.575 << 2 << u"1234.58"_s;
    // The shortest text of this double is 2.675, an exact tie at two places. Half-even keeps 8
    // because 8 is even, giving 2.68.
    QTest::newRow("stored below tie still ties") << 2.675 << 2 << u"2.68"_s;
    QTest::newRow("tie broken by a far digit") << 0.125000001 << 2 << u"0.13"_s;
    // 0.125 is exact in binary and a true tie, so half-even keeps the even 2. 0.125000001 just
    // above it rounds up to 0.13.
    QTest::newRow("exact binary tie") << 0.125 << 2 << u"0.12"_s;
    QTest::newRow("negative tie") << -0.125 << 2 << u"-0.12"_s;
    QTest::newRow("negative tie to even integer") << -2.5 << 0 << u"-2"_s;
    QTest::newRow("tie up to even integer") << 3.5 << 0 << u"4"_s;
    QTest::newRow("carry into new digit") << 9.5 << 0 << u"10"_s;
    // The digits come from the double's shortest text, 0.1, padded with zeros. They are not the
    // longer expansion of the binary value.
    QTest::newRow("no binary expansion at wide scale") << 0.1 << 30 << u"0.100000000000000000000000000000"_s;
    QTest::newRow("tiny rounds to zero") << 1e-7 << 2 << u"0.00"_s;
    QTest::newRow("tiny kept") << 1e-7 << 7 << u"0.0000001"_s;
    QTest::newRow("all digits cut, above half") << 6e-7 << 6 << u"0.000001"_s;
    // 5e-7 at six places is halfway between 0.000000 and 0.000001, so half-even takes the even
    // zero. 6e-7 in the row above goes up.
    QTest::newRow("all digits cut, tie") << 5e-7 << 6 << u"0.000000"_s;
    QTest::newRow("all digits cut, far below") << 4e-8 << 6 << u"0.000000"_s;
    // The smallest subnormal is far below scale 30's last place and becomes zero at that scale.
    QTest::newRow("subnormal") << 5e-324 << 30 << u"0.000000000000000000000000000000"_s;
    QTest::newRow("negative zero") << -0.0 << 2 << u"0.00"_s;
    QTest::newRow("large") << 1e20 << 2 << u"100000000000000000000.00"_s;
    // 1e37 has 38 digits at scale 0 and fits. The same value at scale 1 needs 39 and is refused in
    // fromDoubleRejectsWhatDoesNotFit.
    QTest::newRow("largest that fits") << 1e37 << 0 << u"10000000000000000000000000000000000000"_s;
    QTest::newRow("many digits") << 123456789.123 << 3 << u"123456789.123"_s;
    QTest::newRow("stored amount") << 1.37 << 2 << u"1.37"_s;
    QTest::newRow("stored amount, fewer places") << -1234.5 << 2 << u"-1234.50"_s;
    QTest::newRow("stored amount, more places asked") << 0.07 << 10 << u"0.0700000000"_s;
    // The shortest text 1.005 is a tie at two places, and half-even keeps the even 0, giving 1.00.
    QTest::newRow("stored just below a tie, not taken as the lower amount") << 1.005 << 2 << u"1.00"_s;
    QTest::newRow("just above a tie") << 1.0051 << 2 << u"1.01"_s;
    QTest::newRow("largest exact amount of the scale") << 22517998136852.47 << 2 << u"22517998136852.47"_s;
    // The row expects .94 although the literal ends in .93. At this magnitude the literal does not
    // survive as a double, and rounding follows the double's shortest text.
    QTest::newRow("beyond it, the shortest text decides") << 90071992547409.93 << 2 << u"90071992547409.94"_s;
}

void TestDecimal::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(QString, expected);

    // The comparison is on toString, so the scale fromDouble gives is checked along with the
    // value.
    QCOMPARE(Decimal::fromDouble(value, scale).toString(), expected);
}

void TestDecimal::fromDoubleRejectsWhatDoesNotFit_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");

    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 2;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 2;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << 0;
    // 1e38 needs 39 integer digits, one more than fits.
    QTest::newRow("39 digits") << 1e38 << 0;
    QTest::newRow("39 digits with decimals") << 1e37 << 1;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << 0;
    // -1e37 at two places needs 38 + 2 = 40 digits, so the sign makes no difference to refusal.
    QTest::newRow("negative") << -1e37 << 2;
}

void TestDecimal::fromDoubleRejectsWhatDoesNotFit()
{
    QFETCH(double, value);
    QFETCH(int, scale);

    QVERIFY(errorOf([&] { Decimal::fromDouble(value, scale); }).startsWith(OutOfRangeMessage));
}

void TestDecimal::fromMantissa()
{
    // limit becomes 10^38, one past the largest accepted mantissa magnitude. It is built by
    // repeated multiplication in Int128 because it does not fit in 64 bits.
    Decimal::Int128 limit = 1;
    for (int i = 0; i < 38; ++i)
        limit *= 10;

    QCOMPARE(Decimal::fromMantissa(-150, 2).toString(), u"-1.50"_s);
    // limit - 1 has 38 nines. At scale 30 that leaves 8 integer digits.
    QCOMPARE(Decimal::fromMantissa(limit - 1, 30).toString(), u"99999999.999999999999999999999999999999"_s);
    QCOMPARE(Decimal::fromMantissa(1 - limit, 0).toString(), u"-"_s + Max38);
    // A mantissa of exactly ±10^38 is refused at any scale, 0 or 30 alike.
    QVERIFY(errorOf([&] { Decimal::fromMantissa(limit, 0); }).startsWith(OutOfRangeMessage));
    QVERIFY(errorOf([&] { Decimal::fromMantissa(-limit, 30); }).startsWith(OutOfRangeMessage));
}

void TestDecimal::invalidScaleIsRejected()
{
    // Valid scales run from 0 to 30. Every entry point taking a scale must refuse 31 and negatives
    // with the scale message, not the range message.
    const Decimal one = 1;
    QVERIFY(errorOf([&] { Decimal::fromMantissa(1, 31); }).startsWith(BadScaleMessage));
    QVERIFY(errorOf([&] { Decimal::fromMantissa(1, -1); }).startsWith(BadScaleMessage));
    QVERIFY(errorOf([&] { Decimal::fromDouble(1.0, 31); }).startsWith(BadScaleMessage));
    QVERIFY(errorOf([&] { one.rounded(31); }).startsWith(BadScaleMessage));
    QVERIFY(errorOf([&] { one.rounded(-1); }).startsWith(BadScaleMessage));
    QVERIFY(errorOf([&] { one.divided(3, 31); }).startsWith(BadScaleMessage));
    QVERIFY(errorOf([&] { one.toBrazilian(31); }).startsWith(BadScaleMessage));
    // toBrazilian gives -1 the meaning of the value's own scale (see toBrazilian_data), but -2 is
    // still refused.
    QVERIFY(errorOf([&] { one.toBrazilian(-2); }).startsWith(BadScaleMessage));
}

void TestDecimal::rounded_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("scale");
    // Three modes appear: HalfEven breaks exact ties toward an even last digit, HalfUp breaks them
    // away from zero, and Down drops digits toward zero.
    QTest::addColumn<RoundingMode>("mode");
    QTest::addColumn<QString>("expected");

    const auto even = RoundingMode::HalfEven;
    const auto up = RoundingMode::HalfUp;
    const auto down = RoundingMode::Down;

    // 2.345 drops an exact 5, and the kept digit 4 is even, so it stays: 2.34. With 2.355 the 5 is
    // odd, so it goes up to 2.36.
    QTest::newRow("even: tie stays on even") << u"2.345"_s << 2 << even << u"2.34"_s;
    QTest::newRow("even: tie goes to even") << u"2.355"_s << 2 << even << u"2.36"_s;
    QTest::newRow("even: negative tie stays") << u"-2.345"_s << 2 << even << u"-2.34"_s;
    QTest::newRow("even: negative tie goes") << u"-2.355"_s << 2 << even << u"-2.36"_s;
    QTest::newRow("even: just above tie") << u"2.3450000001"_s << 2 << even << u"2.35"_s;
    QTest::newRow("even: just below tie") << u"2.3449999999"_s << 2 << even << u"2.34"_s;
    QTest::newRow("even: half to zero") << u"0.5"_s << 0 << even << u"0"_s;
    QTest::newRow("even: minus half to zero") << u"-0.5"_s << 0 << even << u"0"_s;
    QTest::newRow("even: one and a half") << u"1.5"_s << 0 << even << u"2"_s;
    // A single 1 thirty places down makes this more than a tie, so it rounds up despite 0 being
    // even.
    QTest::newRow("even: far digit breaks tie")
        << u"0.500000000000000000000000000001"_s << 0 << even << u"1"_s;
    QTest::newRow("even: exact tie at scale 30")
        << u"0.500000000000000000000000000000"_s << 0 << even << u"0"_s;
    QTest::newRow("even: smallest to zero") << Tiny30 << 0 << even << u"0"_s;
    // Rounding 35 nines plus a fraction carries into a 36th integer digit. The result must still
    // fit in 38 digits.
    QTest::newRow("even: carry adds a digit")
        << u"99999999999999999999999999999999999.999"_s << 0 << even
        << u"100000000000000000000000000000000000"_s;
    // A 38-digit value cut to 29 places drops an exact 5 after the odd digit 9. Half-even rounds
    // up and the carry runs through ...89 to ...90.
    QTest::newRow("even: 38 digits, tie on odd")
        << u"12345678.123456789012345678901234567895"_s << 29 << even
        << u"12345678.12345678901234567890123456790"_s;
    QTest::newRow("up: tie away") << u"2.345"_s << 2 << up << u"2.35"_s;
    QTest::newRow("up: negative tie away") << u"-2.345"_s << 2 << up << u"-2.35"_s;
    QTest::newRow("up: below tie") << u"2.3449"_s << 2 << up << u"2.34"_s;
    QTest::newRow("up: half") << u"0.5"_s << 0 << up << u"1"_s;
    QTest::newRow("up: minus half") << u"-0.5"_s << 0 << up << u"-1"_s;
    QTest::newRow("up: carry") << u"9.995"_s << 2 << up << u"10.00"_s;
    QTest::newRow("down: positive") << u"2.349"_s << 2 << down << u"2.34"_s;
    QTest::newRow("down: negative toward zero") << u"-2.349"_s << 2 << down << u"-2.34"_s;
    // Truncating -0.999 leaves zero, which prints without a minus sign.
    QTest::newRow("down: to zero, no sign left") << u"-0.999"_s << 0 << down << u"0"_s;
    QTest::newRow("extend") << u"1.5"_s << 3 << even << u"1.500"_s;
    QTest::newRow("extend negative") << u"-7"_s << 2 << down << u"-7.00"_s;
    QTest::newRow("same scale") << u"1.23"_s << 2 << up << u"1.23"_s;
    // Extending 38 nines by one place needs 39 digits, so widening the scale can overflow even
    // though no digit is lost.
    QTest::newRow("extend past 38 digits") << Max38 << 1 << even << Overflow;
}

void TestDecimal::rounded()
{
    QFETCH(QString, value);
    QFETCH(int, scale);
    QFETCH(RoundingMode, mode);
    QFETCH(QString, expected);

    const Decimal input = dec(value);
    if (expected == Overflow) {
        QVERIFY(errorOf([&] { input.rounded(scale, mode); }).startsWith(OutOfRangeMessage));
        return;
    }
    // Besides the text, the result's scale must equal the requested one in every case, whether it
    // was rounding down or extending.
    const Decimal result = input.rounded(scale, mode);
    QCOMPARE(result.toString(), expected);
    QCOMPARE(result.scale(), scale);
}

void TestDecimal::arithmetic_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("expected");

    const QString minusMax = u"-"_s + Max38;
    const QString ten19 = u"10000000000000000000"_s;

    // Sums and differences take the wider of the two operand scales: 1.5 + 2.25 is at scale 2.
    QTest::newRow("sum, wider scale wins") << u"1.5"_s << u"+"_s << u"2.25"_s << u"3.75"_s;
    QTest::newRow("sum, signs differ") << u"-1.50"_s << u"+"_s << u"0.5"_s << u"-1.00"_s;
    QTest::newRow("sum, no binary noise") << u"0.1"_s << u"+"_s << u"0.2"_s << u"0.3"_s;
    QTest::newRow("sum keeps zero's scale") << u"7"_s << u"+"_s << u"0.000"_s << u"7.000"_s;
    // The left operand is 37 nines. The right is 37 nines plus a final .9, 38 digits at scale 1.
    // Aligned at scale 1, their mantissas differ by 9, giving -0.9. Neither operand alone is near
    // zero.
    QTest::newRow("sum cancels near the limit")
        << u"9999999999999999999999999999999999999"_s << u"+"_s
        << u"-9999999999999999999999999999999999999.9"_s << u"-0.9"_s;
    QTest::newRow("sum to zero") << Max38 << u"+"_s << minusMax << u"0"_s;
    QTest::newRow("sum past the limit") << Max38 << u"+"_s << u"1"_s << Overflow;
    QTest::newRow("negative sum past the limit") << minusMax << u"+"_s << u"-1"_s << Overflow;
    // Aligning 10^37 to scale 2 makes its mantissa 10^39, above the signed 128-bit maximum of
    // about 1.7×10^38. It overflows before any digit of the sum is computed.
    QTest::newRow("sum whose rescaling overflows 128 bits")
        << u"10000000000000000000000000000000000000"_s << u"+"_s << u"0.01"_s << Overflow;
    // At scale 1 the mantissas are 1.6×10^38 and 9.9×10^37. Each fits in 128 bits, but their sum,
    // 2.59×10^38, does not.
    QTest::newRow("sum overflowing 128 bits after rescaling")
        << u"16000000000000000000000000000000000000"_s << u"+"_s
        << u"9900000000000000000000000000000000000.0"_s << Overflow;
    // Adding 0.0 keeps the value, but the result must be at scale 1, and 38 integer digits plus
    // one place is 39.
    QTest::newRow("sum whose scale does not fit") << Max38 << u"+"_s << u"0.0"_s << Overflow;

    QTest::newRow("difference") << u"1.5"_s << u"-"_s << u"2.25"_s << u"-0.75"_s;
    QTest::newRow("difference of negatives") << u"-3"_s << u"-"_s << u"-4"_s << u"1"_s;
    QTest::newRow("difference from zero") << u"0"_s << u"-"_s << Max38 << minusMax;
    QTest::newRow("difference past the limit") << Max38 << u"-"_s << u"-1"_s << Overflow;
    QTest::newRow("negative difference past the limit") << minusMax << u"-"_s << u"1"_s << Overflow;

    // A product's scale is the sum of the operand scales: 1.5 × 2.25 is 3.375 at scale 3. In the
    // same way, 0 × -5.5 gives 0.0.
    QTest::newRow("product, scales add") << u"1.5"_s << u"*"_s << u"2.25"_s << u"3.375"_s;
    QTest::newRow("product, signs differ") << u"-1.50"_s << u"*"_s << u"0.5"_s << u"-0.750"_s;
    QTest::newRow("product of negatives") << u"-3"_s << u"*"_s << u"-4"_s << u"12"_s;
    QTest::newRow("product by zero") << u"0"_s << u"*"_s << u"-5.5"_s << u"0.0"_s;
    // Scales 15 and 16 add to 31, so the product is rounded to 30 places. 1e-15 × 5e-16 is 5e-31,
    // an exact tie, and half-even gives 0. With 3 and 5 in place of 1, the next two rows are ties
    // at 1.5e-30 and 2.5e-30, and both go to 2e-30.
    QTest::newRow("product over scale 30, tie to zero")
        << u"0.000000000000001"_s << u"*"_s << u"0.0000000000000005"_s << u"0.000000000000000000000000000000"_s;
    QTest::newRow("product over scale 30, tie up to even")
        << u"0.000000000000003"_s << u"*"_s << u"0.0000000000000005"_s << u"0.000000000000000000000000000002"_s;
    QTest::newRow("product over scale 30, tie down to even")
        << u"0.000000000000005"_s << u"*"_s << u"0.0000000000000005"_s << u"0.000000000000000000000000000002"_s;
    QTest::newRow("product over scale 30, negative tie")
        << u"-0.000000000000003"_s << u"*"_s << u"0.0000000000000005"_s << u"-0.000000000000000000000000000002"_s;
    // Both mantissas are about 10^30, so their product is near 10^60, far past 128 bits. It must
    // still be reduced exactly to scale 30.
    QTest::newRow("product beyond 128 bits, exact")
        << u"1.000000000000000000000000000000"_s << u"*"_s << u"2.000000000000000000000000000000"_s
        << u"2.000000000000000000000000000000"_s;
    // The exact product ends ...0075 at scale 31. The dropped 5 is a tie after the odd 7, so
    // half-even gives ...008. In the next row ...0225 keeps the even 2, giving ...022.
    QTest::newRow("product beyond 128 bits, tie up to even")
        << u"12345678.000000000000000000000000000005"_s << u"*"_s << u"1.5"_s
        << u"18518517.000000000000000000000000000008"_s;
    QTest::newRow("product beyond 128 bits, tie down to even")
        << u"12345678.000000000000000000000000000015"_s << u"*"_s << u"1.5"_s
        << u"18518517.000000000000000000000000000022"_s;
    QTest::newRow("product beyond 128 bits, negative tie")
        << u"-12345678.000000000000000000000000000005"_s << u"*"_s << u"1.5"_s
        << u"-18518517.000000000000000000000000000008"_s;
    // Only digits far below the first dropped one tell these from a tie.
    QTest::newRow("product beyond 128 bits, tie broken far below")
        << u"10.000000000000000000000000000003"_s << u"*"_s << u"1.500000000000001"_s
        << u"15.000000000000010000000000000005"_s;
    // The fraction 3e-30 × 1.500001 is 4.500003e-30. The digits after the tie-looking 5 lift it,
    // so it rounds up to 5e-30.
    QTest::newRow("product beyond 128 bits, tie broken just below")
        << u"1000.000000000000000000000000000003"_s << u"*"_s << u"1.500001"_s
        << u"1500.001000000000000000000000000005"_s;
    // A 19-digit number times 10^19 gives 38 digits, which fits. 10^19 × 10^19 in the next row is
    // 10^38, which has 39.
    QTest::newRow("product with 38 digits") << u"9999999999999999999"_s << u"*"_s << ten19
                                            << u"99999999999999999990000000000000000000"_s;
    QTest::newRow("product with 39 digits") << ten19 << u"*"_s << ten19 << Overflow;
    QTest::newRow("product whose scale does not fit") << Max38 << u"*"_s << u"1.0"_s << Overflow;
    // Each operand is about 10^8 at scale 30. The product needs about 16 integer digits plus 30
    // places, well past 38.
    QTest::newRow("product beyond 128 bits, too large")
        << u"99999999.999999999999999999999999999999"_s << u"*"_s
        << u"99999999.999999999999999999999999999999"_s << Overflow;
}

void TestDecimal::arithmetic()
{
    QFETCH(QString, left);
    QFETCH(QString, op);
    QFETCH(QString, right);
    QFETCH(QString, expected);

    const Decimal a = dec(left);
    const Decimal b = dec(right);
    // Any op other than "+" or "-" is taken as multiplication. The data rows use only these three.
    auto apply = [&](const Decimal &x, const Decimal &y) {
        if (op == u"+")
            return x + y;
        if (op == u"-")
            return x - y;
        return x * y;
    };
    // Checks the compound += and -= operators against the binary ones. Multiplication has no
    // compound form here, so it goes through assignment.
    auto applyInPlace = [&] {
        Decimal result = a;
        if (op == u"+")
            result += b;
        else if (op == u"-")
            result -= b;
        else
            result = result * b;
        return result;
    };

    // An overflow must throw from both the binary and the compound form. Neither may return a
    // wrapped or truncated value.
    if (expected == Overflow) {
        QVERIFY(errorOf([&] { apply(a, b); }).startsWith(OutOfRangeMessage));
        QVERIFY(errorOf(applyInPlace).startsWith(OutOfRangeMessage));
        return;
    }
    QCOMPARE(apply(a, b).toString(), expected);
    QCOMPARE(applyInPlace().toString(), expected);
    // Sum and product must not depend on operand order. Difference is checked as a + -b instead,
    // which also exercises unary minus.
    if (op != u"-")
        QCOMPARE(apply(b, a).toString(), expected);
    else
        QCOMPARE((a + -b).toString(), expected);
}

void TestDecimal::divided_data()
{
    QTest::addColumn<QString>("dividend");
    QTest::addColumn<QString>("divisor");
    // The scale column is the result's scale and is independent of the operands' scales. For
    // example, 1.00 / 0.25 at scale 4 gives 4.0000.
    QTest::addColumn<int>("scale");
    QTest::addColumn<RoundingMode>("mode");
    QTest::addColumn<QString>("expected");

    const auto even = RoundingMode::HalfEven;
    const auto up = RoundingMode::HalfUp;
    const auto down = RoundingMode::Down;
    // Quotients of these need more than 128 bits in the numerator or the
    // divisor before they can be rounded.
    const QString ones = u"11111111111111111111111111111111111111"_s;
    const QString eights = u"88888888888888888888888888888888888888"_s;
    const QString ninetyMillion = u"90000000.000000000000000000000000000000"_s;

    QTest::newRow("third") << u"1"_s << u"3"_s << 2 << even << u"0.33"_s;
    QTest::newRow("two thirds") << u"2"_s << u"3"_s << 2 << even << u"0.67"_s;
    QTest::newRow("negative dividend") << u"-2"_s << u"3"_s << 2 << even << u"-0.67"_s;
    // Down truncates toward zero, so 2 / -3 = -0.666… gives -0.66, not -0.67.
    QTest::newRow("negative divisor, down") << u"2"_s << u"-3"_s << 2 << down << u"-0.66"_s;
    QTest::newRow("both negative") << u"-2"_s << u"-3"_s << 2 << even << u"0.67"_s;
    // 1/8 is exactly 0.125, a tie at two places. Half-even gives 0.12, and up gives 0.13 (-0.13
    // for a negative dividend).
    QTest::newRow("tie, even") << u"1"_s << u"8"_s << 2 << even << u"0.12"_s;
    QTest::newRow("tie, up") << u"1"_s << u"8"_s << 2 << up << u"0.13"_s;
    QTest::newRow("tie, down") << u"1"_s << u"8"_s << 2 << down << u"0.12"_s;
    QTest::newRow("negative tie, up") << u"-1"_s << u"8"_s << 2 << up << u"-0.13"_s;
    QTest::newRow("negative tie, even") << u"-1"_s << u"8"_s << 2 << even << u"-0.12"_s;
    QTest::newRow("tie to even upward") << u"3"_s << u"8"_s << 2 << even << u"0.38"_s;
    // 7.5 / 3 is exactly 2.5, so half-even and up disagree at scale 0: 2 and 3.
    QTest::newRow("decimal tie, even") << u"7.5"_s << u"3"_s << 0 << even << u"2"_s;
    QTest::newRow("decimal tie, up") << u"7.5"_s << u"3"_s << 0 << up << u"3"_s;
    QTest::newRow("result scale independent of operands") << u"1.00"_s << u"0.25"_s << 4 << even
                                                          << u"4.0000"_s;
    QTest::newRow("30 places, down") << u"1"_s << u"3"_s << 30 << even << u"0.333333333333333333333333333333"_s;
    QTest::newRow("30 places, up") << u"2"_s << u"3"_s << 30 << even << u"0.666666666666666666666666666667"_s;
    QTest::newRow("smallest over three") << Tiny30 << u"3"_s << 30 << even << u"0.000000000000000000000000000000"_s;
    // 10 / 3e-30 is about 3.33×10^30, a 31-digit integer quotient at scale 0.
    QTest::newRow("by a tiny divisor") << u"10"_s << u"0.000000000000000000000000000003"_s << 0 << even
                                       << u"3333333333333333333333333333333"_s;
    QTest::newRow("zero dividend") << u"0"_s << u"-5"_s << 2 << even << u"0.00"_s;
    // These quotients are exactly 1/8 = 0.125, a tie. Reaching two places needs a numerator scaled
    // past 128 bits.
    QTest::newRow("wide numerator, tie even") << ones << eights << 2 << even << u"0.12"_s;
    QTest::newRow("wide numerator, tie up") << ones << eights << 2 << up << u"0.13"_s;
    QTest::newRow("wide numerator, negative, down") << u"-"_s + ones << eights << 2 << down << u"-0.12"_s;
    QTest::newRow("wide numerator, exact") << Max38 << Max38 << 30 << even << u"1.000000000000000000000000000000"_s;
    // The quotient is exactly 0.5. Half-even gives 0 and up gives 1; one extra unit at the 30th
    // place (next rows) lifts it above the tie.
    QTest::newRow("wide divisor, tie even") << ninetyMillion << u"180000000"_s << 0 << even << u"0"_s;
    QTest::newRow("wide divisor, tie up") << ninetyMillion << u"180000000"_s << 0 << up << u"1"_s;
    QTest::newRow("wide divisor, above tie")
        << u"90000000.000000000000000000000000000001"_s << u"180000000"_s << 0 << even << u"1"_s;
    // Max38 / 0.5 doubles it to 39 digits. 1 / 1e-30 is 10^30, which at scale 9 needs 40 digits.
    QTest::newRow("quotient past the limit") << Max38 << u"0.5"_s << 0 << even << Overflow;
    QTest::newRow("wide quotient past the limit") << u"1"_s << Tiny30 << 9 << even << Overflow;
}

void TestDecimal::divided()
{
    QFETCH(QString, dividend);
    QFETCH(QString, divisor);
    QFETCH(int, scale);
    QFETCH(RoundingMode, mode);
    QFETCH(QString, expected);

    const Decimal a = dec(dividend);
    const Decimal b = dec(divisor);
    if (expected == Overflow) {
        QVERIFY(errorOf([&] { a.divided(b, scale, mode); }).startsWith(OutOfRangeMessage));
        return;
    }
    QCOMPARE(a.divided(b, scale, mode).toString(), expected);
}

void TestDecimal::divisionByZero_data()
{
    QTest::addColumn<QString>("dividend");
    QTest::addColumn<QString>("divisor");

    // A zero divisor is refused at any scale or sign. Zero divided by zero is refused too, so the
    // zero check comes before any shortcut for a zero dividend.
    QTest::newRow("integer zero") << u"1"_s << u"0"_s;
    QTest::newRow("zero with scale") << u"-5.5"_s << u"0.00"_s;
    QTest::newRow("zero by zero") << u"0"_s << u"-0"_s;
}

void TestDecimal::divisionByZero()
{
    QFETCH(QString, dividend);
    QFETCH(QString, divisor);

    QVERIFY(errorOf([&] { dec(dividend).divided(dec(divisor), 2); }).startsWith(DivisionByZeroMessage));
}

void TestDecimal::comparisonIgnoresScale_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // order is -1, 0 or 1 for left below, equal to or above right. All six operators are checked
    // from it in both directions.
    QTest::addColumn<int>("order");

    QTest::newRow("trailing zero") << u"1.50"_s << u"1.5"_s << 0;
    QTest::newRow("zeros of any sign and scale") << u"-0.00"_s << u"0"_s << 0;
    // More digits do not mean a larger value: 0.1 > 0.09. In the next row 2 < 10, so comparison is
    // numeric, not by text.
    QTest::newRow("more digits, smaller") << u"0.1"_s << u"0.09"_s << 1;
    QTest::newRow("not text order") << u"2"_s << u"10"_s << -1;
    QTest::newRow("negatives") << u"-1"_s << u"-0.5"_s << -1;
    QTest::newRow("negative against zero") << u"-0.001"_s << u"0"_s << -1;
    QTest::newRow("equal at full width") << u"12345678.000000000000000000000000000000"_s << u"12345678"_s << 0;
    QTest::newRow("last digit decides") << u"12345678.000000000000000000000000000001"_s << u"12345678"_s << 1;
    // Bringing these to a common scale overflows 128 bits.
    QTest::newRow("huge against tiny") << Max38 << Tiny30 << 1;
    QTest::newRow("tiny against huge") << Tiny30 << Max38 << -1;
    QTest::newRow("negative huge against tiny") << u"-"_s + Max38 << u"-"_s + Tiny30 << -1;
    QTest::newRow("negative tiny against huge") << u"-"_s + Tiny30 << u"-"_s + Max38 << 1;
}

void TestDecimal::comparisonIgnoresScale()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);

    const Decimal a = dec(left);
    const Decimal b = dec(right);
    // Equal rows with different scales, such as 1.50 and 1.5, must also hash alike with the same
    // seed. Otherwise QHash and QSet would keep both.
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);
    QCOMPARE(a < b, order < 0);
    QCOMPARE(a <= b, order <= 0);
    QCOMPARE(a > b, order > 0);
    QCOMPARE(a >= b, order >= 0);
    QCOMPARE(b < a, order > 0);
    QCOMPARE(b > a, order < 0);
    if (order == 0)
        QCOMPARE(qHash(a, 7), qHash(b, 7));
}

void TestDecimal::hashFollowsEquality()
{
    // Eight values collapse to four: 1.5, 0, 15 and 0.15. The pair 15 and 0.15 shares the digits
    // "15" but must stay distinct, so hashing cannot ignore the scale outright.
    const QSet<Decimal> values{dec(u"1.5"_s), dec(u"1.50"_s), dec(u"1.500"_s), dec(u"0"_s),
                               dec(u"-0.00"_s), dec(u"0.000"_s), dec(u"15"_s), dec(u"0.15"_s)};
    QCOMPARE(values.size(), 4);

    QHash<Decimal, QString> byPrice;
    byPrice.insert(dec(u"10.5"_s), u"a"_s);
    // A key inserted as 10.5 must be found with 10.500.
    QCOMPARE(byPrice.value(dec(u"10.500"_s)), u"a"_s);
}

void TestDecimal::travelsInQVariant()
{
    const QVariant twoPlaces = QVariant::fromValue(dec(u"1.50"_s));
    QCOMPARE(twoPlaces.metaType(), QMetaType::fromType<Decimal>());
    QCOMPARE(twoPlaces.value<Decimal>().toString(), u"1.50"_s);
    // QVariant comparison uses Decimal's equality, so 1.50 equals 1.5 there while the stored value
    // keeps its two places.
    QVERIFY(twoPlaces == QVariant::fromValue(dec(u"1.5"_s)));
    QVERIFY(twoPlaces != QVariant::fromValue(dec(u"1.51"_s)));
}

void TestDecimal::toBrazilian_data()
{
    QTest::addColumn<QString>("value");
    // decimals -1 keeps the value's own scale, and other values round half-even to that many
    // places or pad with zeros. grouping puts a dot between each three integer digits, and the
    // decimal mark is a comma.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QString>("expected");

    QTest::newRow("own scale") << u"1234.56"_s << -1 << true << u"1.234,56"_s;
    QTest::newRow("negative, extended") << u"-1234567"_s << 2 << true << u"-1.234.567,00"_s;
    QTest::newRow("without grouping") << u"1234567.891"_s << 2 << false << u"1234567,89"_s;
    QTest::newRow("tie to even, down") << u"0.005"_s << 2 << true << u"0,00"_s;
    QTest::newRow("tie to even, up") << u"0.015"_s << 2 << true << u"0,02"_s;
    // -0.004 rounds to zero at two places and prints without a minus sign.
    QTest::newRow("no minus on a rounded zero") << u"-0.004"_s << 2 << true << u"0,00"_s;
    // 999.995 rounds to 1000.00, which gains a thousands group: 1.000,00.
    QTest::newRow("carry into a new group") << u"999.995"_s << 2 << true << u"1.000,00"_s;
    QTest::newRow("three digits, no mark") << u"100"_s << -1 << true << u"100"_s;
    QTest::newRow("exact group boundary") << u"-100000"_s << -1 << true << u"-100.000"_s;
    QTest::newRow("no decimals") << u"0.5"_s << 0 << true << u"0"_s;
    QTest::newRow("more decimals than own") << u"12.3"_s << 4 << true << u"12,3000"_s;
    // 38 digits group as 2 leading digits followed by 12 groups of three.
    QTest::newRow("38 digits") << Max38 << -1 << true << u"99.999.999.999.999.999.999.999.999.999.999.999.999"_s;
    QTest::newRow("30 decimals") << Tiny30 << -1 << true << u"0,000000000000000000000000000001"_s;
}

void TestDecimal::toBrazilian()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(bool, grouping);
    QFETCH(QString, expected);

    QCOMPARE(dec(value).toBrazilian(decimals, grouping), expected);
}

void TestDecimal::integerConversions_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<int>("signum");

    // toInt64 truncates toward zero. isInteger looks at the value, not the scale, so 12.00 counts
    // as an integer.
    QTest::newRow("truncates positive") << u"12.99"_s << qint64(12) << false << 1;
    QTest::newRow("truncates negative toward zero") << u"-12.99"_s << qint64(-12) << false << -1;
    // -0.5 converts to 0 yet keeps signum -1 and isNegative true. -0.00, two rows down, has signum
    // 0.
    QTest::newRow("negative fraction") << u"-0.5"_s << qint64(0) << false << -1;
    QTest::newRow("whole with decimals") << u"12.00"_s << qint64(12) << true << 1;
    QTest::newRow("negative whole with decimals") << u"-12.00"_s << qint64(-12) << true << -1;
    QTest::newRow("negative zero") << u"-0.00"_s << qint64(0) << true << 0;
    // Truncating the fraction lands exactly on qint64's maximum, which still converts.
    QTest::newRow("largest, truncated") << u"9223372036854775807.9"_s << std::numeric_limits<qint64>::max()
                                        << false << 1;
    QTest::newRow("smallest") << u"-9223372036854775808"_s << std::numeric_limits<qint64>::min() << true << -1;
    QTest::newRow("smallest with zero decimals")
        << u"-9223372036854775808.000"_s << std::numeric_limits<qint64>::min() << true << -1;
}

void TestDecimal::integerConversions()
{
    QFETCH(QString, value);
    QFETCH(qint64, integer);
    QFETCH(bool, isInteger);
    QFETCH(int, signum);

    const Decimal number = dec(value);
    QCOMPARE(number.toInt64(), integer);
    QCOMPARE(number.isInteger(), isInteger);
    QCOMPARE(number.signum(), signum);
    QCOMPARE(number.isZero(), signum == 0);
    QCOMPARE(number.isNegative(), signum < 0);
}

void TestDecimal::toInt64OutOfRange_data()
{
    QTest::addColumn<QString>("value");

    // One past either end of qint64, or anything wider, must throw the range message. A wrapped
    // value would be wrong.
    QTest::newRow("one past the largest") << u"9223372036854775808"_s;
    QTest::newRow("one past the smallest") << u"-9223372036854775809"_s;
    QTest::newRow("38 digits") << Max38;
}

void TestDecimal::toInt64OutOfRange()
{
    QFETCH(QString, value);

    const Decimal number = dec(value);
    QVERIFY(errorOf([&] { number.toInt64(); }).startsWith(OutOfRangeMessage));
}

void TestDecimal::toDoubleIsCorrectlyRounded_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("tenth") << u"0.1"_s << 0.1;
    QTest::newRow("money") << u"1234.56"_s << 1234.56;
    QTest::newRow("negative tiny") << u"-"_s + Tiny30 << -1e-30;
    QTest::newRow("38 digits") << Max38 << 1e38;
    QTest::newRow("more digits than a double holds") << u"123456789012345678.9"_s << 123456789012345678.9;
    // This is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2. Ties go to the even
    // mantissa, which is 2^53.
    QTest::newRow("binary tie") << u"9007199254740993"_s << 9007199254740992.0;
}

void TestDecimal::toDoubleIsCorrectlyRounded()
{
    QFETCH(QString, value);
    QFETCH(double, expected);

    // QCOMPARE would accept a neighbouring double; only the nearest one is right.
    const double actual = dec(value).toDouble();
    // 17 significant digits in the failure message are enough to tell any two doubles apart.
    QVERIFY2(actual == expected, qPrintable(QString::number(actual, 'g', 17)));
}

// Creates a QCoreApplication and runs the private slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
