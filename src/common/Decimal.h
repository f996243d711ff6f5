// Exact decimal numbers for money and quantities.
//
// Sums and comparisons of prices, totals and stock must never go through
// binary floating point, so every amount the program computes is a Decimal.
// Invariants kept by every operation: the value is mMantissa / 10^mScale,
// 0 <= mScale <= 30 and |mMantissa| < 10^38 (at most 38 significant digits).
// Anything that would break them throws UserError instead of wrapping or
// silently losing digits.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QtGlobal>

#include <compare>
#include <cstddef>
#include <optional>
#include <type_traits>

enum class RoundingMode {
    HalfEven,  // ties go to the even neighbour: no drift over many roundings
    HalfUp,    // ties go away from zero, as people round by hand
    Down,      // toward zero: plain truncation
};

// A signed decimal number with an explicit scale (number of decimal places).
//
// The scale is part of the value as written ("1.50" keeps two places when
// printed) but not of its identity: 1.50 == 1.5, they order and hash alike.
// Addition and subtraction yield the larger scale of the operands;
// multiplication the sum of the scales, rounded half-even to 30 when larger;
// division takes the wanted scale explicitly. A result that needs more than
// 38 significant digits at its scale throws UserError, as does division by
// zero and any scale outside 0..30 passed in.
//
// Text forms accepted by the parsers (blanks around the number are ignored,
// one leading '-' or '+' is allowed, digits are ASCII only, no exponent, no
// trailing separator such as "5." or "5,"):
//  - parsePlain: '.' is the decimal point, no grouping: "1234.56", ".5", "-0.50".
//  - parseBrazilian: ',' is the decimal comma; the integer part is either bare
//    digits or grouped in threes by '.': "1.234.567,89", "1234,5", ",5", "1.234".
//  - parse: parsePlain when it accepts the text, otherwise parseBrazilian.
//    So "1.234" is one point two three four (the program's SQL and files write
//    numbers plainly, and what users type goes through parseBrazilian), while
//    "1.234.567", "1.234,56" and "1234,56" are read the Brazilian way.
// Digits beyond 38 significant ones or more than 30 decimal places are
// rejected, never rounded.
class Decimal
{
public:
    __extension__ typedef __int128 Int128;

    static constexpr int MaxScale = 30;
    static constexpr int MaxDigits = 38;

    constexpr Decimal() noexcept = default;

    // Any integer converts exactly (even quint64), so integer literals mix
    // freely with amounts: `total + 1`, `qty == 0`.
    template <typename Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
    constexpr Decimal(Integer value) noexcept : mMantissa(value)
    {
    }

    // A double has no exact decimal value; going through fromDouble makes the
    // wanted scale and its rounding explicit at the call site.
    Decimal(double) = delete;

    // mantissa / 10^scale; throws UserError when out of range.
    static Decimal fromMantissa(Int128 mantissa, int scale);

    // The decimal with `scale` places nearest to what the double was meant to
    // hold. The double is first turned into its shortest text that reads back
    // as the same double, and that text is rounded half-even to `scale`. This
    // undoes the noise of binary storage: 0.1 + 0.2 (0.30000000000000004)
    // gives 0.30, and 2.675 (stored as 2.67499999...) gives 2.68, because
    // its shortest text is "2.675". Throws UserError for NaN, infinities and
    // values too large for the scale.
    static Decimal fromDouble(double value, int scale);

    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parsePlain(QStringView text);
    static std::optional<Decimal> parseBrazilian(QStringView text);
    // A value as it arrives from the database or a field: integers exactly,
    // binary doubles through their shortest text (to 10 places), text
    // through parse(); nothing for text that is not a number.
    static std::optional<Decimal> fromVariant(const QVariant &value);

    Int128 mantissa() const noexcept { return mMantissa; }
    int scale() const noexcept { return mScale; }

    bool isZero() const noexcept { return mMantissa == 0; }
    bool isNegative() const noexcept { return mMantissa < 0; }
    int signum() const noexcept { return (mMantissa > 0) - (mMantissa < 0); }
    bool isInteger() const noexcept;

    // Nearest double (correctly rounded); for display and statistics only.
    double toDouble() const;
    // Integer part, truncated toward zero; throws UserError when it does not
    // fit in 64 bits.
    qint64 toInt64() const;

    // Plain text keeping the scale: "1234.56", "-0.50", "0". Reads back
    // through parsePlain to an identical value and scale.
    QString toString() const;
    // toString()'s text written at `out` as ASCII, for binding without an
    // allocation; returns its length, at most PlainTextSize.
    static constexpr int PlainTextSize = 64;
    int writePlain(char *out) const;
    // "1.234,56", "-1.234.567,00". decimals -1 keeps the own scale, otherwise
    // the value is rounded half-even to that many places first.
    QString toBrazilian(int decimals = -1, bool grouping = true) const;

    // Rounds to fewer places with `mode`; to more places it only appends zeros.
    Decimal rounded(int newScale, RoundingMode mode = RoundingMode::HalfEven) const;

    // The true quotient rounded once, with `mode`, to `resultScale` places.
    Decimal divided(const Decimal &divisor, int resultScale,
                    RoundingMode mode = RoundingMode::HalfEven) const;

    Decimal operator-() const noexcept;
    Decimal &operator+=(const Decimal &other);
    Decimal &operator-=(const Decimal &other);

    friend Decimal operator+(Decimal left, const Decimal &right) { return left += right; }
    friend Decimal operator-(Decimal left, const Decimal &right) { return left -= right; }
    friend Decimal operator*(const Decimal &left, const Decimal &right) { return multiply(left, right); }

    friend bool operator==(const Decimal &left, const Decimal &right) noexcept
    {
        return compare(left, right) == 0;
    }
    friend std::weak_ordering operator<=>(const Decimal &left, const Decimal &right) noexcept
    {
        return compare(left, right) <=> 0;
    }

private:
    static int compare(const Decimal &left, const Decimal &right) noexcept;
    static Decimal multiply(const Decimal &left, const Decimal &right);

    Int128 mMantissa = 0;
    int mScale = 0;
};

// Equal values hash alike whatever their scale.
size_t qHash(const Decimal &value, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(Decimal)
