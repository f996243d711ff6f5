// Texts and numbers follow pt_BR (decimal comma, dd/MM/yyyy) whatever the
// machine's locale, as everywhere else in the program.
#include "engine/script/ScriptLibrary.h"

#include "common/Errors.h"
#include "engine/script/ScriptConstants.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <cmath>

namespace ScriptLibrary {

namespace {

// Used by StrToFloat. With RejectGroupSeparator, parsing fails when a thousands separator is
// present, so "1234,5" reads as 1234.5 but "1.234,5" is refused.
QLocale brazil()
{
    QLocale l(QLocale::Portuguese, QLocale::Brazil);
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

// Accepts whatever isText() accepts. Any other type throws a UserError, which the runtime's host
// wrapper turns into a run-time error at the call's position.
QString text(const ScriptValue &v)
{
    if (!v.isText())
        throw UserError(QStringLiteral("Tipos incompatíveis: %1 e String").arg(ScriptValue::typeName(v.type())));
    return v.toString();
}

// Only the Integer type passes, so IntToStr(2.0) fails rather than truncating.
qint64 integer(const ScriptValue &v)
{
    if (v.type() != ScriptValue::Type::Integer)
        throw UserError(QStringLiteral("Tipos incompatíveis: %1 e Integer").arg(ScriptValue::typeName(v.type())));
    return v.toInt();
}

double number(const ScriptValue &v)
{
    if (!v.isNumber())
        throw UserError(QStringLiteral("Tipos incompatíveis: %1 e Double").arg(ScriptValue::typeName(v.type())));
    return v.toDouble();
}

// Delphi-style number masks: "0" a digit always shown, "#" a digit shown
// when significant, "." the decimal comma, "," thousands separators; text
// around the digits is kept; sections "positive;negative;zero".
QString formatFloat(const QString &format, double value)
{
    // Non-finite values never reach the mask parsing, so any mask gives "NAN", "INF" or "-INF".
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // First pass: split on ';' outside quotes. Quotes are kept in each section so the second pass
    // can tell literal text from mask characters.
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            current.append(c);
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current.append(c);
        } else if (c == u';') {
            sections.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    sections.append(current);
    QString section = sections[0];
    bool negative = value < 0;
    // A non-empty negative section writes its own sign, so it formats the absolute value with the
    // automatic minus turned off. For example, "0;(0)" with -5 takes section "(0)" and gives
    // "(5)". A zero section is used only for exactly zero and only when it is non-empty.
    if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        negative = false;
        value = -value;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    QString prefix, suffix, mask;
    bool inMask = false, afterMask = false;
    quote = QChar();
    // Second pass: the first unbroken run of placeholders is the mask. Text before it is prefix.
    // After a quote or any other character ends the run, everything else, including later
    // placeholders, is suffix. For example, "Total: 0.00 kg" gives prefix "Total: ", mask "0.00"
    // and suffix " kg".
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (inMask || afterMask ? suffix : prefix).append(c);
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            if (inMask) {
                inMask = false;
                afterMask = true;
            }
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#' || c == u'.' || c == u',';
        if (placeholder && !afterMask) {
            inMask = true;
            mask.append(c);
        } else {
            if (inMask) {
                inMask = false;
                afterMask = true;
            }
            (afterMask ? suffix : prefix).append(c);
        }
    }
    // Without any placeholder the value takes the default text ScriptValue gives a double, wrapped
    // in the prefix and suffix.
    if (mask.isEmpty())
        return prefix + ScriptValue::fromDouble(value).toString() + suffix;
    // The first '.' splits the mask. Stray ',' and '.' in the fraction part are dropped. Zeros
    // count the digits always shown, and the fraction length (at most 15) is the most decimals
    // printed.
    const qsizetype point = mask.indexOf(u'.');
    const QString intMask = point < 0 ? mask : mask.left(point);
    QString fracMask = point < 0 ? QString() : mask.mid(point + 1);
    fracMask.remove(u',');
    fracMask.remove(u'.');
    const bool thousands = intMask.contains(u',');
    const int minInt = int(intMask.count(u'0'));
    const int minFrac = int(fracMask.count(u'0'));
    const int maxFrac = int(qMin<qsizetype>(fracMask.size(), 15));
    // QString::number ignores the locale, so the rounded digits always use '.' here. They are
    // re-joined with ',' below.
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString intDigits = digits.section(u'.', 0, 0);
    QString fracDigits = maxFrac > 0 ? digits.section(u'.', 1, 1) : QString();
    // Trailing zeros beyond the '0' positions are '#' positions and are dropped. For example,
    // "0.0#" with 2.5 gives "2.50", then "5", then "2,5".
    while (fracDigits.size() > minFrac && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    // An integer mask with no '0' hides a lone zero. For example, "#.00" with 0.5 gives ",50".
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(u'0');
    // Inserts '.' every three digits counting from the right. For example, "1234567" becomes
    // "1234.567" and then "1.234.567".
    if (thousands) {
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, u'.');
    }
    QString out = intDigits;
    if (!fracDigits.isEmpty())
        out += u',' + fracDigits;
    // The minus sign is added only when some printed digit is non-zero, so -0.001 with "0.00"
    // gives "0,00". The sign goes before the prefix.
    bool allZero = true;
    for (QChar c : out)
        allZero = allZero && (c == u'0' || c == u'.' || c == u',');
    return (negative && !allZero ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

ScriptValue intToStr(const Services &, QList<ScriptValue> &a)
{
    // QString::number prints plain digits with no group separators.
    return ScriptValue::fromString(QString::number(integer(a[0])));
}

ScriptValue strToInt(const Services &, QList<ScriptValue> &a)
{
    const QString s = text(a[0]);
    bool ok = false;
    // Surrounding blanks are ignored but the text must otherwise be a base-10 integer that fits
    // qint64. "12abc" and out-of-range values fail, and the message quotes the untrimmed text.
    const qint64 v = s.trimmed().toLongLong(&ok);
    if (!ok)
        throw UserError(QStringLiteral("'%1' não é um valor inteiro válido").arg(s));
    return ScriptValue::fromInt(v);
}

ScriptValue floatToStr(const Services &, QList<ScriptValue> &a)
{
    // Shares its formatting with FormatFloat's no-mask case.
    return ScriptValue::fromString(ScriptValue::fromDouble(number(a[0])).toString());
}

ScriptValue strToFloat(const Services &, QList<ScriptValue> &a)
{
    const QString s = text(a[0]);
    bool ok = false;
    // Parsed with the pt_BR locale, so "3,5" reads as 3.5.
    const double v = brazil().toDouble(s.trimmed(), &ok);
    if (!ok)
        throw UserError(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(s));
    return ScriptValue::fromDouble(v);
}

ScriptValue formatFloatFn(const Services &, QList<ScriptValue> &a)
{
    // Arguments are taken as (mask, value).
    return ScriptValue::fromString(formatFloat(text(a[0]), number(a[1])));
}

ScriptValue copy(const Services &, QList<ScriptValue> &a)
{
    const QString s = text(a[0]);
    // Index is 1-based and raised to 1 when lower, so Copy('abc', 0, 2) gives "ab". The count is
    // raised to 0 when negative and defaults to the whole length. Copy('abcdef', 3, 2) gives
    // mid(2, 2), which is "cd".
    const qint64 index = qMax<qint64>(integer(a[1]), 1);
    const qint64 count = a.size() > 2 ? qMax<qint64>(integer(a[2]), 0) : s.size();
    // Starting past the end yields an empty text. mid itself clips a count that runs past the end.
    if (index > s.size())
        return ScriptValue::fromString(QString());
    return ScriptValue::fromString(s.mid(qsizetype(index - 1), qsizetype(qMin<qint64>(count, s.size()))));
}

ScriptValue pos(const Services &, QList<ScriptValue> &a)
{
    const QString sub = text(a[0]);
    // Pattern first, then text. The 1-based position comes from indexOf plus one, so "not found"
    // (-1) becomes 0. Pos('c', 'abc') is 3, and an empty pattern gives 0 without searching.
    return ScriptValue::fromInt(sub.isEmpty() ? 0 : text(a[1]).indexOf(sub) + 1);
}

ScriptValue length(const Services &, QList<ScriptValue> &a)
{
    // Counts UTF-16 code units.
    return ScriptValue::fromInt(text(a[0]).size());
}

ScriptValue upperCase(const Services &, QList<ScriptValue> &a)
{
    return ScriptValue::fromString(text(a[0]).toUpper());
}

ScriptValue trim(const Services &, QList<ScriptValue> &a)
{
    // Control characters go with the blanks, as the system's Trim does.
    const QString s = text(a[0]);
    qsizetype b = 0, e = s.size();
    // Code 32 and below covers the space and every C0 control character. Because e stops at b, an
    // all-blank text ends up empty.
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return ScriptValue::fromString(s.mid(b, e - b));
}

ScriptValue date(const Services &, QList<ScriptValue> &)
{
    // Today's local date at midnight, so the time part is zero.
    return ScriptValue::fromDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

ScriptValue now(const Services &, QList<ScriptValue> &)
{
    return ScriptValue::fromDateTime(QDateTime::currentDateTime());
}

ScriptValue dateToStr(const Services &, QList<ScriptValue> &a)
{
    // Any number, DateTime included, is read as a date through ScriptValue's DateTime form. A
    // value that gives no valid QDateTime throws instead of printing. Only the date part is
    // printed.
    const QDateTime d = ScriptValue::fromDateTime(number(a[0])).toDateTime();
    if (!d.isValid())
        throw UserError(QStringLiteral("Data inválida"));
    return ScriptValue::fromString(d.date().toString(QStringLiteral("dd/MM/yyyy")));
}

ScriptValue showMessage(const Services &s, QList<ScriptValue> &a)
{
    // Dialog type -1 and a lone OK button mark a plain message. Without a hook nothing is shown,
    // and the pressed button is not returned.
    if (s.message)
        s.message({text(a[0]), -1, {ScriptConstants::mbOK}});
    return {};
}

ScriptValue messageDlg(const Services &s, QList<ScriptValue> &a)
{
    // The third argument must be a set. Its members become the button list in enum order from
    // mbYes to mbHelp, whatever order the script wrote them in; ordinals outside that range are
    // ignored.
    if (a[2].type() != ScriptValue::Type::Set)
        throw UserError(QStringLiteral("Tipos incompatíveis: %1 e TMsgDlgButtons").arg(ScriptValue::typeName(a[2].type())));
    ScriptMessage m{text(a[0]), int(integer(a[1])), {}};
    for (int b = ScriptConstants::mbYes; b <= ScriptConstants::mbHelp; ++b) {
        if (a[2].setContains(b))
            m.buttons.append(b);
    }
    // Without a hook the dialog is treated as closed with mrNone.
    return ScriptValue::fromInt(s.message ? s.message(m) : ScriptConstants::mrNone);
}

// Name, minimum and maximum argument counts, and body. Bodies read their first minArgs arguments
// without checking the list size, so those counts must hold before any call; Copy checks a.size()
// for its optional third argument.
const Function kFunctions[] = {
    {"IntToStr", 1, 1, intToStr},       {"StrToInt", 1, 1, strToInt},   {"FloatToStr", 1, 1, floatToStr},
    {"StrToFloat", 1, 1, strToFloat},   {"FormatFloat", 2, 2, formatFloatFn}, {"Copy", 2, 3, copy},
    {"Pos", 2, 2, pos},                 {"Length", 1, 1, length},       {"UpperCase", 1, 1, upperCase},
    {"Trim", 1, 1, trim},               {"Date", 0, 0, date},           {"Now", 0, 0, now},
    {"DateToStr", 1, 1, dateToStr},     {"ShowMessage", 1, 1, showMessage}, {"MessageDlg", 4, 4, messageDlg},
};

}  // namespace

int find(const QString &upperName)
{
    // Built on the first call, keyed by the upper-cased name. The caller must upper-case the name
    // it passes, since lookups are exact.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < int(std::size(kFunctions)); ++i)
            h.insert(QString::fromLatin1(kFunctions[i].name).toUpper(), i);
        return h;
    }();
    return index.value(upperName, -1);
}

const Function &at(int index)
{
    // The index must be one that find returned. No range check is made here.
    return kFunctions[index];
}

}  // namespace ScriptLibrary
