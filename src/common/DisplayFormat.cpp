#include "common/DisplayFormat.h"

#include "common/db/StoredDateTime.h"

#include "common/Errors.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>

QStringList DisplayFormat::sections(const QString &format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current.append(c);
    }
    sections << current;
    return sections;
}

DisplayFormat::Section DisplayFormat::parseSection(const QString &text)
{
    Section s;
    bool inDecimals = false;
    bool digitsSeen = false;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (digitsSeen ? s.suffix : s.prefix).append(c);
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            digitsSeen = true;
            s.hasDigits = true;
            // Text between digits goes after the number.
            if (!s.suffix.isEmpty() && !inDecimals)
                continue;
            if (inDecimals)
                (c == QLatin1Char('0') ? s.decimalZeros : s.decimalHashes)++;
            else if (c == QLatin1Char('0'))
                s.integerZeros++;
        } else if (c == QLatin1Char('.') && !inDecimals) {
            inDecimals = true;
            digitsSeen = true;
        } else if (c == QLatin1Char(',') && !inDecimals) {
            s.thousands = true;
        } else {
            (digitsSeen ? s.suffix : s.prefix).append(c);
        }
    }
    return s;
}

bool DisplayFormat::isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return value.userType() == qMetaTypeId<Decimal>();
    }
}

namespace {

// "dd/MM/yyyy", with " HH:mm:ss" when the time is not midnight, written by
// hand: grids and exports show every date cell this way, and Qt's format
// parser costs more than the rest of the cell.
QString displayDateTime(const QDateTime &dt)
{
    const QDate date = dt.date();
    const QTime time = dt.time();
    if (!dt.isValid() || date.year() < 1 || date.year() > 9999)
        return time == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                   : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    StoredDateTime::Parts parts;
    parts.year = date.year();
    parts.month = date.month();
    parts.day = date.day();
    parts.hour = time.hour();
    parts.minute = time.minute();
    parts.second = time.second();
    parts.msec = time.msec();
    return DisplayFormat::wallClock(parts);
}

} // namespace

namespace {

// A format read once: grids and exports apply one format to many cells.
struct ParsedFormat
{
    bool percentN = false;
    // "%m": "%n" after the currency symbol.
    bool money = false;
    int decimals = 2;
    int width = 0;
    bool leftAligned = false;
    // Positive, negative (when given and not empty), zero (likewise).
    DisplayFormat::Section positive;
    std::optional<DisplayFormat::Section> negative;
    std::optional<DisplayFormat::Section> zero;
};

const ParsedFormat &parsed(const QString &format)
{
    // One cache per thread; formats are few, so it is only ever cleared
    // when something writes thousands of different ones.
    thread_local QHash<QString, ParsedFormat> cache;
    // The texts last asked for, found by their data alone: a column asks
    // with the same string for every cell. A kept copy shares the text, so
    // the same data means the same format.
    struct Recent
    {
        QString key;
        ParsedFormat format;
    };
    thread_local std::array<Recent, 4> recent;
    thread_local size_t nextRecent = 0;
    for (const Recent &r : recent) {
        if (r.key.constData() == format.constData() && r.key.size() == format.size() && !r.key.isNull())
            return r.format;
    }
    auto it = cache.constFind(format);
    if (it != cache.constEnd()) {
        recent[nextRecent++ % recent.size()] = {format, *it};
        return *it;
    }
    if (cache.size() > 1000)
        cache.clear();
    ParsedFormat p;
    static const QRegularExpression numberFormat(QStringLiteral("^%(-?)(\\d*)(?:\\.(\\d+))?([nm])$"));
    const QRegularExpressionMatch m = numberFormat.match(format);
    if (m.hasMatch()) {
        p.percentN = true;
        p.decimals = m.captured(3).isEmpty() ? 2 : m.captured(3).toInt();
        p.width = m.captured(2).toInt();
        p.leftAligned = !m.captured(1).isEmpty();
        p.money = m.captured(4) == QLatin1String("m");
    } else {
        const QStringList parts = DisplayFormat::sections(format);
        p.positive = DisplayFormat::parseSection(parts[0]);
        if (parts.size() > 1 && !parts[1].isEmpty())
            p.negative = DisplayFormat::parseSection(parts[1]);
        if (parts.size() > 2 && !parts[2].isEmpty())
            p.zero = DisplayFormat::parseSection(parts[2]);
    }
    return *cache.insert(format, p);
}

} // namespace

const QString &DisplayFormat::currencySymbol()
{
    static const QString symbol = QStringLiteral("R$");
    return symbol;
}

bool DisplayFormat::isMoney(const QString &format)
{
    return !format.isEmpty() && parsed(format).money;
}

QString DisplayFormat::moneyText(const QString &number, const QString &symbol)
{
    if (symbol.isEmpty())
        return number;
    if (number.startsWith(QLatin1Char('-')))
        return QLatin1Char('-') + symbol + QLatin1Char(' ') + number.mid(1);
    return symbol + QLatin1Char(' ') + number;
}

namespace {

// toBrazilian(-1, false): the plain text with the decimal comma for its
// point, which is all that tells the two apart.
void appendOwnDecimals(QString &out, const Decimal &value)
{
    char text[Decimal::PlainTextSize];
    const int length = value.writePlain(text);
    char *point = std::find(text, text + length, '.');
    if (point != text + length)
        *point = ',';
    out.append(QLatin1String(text, length));
}

// The number written into the text a grid or an export keeps: the digits
// are made in place from the plain text, so that a cell costs no text of
// its own.
void appendFormatted(QString &out, const Decimal &value, const ParsedFormat &f)
{
    if (f.percentN) {
        QString text = value.rounded(f.decimals, RoundingMode::HalfUp).toBrazilian(f.decimals, true);
        if (f.money)
            text = DisplayFormat::moneyText(text, DisplayFormat::currencySymbol());
        out += f.leftAligned ? text.leftJustified(f.width) : text.rightJustified(f.width);
        return;
    }
    const DisplayFormat::Section *s = &f.positive;
    bool minus = value.isNegative();
    if (value.isNegative() && f.negative) {
        s = &*f.negative;
        minus = false;
    } else if (value.isZero() && f.zero) {
        s = &*f.zero;
    }
    if (!s->hasDigits) {
        // A section of text alone shows its text (a zero section may blank
        // zeros out on purpose); an empty positive one is no format at all.
        if (s == &f.positive && s->prefix.isEmpty() && s->suffix.isEmpty())
            appendOwnDecimals(out, value);
        else
            out += s->prefix + s->suffix;
        return;
    }
    // Rounded before anything is written: a rounding that fails leaves
    // `out` as it was.
    const int places = s->decimalZeros + s->decimalHashes;
    const Decimal shown = (value.isNegative() ? -value : value).rounded(places, RoundingMode::HalfUp);
    char plain[Decimal::PlainTextSize];
    const int length = shown.writePlain(plain);
    // At least one integer digit, then the point and exactly `places`
    // digits when there are places.
    const int point = places > 0 ? length - places - 1 : length;
    int fraction = places;
    // '#' places show only up to the last digit that is not a zero.
    if (s->decimalHashes > 0) {
        while (fraction > s->decimalZeros && plain[point + fraction] == '0')
            --fraction;
    }
    // Leading zeros (up to kZerosInPlace of them written here, more by the
    // text), the integer digits grouped, the comma and the places.
    constexpr int kZerosInPlace = 64;
    char digits[kZerosInPlace + 2 * Decimal::PlainTextSize];
    int n = 0;
    int moreZeros = 0;
    // A bare zero before the comma goes unless the format asks for it.
    if (s->integerZeros > 0 || point != 1 || plain[0] != '0') {
        const int zeros = std::max(0, s->integerZeros - point);
        moreZeros = std::max(0, zeros - kZerosInPlace);
        n = zeros - moreZeros;
        std::fill(digits, digits + n, '0');
        for (int i = 0; i < point; ++i) {
            digits[n++] = plain[i];
            const int position = point - 1 - i;
            if (s->thousands && position > 0 && position % 3 == 0)
                digits[n++] = '.';
        }
    }
    if (fraction > 0) {
        digits[n++] = ',';
        for (int i = 1; i <= fraction; ++i)
            digits[n++] = plain[point + i];
    }
    if (minus)
        out += QLatin1Char('-');
    out += s->prefix;
    if (moreZeros > 0)
        out.resize(out.size() + moreZeros, QLatin1Char('0'));
    out.append(QLatin1String(digits, n));
    out += s->suffix;
}

// A number typed the pt_BR way, grouped or not, or with a decimal point.
std::optional<Decimal> readNumber(const QString &text)
{
    // No thousands group starts with a lone zero: "0.5" is a half.
    const QString magnitude = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    if (!magnitude.startsWith(QLatin1String("0."))) {
        if (std::optional<Decimal> d = Decimal::parseBrazilian(text))
            return d;
    }
    if (std::optional<Decimal> d = Decimal::parsePlain(text))
        return d;
    return Decimal::parseBrazilian(text);
}

// Takes `prefix` and `suffix` (blanks around them aside) off `text` when it
// has both and they are not both empty.
bool stripAround(QString &text, const QString &prefix, const QString &suffix)
{
    const QString p = prefix.trimmed();
    const QString s = suffix.trimmed();
    if ((p.isEmpty() && s.isEmpty()) || text.size() < p.size() + s.size() || !text.startsWith(p) || !text.endsWith(s))
        return false;
    text = text.mid(p.size(), text.size() - p.size() - s.size()).trimmed();
    return true;
}

} // namespace

bool DisplayFormat::isNumberFormat(const QString &format)
{
    if (format.isEmpty())
        return false;
    const ParsedFormat &f = parsed(format);
    if (f.percentN)
        return f.decimals <= Decimal::MaxScale;
    return f.positive.hasDigits && f.positive.decimalZeros + f.positive.decimalHashes <= Decimal::MaxScale;
}

QString DisplayFormat::number(const Decimal &value, const QString &format)
{
    QString text;
    appendNumber(text, value, format);
    return text;
}

void DisplayFormat::appendNumber(QString &out, const Decimal &value, const QString &format)
{
    if (format.isEmpty()) {
        appendOwnDecimals(out, value);
        return;
    }
    const qsizetype at = out.size();
    try {
        appendFormatted(out, value, parsed(format));
    } catch (const UserError &) {
        // More places than a Decimal holds, or a rounding that would pass
        // its digits: the value as it is rather than nothing.
        out.truncate(at);
        appendOwnDecimals(out, value);
    }
}

std::optional<Decimal> DisplayFormat::read(const QString &typed, const QString &format)
{
    QString text = typed.trimmed();
    if (std::optional<Decimal> d = readNumber(text))
        return d;
    if (!isNumberFormat(format))
        return std::nullopt;
    const ParsedFormat &f = parsed(format);
    bool negative = false;
    if (f.money) {
        if (text.startsWith(QLatin1Char('-'))) {
            negative = true;
            text = text.mid(1).trimmed();
        }
        if (!text.startsWith(currencySymbol()))
            return std::nullopt;
        text = text.mid(currencySymbol().size()).trimmed();
    } else if (f.percentN) {
        return std::nullopt;
    } else if (f.negative && stripAround(text, f.negative->prefix, f.negative->suffix)) {
        negative = true;
    } else if (!stripAround(text, f.positive.prefix, f.positive.suffix)) {
        return std::nullopt;
    }
    std::optional<Decimal> d = readNumber(text);
    if (d && negative)
        d = -*d;
    return d;
}

QString DisplayFormat::wallClock(const StoredDateTime::Parts &parts)
{
    QString text;
    appendWallClock(text, parts);
    return text;
}

void DisplayFormat::appendWallClock(QString &out, const StoredDateTime::Parts &parts)
{
    const bool withTime = parts.hasTime();
    const qsizetype start = out.size();
    out.resize(start + (withTime ? 19 : 10));
    QChar *at = out.data() + start;
    const auto put = [&at](int value, int digits) {
        for (int k = digits - 1; k >= 0; --k) {
            at[k] = QLatin1Char(char('0' + value % 10));
            value /= 10;
        }
        at += digits;
    };
    put(parts.day, 2);
    *at++ = QLatin1Char('/');
    put(parts.month, 2);
    *at++ = QLatin1Char('/');
    put(parts.year, 4);
    if (withTime) {
        *at++ = QLatin1Char(' ');
        put(parts.hour, 2);
        *at++ = QLatin1Char(':');
        put(parts.minute, 2);
        *at++ = QLatin1Char(':');
        put(parts.second, 2);
    }
}

QString DisplayFormat::value(const QVariant &value, const QString &format)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QDateTime dt = value.toDateTime();
        // Only a format that names days, months or years is a date's; a
        // number format left on a date column is ignored. Delphi's "mm"
        // after a day is the month.
        static const QRegularExpression dateLetters(QStringLiteral("[dMy]"));
        if (!format.isEmpty() && format.contains(dateLetters))
            return dt.toString(QString(format).replace(QStringLiteral("mm/"), QStringLiteral("MM/")));
        return displayDateTime(dt);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString();
    default:
        break;
    }
    if (const std::optional<Decimal> d = Decimal::fromVariant(value))
        return number(*d, format);
    return value.toString();
}
