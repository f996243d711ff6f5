// Exact decimal arithmetic on a 128-bit mantissa.
//
// Every result is computed exactly and rounded at most once, so the value a
// user sees never depends on the order of intermediate roundings. Operations
// whose intermediate values fit in 128 bits take that path; products and
// quotients that do not (up to about 10^98) go through Wide, a small
// fixed-size unsigned integer that only needs the few operations used here.
// Magnitudes are handled unsigned and the sign reapplied at the end, so the
// rounding modes are symmetric around zero by construction.
#include "common/Decimal.h"

#include "common/Errors.h"

#include <QHash>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Int128 = Decimal::Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int MaxScale = Decimal::MaxScale;

constexpr std::array<UInt128, Decimal::MaxDigits + 1> makePowersOfTen()
{
    std::array<UInt128, Decimal::MaxDigits + 1> powers{};
    UInt128 power = 1;
    for (auto &entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}

constexpr auto PowersOfTen = makePowersOfTen();
// The powers of ten a double holds exactly.
constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Exclusive bound of every magnitude: 38 significant digits at most.
constexpr UInt128 MagnitudeLimit = PowersOfTen[Decimal::MaxDigits];

Int128 signedPowerOfTen(int exponent)
{
    return static_cast<Int128>(PowersOfTen[exponent]);
}

[[noreturn]] void throwOutOfRange()
{
    throw UserError(QStringLiteral("Valor numérico fora da faixa permitida "
                                   "(no máximo 38 dígitos, dos quais até 30 decimais)."));
}

[[noreturn]] void throwDivisionByZero()
{
    throw UserError(QStringLiteral("Divisão por zero."));
}

// Scales can come from data (a column's configured decimal places), so a bad
// one is reported to the user rather than asserted.
void checkScale(int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw UserError(QStringLiteral("Número de casas decimais inválido: %1 (o permitido é de 0 a %2).")
                            .arg(scale)
                            .arg(MaxScale));
}

UInt128 magnitude(Int128 value)
{
    // Negating in unsigned arithmetic stays defined even for the most
    // negative value, which callers may have produced by overflow checks.
    return value < 0 ? UInt128(0) - static_cast<UInt128>(value) : static_cast<UInt128>(value);
}

// Only called with magnitudes below MagnitudeLimit + 1, which fit signed.
Int128 withSign(bool negative, UInt128 value)
{
    const auto result = static_cast<Int128>(value);
    return negative ? -result : result;
}

// What was cut off by an integer division, relative to one unit of the
// quotient. It is all a rounding mode needs to know.
enum class Tail { Zero, BelowHalf, Half, AboveHalf };

Tail tailFromDigit(unsigned firstDropped, bool restNonZero)
{
    if (firstDropped == 0 && !restNonZero)
        return Tail::Zero;
    if (firstDropped < 5)
        return Tail::BelowHalf;
    if (firstDropped == 5 && !restNonZero)
        return Tail::Half;
    return Tail::AboveHalf;
}

Tail tailFromRemainder(UInt128 remainder, UInt128 divisor)
{
    if (remainder == 0)
        return Tail::Zero;
    // remainder vs divisor / 2 without doubling, which could overflow.
    const UInt128 rest = divisor - remainder;
    if (remainder < rest)
        return Tail::BelowHalf;
    return remainder == rest ? Tail::Half : Tail::AboveHalf;
}

UInt128 applyRounding(UInt128 truncated, Tail tail, RoundingMode mode)
{
    bool up = false;
    switch (mode) {
    case RoundingMode::HalfEven:
        up = tail == Tail::AboveHalf || (tail == Tail::Half && (truncated & 1) != 0);
        break;
    case RoundingMode::HalfUp:
        up = tail == Tail::AboveHalf || tail == Tail::Half;
        break;
    case RoundingMode::Down:
        break;
    }
    return up ? truncated + 1 : truncated;
}

// Unsigned integer of 384 bits: enough for a 38-digit mantissa times 10^60,
// the largest numerator a division at scale 30 can need.
class Wide
{
public:
    explicit Wide(UInt128 value = 0)
    {
        for (auto &limb : mLimbs) {
            limb = static_cast<quint32>(value);
            value >>= 32;
        }
    }

    static Wide product(UInt128 left, UInt128 right)
    {
        const Wide a(left);
        const Wide b(right);
        Wide result;
        for (int i = 0; i < 4; ++i) {
            quint64 carry = 0;
            for (int j = 0; j < 4; ++j) {
                const quint64 current = quint64(a.mLimbs[i]) * b.mLimbs[j] + result.mLimbs[i + j] + carry;
                result.mLimbs[i + j] = static_cast<quint32>(current);
                carry = current >> 32;
            }
            result.mLimbs[i + 4] = static_cast<quint32>(carry);
        }
        return result;
    }

    // Binary long division; slow, but only reached when 128 bits do not do.
    static Wide divide(const Wide &numerator, const Wide &denominator, Wide &remainder)
    {
        Wide quotient;
        remainder = Wide();
        for (int bit = numerator.bitLength() - 1; bit >= 0; --bit) {
            remainder.shiftLeftOne(numerator.testBit(bit));
            if (remainder.compare(denominator) >= 0) {
                remainder.subtract(denominator);
                quotient.setBit(bit);
            }
        }
        return quotient;
    }

    void multiplyByPowerOfTen(int exponent)
    {
        for (; exponent >= 9; exponent -= 9)
            multiplySmall(1'000'000'000);
        if (exponent > 0)
            multiplySmall(static_cast<quint32>(PowersOfTen[exponent]));
    }

    // Removes the last `count` (>= 1) decimal digits and reports what they were worth.
    Tail dropDigits(int count)
    {
        bool restNonZero = false;
        int below = count - 1;
        for (; below >= 9; below -= 9)
            restNonZero |= divideSmall(1'000'000'000) != 0;
        if (below > 0)
            restNonZero |= divideSmall(static_cast<quint32>(PowersOfTen[below])) != 0;
        return tailFromDigit(divideSmall(10), restNonZero);
    }

    Tail tailOver(const Wide &divisor) const
    {
        if (isZero())
            return Tail::Zero;
        Wide twice = *this;
        twice.shiftLeftOne(false);
        const int order = twice.compare(divisor);
        return order < 0 ? Tail::BelowHalf : order == 0 ? Tail::Half : Tail::AboveHalf;
    }

    bool isBelow(UInt128 bound) const { return compare(Wide(bound)) < 0; }

    UInt128 low128() const
    {
        UInt128 value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 32) | mLimbs[i];
        return value;
    }

private:
    static constexpr int LimbCount = 12;

    void multiplySmall(quint32 factor)
    {
        quint64 carry = 0;
        for (auto &limb : mLimbs) {
            const quint64 current = quint64(limb) * factor + carry;
            limb = static_cast<quint32>(current);
            carry = current >> 32;
        }
        Q_ASSERT(carry == 0);
    }

    quint32 divideSmall(quint32 divisor)
    {
        quint64 remainder = 0;
        for (int i = LimbCount - 1; i >= 0; --i) {
            const quint64 current = (remainder << 32) | mLimbs[i];
            mLimbs[i] = static_cast<quint32>(current / divisor);
            remainder = current % divisor;
        }
        return static_cast<quint32>(remainder);
    }

    int compare(const Wide &other) const
    {
        for (int i = LimbCount - 1; i >= 0; --i) {
            if (mLimbs[i] != other.mLimbs[i])
                return mLimbs[i] < other.mLimbs[i] ? -1 : 1;
        }
        return 0;
    }

    void subtract(const Wide &other)
    {
        quint64 borrow = 0;
        for (int i = 0; i < LimbCount; ++i) {
            const quint64 current = quint64(mLimbs[i]) - other.mLimbs[i] - borrow;
            mLimbs[i] = static_cast<quint32>(current);
            borrow = (current >> 32) != 0 ? 1 : 0;
        }
    }

    void shiftLeftOne(bool lowBit)
    {
        quint32 carry = lowBit ? 1 : 0;
        for (auto &limb : mLimbs) {
            const quint32 next = limb >> 31;
            limb = (limb << 1) | carry;
            carry = next;
        }
    }

    bool testBit(int bit) const { return (mLimbs[bit / 32] >> (bit % 32)) & 1; }
    void setBit(int bit) { mLimbs[bit / 32] |= quint32(1) << (bit % 32); }

    int bitLength() const
    {
        for (int i = LimbCount - 1; i >= 0; --i) {
            if (mLimbs[i] != 0)
                return i * 32 + 32 - qCountLeadingZeroBits(mLimbs[i]);
        }
        return 0;
    }

    bool isZero() const
    {
        for (quint32 limb : mLimbs) {
            if (limb != 0)
                return false;
        }
        return true;
    }

    std::array<quint32, LimbCount> mLimbs{};
};

// ASCII rendering shared by the text forms and toDouble. `group` 0 means no
// grouping. Returns the length written; 64 bytes always suffice (sign, 38
// digits or "0." plus 30, separator, 12 group marks).
int render(Int128 mantissa, int scale, char point, char group, char *out)
{
    char digits[Decimal::MaxDigits + 1];
    int count = 0;
    UInt128 rest = magnitude(mantissa);
    // Division of 128 bits is a library call per digit; most amounts fit
    // in 64, where it is a multiplication.
    for (; rest > std::numeric_limits<quint64>::max(); rest /= 10)
        digits[count++] = static_cast<char>('0' + int(rest % 10));
    for (auto small = static_cast<quint64>(rest); small != 0; small /= 10)
        digits[count++] = static_cast<char>('0' + int(small % 10));
    // Always at least one digit before the point.
    while (count < scale + 1)
        digits[count++] = '0';

    int length = 0;
    if (mantissa < 0)
        out[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
        const int position = i - scale;  // >= 0 in the integer part
        out[length++] = digits[i];
        if (position > 0 && position % 3 == 0 && group != 0)
            out[length++] = group;
        if (position == 0 && scale > 0)
            out[length++] = point;
    }
    return length;
}

bool isAsciiDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Strips one leading sign; what remains must start with a digit or separator
// for the callers' checks to accept it.
bool takeSign(QStringView &text)
{
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        const bool negative = text.front() == u'-';
        text = text.sliced(1);
        return negative;
    }
    return false;
}

// Builds the value from validated pieces; `integerPart` may still hold the
// grouping marks, which are skipped. Rejects what does not fit rather than
// rounding it, since a silently altered amount is worse than an error.
std::optional<Decimal> assemble(bool negative, QStringView integerPart, QStringView fraction)
{
    if (fraction.size() > MaxScale)
        return std::nullopt;
    UInt128 value = 0;
    int significant = 0;
    auto take = [&](QStringView digits) {
        for (QChar c : digits) {
            if (c == u'.')
                continue;
            const int digit = c.unicode() - u'0';
            if (value == 0 && digit == 0)
                continue;  // leading zeros do not count toward the 38 digits
            if (++significant > Decimal::MaxDigits)
                return false;
            value = value * 10 + unsigned(digit);
        }
        return true;
    };
    if (!take(integerPart) || !take(fraction))
        return std::nullopt;
    return Decimal::fromMantissa(withSign(negative, value), int(fraction.size()));
}

// "1", "12", "123" followed by any number of ".ddd".
bool isGroupedInThrees(QStringView integerPart)
{
    const qsizetype firstDot = integerPart.indexOf(u'.');
    if (firstDot < 1 || firstDot > 3)
        return false;
    if ((integerPart.size() - firstDot) % 4 != 0)
        return false;
    for (qsizetype i = 0; i < integerPart.size(); ++i) {
        const bool dotPlace = i >= firstDot && (i - firstDot) % 4 == 0;
        const QChar c = integerPart[i];
        if (dotPlace ? c != u'.' : (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

} // namespace

Decimal Decimal::fromMantissa(Int128 mantissa, int scale)
{
    checkScale(scale);
    if (magnitude(mantissa) >= MagnitudeLimit)
        throwOutOfRange();
    Decimal result;
    result.mMantissa = mantissa;
    result.mScale = scale;
    return result;
}

Decimal Decimal::fromDouble(double value, int scale)
{
    checkScale(scale);
    if (!std::isfinite(value))
        throwOutOfRange();

    // Most stored amounts are a decimal of at most `scale` places that
    // divides back to the very double. Below 2^51 units of the scale a
    // double's rounding interval is narrower than one unit, so that decimal
    // is the only one of `scale` places in it, and the shortest text below
    // would name it too: it is taken without formatting.
    if (scale < int(std::size(ExactPowers))) {
        const double scaled = value * ExactPowers[scale];
        if (std::fabs(scaled) < 0x1p51) {
            const qint64 units = std::llround(scaled);
            if (static_cast<double>(units) / ExactPowers[scale] == value)
                return fromMantissa(units, scale);
        }
    }

    // Shortest round-trip digits in the form "d.ddde±x" (or "de±x").
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    Q_ASSERT(written.ec == std::errc());
    const char *cursor = text;
    const bool negative = *cursor == '-';
    if (negative)
        ++cursor;
    char digits[32];
    int count = 0;
    for (; *cursor != 'e'; ++cursor) {
        if (*cursor != '.')
            digits[count++] = *cursor;
    }
    ++cursor;
    if (*cursor == '+')
        ++cursor;  // from_chars takes only '-'
    int exponent = 0;
    std::from_chars(cursor, written.ptr, exponent);

    // value = digits * 10^(exponent - count + 1); shift it to `scale` places.
    const int shift = exponent - (count - 1) + scale;
    const int kept = shift >= 0 ? count : count + shift;
    UInt128 result = 0;
    for (int i = 0; i < kept; ++i)
        result = result * 10 + unsigned(digits[i] - '0');

    if (shift >= 0) {
        if (result != 0) {
            if (count + shift > MaxDigits)
                throwOutOfRange();
            result *= PowersOfTen[shift];
        }
    } else {
        Tail tail = Tail::BelowHalf;  // everything cut: less than a tenth of a unit
        if (kept >= 0) {
            bool restNonZero = false;
            for (int i = kept + 1; i < count; ++i)
                restNonZero |= digits[i] != '0';
            tail = tailFromDigit(unsigned(digits[kept] - '0'), restNonZero);
        }
        result = applyRounding(result, tail, RoundingMode::HalfEven);
    }
    return fromMantissa(withSign(negative, result), scale);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    if (auto plain = parsePlain(text))
        return plain;
    return parseBrazilian(text);
}

std::optional<Decimal> Decimal::parsePlain(QStringView text)
{
    text = text.trimmed();
    const bool negative = takeSign(text);
    const qsizetype point = text.indexOf(u'.');
    const QStringView integerPart = point < 0 ? text : text.first(point);
    const QStringView fraction = point < 0 ? QStringView() : text.sliced(point + 1);
    if (!isAsciiDigits(integerPart) || !isAsciiDigits(fraction))
        return std::nullopt;
    if (point >= 0 && fraction.isEmpty())
        return std::nullopt;
    if (integerPart.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    return assemble(negative, integerPart, fraction);
}

std::optional<Decimal> Decimal::parseBrazilian(QStringView text)
{
    text = text.trimmed();
    const bool negative = takeSign(text);
    const qsizetype comma = text.indexOf(u',');
    const QStringView integerPart = comma < 0 ? text : text.first(comma);
    const QStringView fraction = comma < 0 ? QStringView() : text.sliced(comma + 1);
    if (!isAsciiDigits(fraction))
        return std::nullopt;
    if (integerPart.contains(u'.') ? !isGroupedInThrees(integerPart) : !isAsciiDigits(integerPart))
        return std::nullopt;
    if (comma >= 0 && fraction.isEmpty())
        return std::nullopt;
    if (integerPart.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    return assemble(negative, integerPart, fraction);
}

bool Decimal::isInteger() const noexcept
{
    return magnitude(mMantissa) % PowersOfTen[mScale] == 0;
}

double Decimal::toDouble() const
{
    // A mantissa and a power of ten that doubles hold exactly divide with a
    // single, correct rounding: the same double the exact text parses to.
    constexpr Int128 ExactMantissa = Int128(1) << 53;
    if (mMantissa <= ExactMantissa && mMantissa >= -ExactMantissa && mScale < int(std::size(ExactPowers)))
        return static_cast<double>(static_cast<qint64>(mMantissa)) / ExactPowers[mScale];
    // Otherwise parsing the exact decimal text gives the correctly rounded
    // double; a division in floating point would round twice.
    char text[64];
    const int length = render(mMantissa, mScale, '.', 0, text);
    double result = 0;
    std::from_chars(text, text + length, result);
    return result;
}

qint64 Decimal::toInt64() const
{
    const Int128 integer = mMantissa / signedPowerOfTen(mScale);
    if (integer < std::numeric_limits<qint64>::min() || integer > std::numeric_limits<qint64>::max())
        throwOutOfRange();
    return static_cast<qint64>(integer);
}

QString Decimal::toString() const
{
    char text[PlainTextSize];
    return QString::fromLatin1(text, writePlain(text));
}

int Decimal::writePlain(char *out) const
{
    return render(mMantissa, mScale, '.', 0, out);
}

QString Decimal::toBrazilian(int decimals, bool grouping) const
{
    const Decimal shown = decimals == -1 ? *this : rounded(decimals);
    char text[64];
    const int length = render(shown.mMantissa, shown.mScale, ',', grouping ? '.' : 0, text);
    return QString::fromLatin1(text, length);
}

Decimal Decimal::rounded(int newScale, RoundingMode mode) const
{
    checkScale(newScale);
    if (newScale >= mScale) {
        Int128 extended = 0;
        if (__builtin_mul_overflow(mMantissa, signedPowerOfTen(newScale - mScale), &extended))
            throwOutOfRange();
        return fromMantissa(extended, newScale);
    }
    const UInt128 unit = PowersOfTen[mScale - newScale];
    const UInt128 value = magnitude(mMantissa);
    const UInt128 result = applyRounding(value / unit, tailFromRemainder(value % unit, unit), mode);
    return fromMantissa(withSign(mMantissa < 0, result), newScale);
}

Decimal Decimal::divided(const Decimal &divisor, int resultScale, RoundingMode mode) const
{
    checkScale(resultScale);
    if (divisor.isZero())
        throwDivisionByZero();
    const bool negative = (signum() * divisor.signum()) < 0;

    // (a / 10^sa) / (b / 10^sb) at scale s is a * 10^(sb + s - sa) / b.
    const int exponent = divisor.mScale + resultScale - mScale;
    UInt128 numerator = magnitude(mMantissa);
    UInt128 denominator = magnitude(divisor.mMantissa);
    const bool fits = exponent >= 0
        ? exponent <= MaxDigits && !__builtin_mul_overflow(numerator, PowersOfTen[exponent], &numerator)
        : !__builtin_mul_overflow(denominator, PowersOfTen[-exponent], &denominator);

    UInt128 result = 0;
    if (fits) {
        result = applyRounding(numerator / denominator,
                               tailFromRemainder(numerator % denominator, denominator), mode);
    } else {
        Wide wideNumerator(magnitude(mMantissa));
        Wide wideDenominator(magnitude(divisor.mMantissa));
        if (exponent >= 0)
            wideNumerator.multiplyByPowerOfTen(exponent);
        else
            wideDenominator.multiplyByPowerOfTen(-exponent);
        Wide remainder;
        const Wide quotient = Wide::divide(wideNumerator, wideDenominator, remainder);
        if (!quotient.isBelow(MagnitudeLimit))
            throwOutOfRange();
        result = applyRounding(quotient.low128(), remainder.tailOver(wideDenominator), mode);
    }
    return fromMantissa(withSign(negative, result), resultScale);
}

Decimal Decimal::operator-() const noexcept
{
    Decimal result = *this;
    result.mMantissa = -mMantissa;
    return result;
}

Decimal &Decimal::operator+=(const Decimal &other)
{
    const int scale = qMax(mScale, other.mScale);
    Int128 left = 0;
    Int128 right = 0;
    Int128 sum = 0;
    // Any 128-bit overflow here means the result is beyond 38 digits anyway:
    // an operand scaled past 1.7e38 cannot be cancelled by one below 1e38.
    if (__builtin_mul_overflow(mMantissa, signedPowerOfTen(scale - mScale), &left)
        || __builtin_mul_overflow(other.mMantissa, signedPowerOfTen(scale - other.mScale), &right)
        || __builtin_add_overflow(left, right, &sum))
        throwOutOfRange();
    *this = fromMantissa(sum, scale);
    return *this;
}

Decimal &Decimal::operator-=(const Decimal &other)
{
    return *this += -other;
}

Decimal Decimal::multiply(const Decimal &left, const Decimal &right)
{
    const int exactScale = left.mScale + right.mScale;
    const int scale = qMin(exactScale, MaxScale);
    const bool negative = (left.signum() * right.signum()) < 0;
    Int128 product = 0;
    if (!__builtin_mul_overflow(left.mMantissa, right.mMantissa, &product)) {
        if (exactScale == scale)
            return fromMantissa(product, scale);
        const UInt128 unit = PowersOfTen[exactScale - scale];
        const UInt128 value = magnitude(product);
        const UInt128 result = applyRounding(value / unit, tailFromRemainder(value % unit, unit),
                                             RoundingMode::HalfEven);
        return fromMantissa(withSign(negative, result), scale);
    }
    Wide wide = Wide::product(magnitude(left.mMantissa), magnitude(right.mMantissa));
    const Tail tail = exactScale > scale ? wide.dropDigits(exactScale - scale) : Tail::Zero;
    if (!wide.isBelow(MagnitudeLimit))
        throwOutOfRange();
    return fromMantissa(withSign(negative, applyRounding(wide.low128(), tail, RoundingMode::HalfEven)), scale);
}

int Decimal::compare(const Decimal &left, const Decimal &right) noexcept
{
    Int128 a = left.mMantissa;
    Int128 b = right.mMantissa;
    // When bringing one side to the other's scale overflows, its magnitude
    // exceeds any valid mantissa, so its sign alone settles the order.
    if (left.mScale < right.mScale) {
        if (__builtin_mul_overflow(a, signedPowerOfTen(right.mScale - left.mScale), &a))
            return left.signum();
    } else if (left.mScale > right.mScale) {
        if (__builtin_mul_overflow(b, signedPowerOfTen(left.mScale - right.mScale), &b))
            return -right.signum();
    }
    return (a > b) - (a < b);
}

size_t qHash(const Decimal &value, size_t seed) noexcept
{
    Decimal::Int128 mantissa = value.mantissa();
    int scale = value.scale();
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    const auto bits = static_cast<UInt128>(mantissa);
    return qHashMulti(seed, quint64(bits), quint64(bits >> 64), scale);
}

std::optional<Decimal> Decimal::fromVariant(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Decimal(v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return Decimal(v.toULongLong());
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble(), 10);
    default:
        return parse(v.toString());
    }
}
