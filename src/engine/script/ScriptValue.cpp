/*
 * Builds and reads the script language's tagged values. Each factory sets the type tag and fills
 * one storage slot: mInt for booleans, integers and character codes, mDouble for doubles and
 * dates, mString for texts and procedure names, and a shared pointer for objects and sets. The
 * readers convert from whichever slot the tag names. Dates are fractional days counted from
 * midnight of 30/12/1899, and numbers and dates turn into text the Brazilian Portuguese way.
 */
#include "engine/script/ScriptValue.h"

#include <QLocale>

#include <cmath>

namespace {

// One epoch, built on first use, that both date conversions count from; day 0 is its midnight.
const QDateTime &epoch()
{
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}

}  // namespace

ScriptValue ScriptValue::fromBool(bool v)
{
    ScriptValue s;
    s.mType = Type::Boolean;
    s.mInt = v ? 1 : 0;
    return s;
}

ScriptValue ScriptValue::fromInt(qint64 v)
{
    ScriptValue s;
    s.mType = Type::Integer;
    s.mInt = v;
    return s;
}

ScriptValue ScriptValue::fromDouble(double v)
{
    ScriptValue s;
    s.mType = Type::Double;
    s.mDouble = v;
    return s;
}

ScriptValue ScriptValue::fromString(QString v)
{
    ScriptValue s;
    s.mType = Type::String;
    s.mString = std::move(v);
    return s;
}

ScriptValue ScriptValue::fromChar(QChar v)
{
    ScriptValue s;
    s.mType = Type::Char;
    s.mInt = v.unicode();
    return s;
}

ScriptValue ScriptValue::fromDateTime(double days)
{
    ScriptValue s;
    s.mType = Type::DateTime;
    s.mDouble = days;
    return s;
}

ScriptValue ScriptValue::fromDateTime(const QDateTime &v)
{
    // The date-time is rebuilt from its date and time alone, so its zone or offset plays no part.
    // For example, 31/12/1899 12:00 is 86400000 + 43200000 ms after the epoch, which divided by a
    // day's 86400000 ms gives 1.5 days.
    return fromDateTime(double(epoch().msecsTo(QDateTime(v.date(), v.time()))) / 86400000.0);
}

ScriptValue ScriptValue::fromObject(std::shared_ptr<ScriptObject> v)
{
    ScriptValue s;
    s.mType = Type::Object;
    s.mObject = std::move(v);
    return s;
}

ScriptValue ScriptValue::fromSet(QList<SetRange> ranges)
{
    ScriptValue s;
    s.mType = Type::Set;
    s.mSet = std::make_shared<const QList<SetRange>>(std::move(ranges));
    return s;
}

ScriptValue ScriptValue::fromProcedure(QString upperName)
{
    ScriptValue s;
    s.mType = Type::Procedure;
    s.mString = std::move(upperName);
    return s;
}

ScriptValue ScriptValue::fromVariant(const QVariant &v)
{
    // Null or invalid variants give the default Null value, and so does any type not listed below,
    // such as unsigned 64-bit integers or lists.
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return fromBool(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return fromInt(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::QString:
        return fromString(v.toString());
    case QMetaType::QChar:
        return fromChar(v.toChar());
    case QMetaType::QDate:
        // A bare date becomes its midnight, a whole number of days.
        return fromDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        return fromDateTime(v.toDateTime());
    default:
        return {};
    }
}

QString ScriptValue::toString() const
{
    switch (mType) {
    case Type::String:
        return mString;
    case Type::Char:
        return QString(QChar(char16_t(mInt)));
    case Type::Integer:
        return QString::number(mInt);
    case Type::Double: {
        // As FloatToStr writes it: pt_BR decimal comma, no thousands separator.
        QLocale locale(QLocale::Portuguese, QLocale::Brazil);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // The 'g' format with 15 significant digits turns 1234.5 into "1234,5" and 0.1 into "0,1";
        // very large or very small magnitudes switch to exponent form.
        return locale.toString(mDouble, 'g', 15);
    }
    case Type::Boolean:
        return mInt ? QStringLiteral("True") : QStringLiteral("False");
    case Type::DateTime:
        // Dates go through toDateTime and print as day/month/year with a 24-hour time, so a day
        // count it refuses reaches the locale as an invalid date-time.
        return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(toDateTime(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return {};
    }
}

QChar ScriptValue::toChar() const
{
    // Only a Char, or a String of exactly one character, gives a character; anything else gives
    // the null QChar.
    if (mType == Type::Char)
        return QChar(char16_t(mInt));
    if (mType == Type::String && mString.size() == 1)
        return mString.at(0);
    return {};
}

QDateTime ScriptValue::toDateTime() const
{
    const double days = toDouble();
    // Non-finite values and counts beyond three million days either way give an invalid QDateTime.
    // For example, 1.25 days becomes 108000000 ms, which is 31/12/1899 06:00.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
    return epoch().addMSecs(qint64(std::llround(days * 86400000.0)));
}

bool ScriptValue::setContains(qint64 ordinal) const
{
    if (mType != Type::Set || !mSet)
        return false;
    // Ranges are inclusive at both ends and are checked in list order; a value that is not a set,
    // or an empty set, contains nothing.
    for (const SetRange &r : *mSet) {
        if (ordinal >= r.low && ordinal <= r.high)
            return true;
    }
    return false;
}

QList<ScriptValue::SetRange> ScriptValue::setRanges() const
{
    // Gives a copy of the shared list, or an empty list when the value holds none.
    return mSet ? *mSet : QList<SetRange>();
}

QVariant ScriptValue::toVariant() const
{
    // Objects, sets, procedures and Null have no variant form and give an invalid QVariant;
    // characters go out as one-character strings.
    switch (mType) {
    case Type::Boolean:
        return bool(mInt);
    case Type::Integer:
        return qlonglong(mInt);
    case Type::Double:
        return mDouble;
    case Type::String:
    case Type::Char:
        return toString();
    case Type::DateTime:
        return toDateTime();
    default:
        return {};
    }
}

QString ScriptValue::typeName(Type t)
{
    switch (t) {
    case Type::Null: return QStringLiteral("Null");
    case Type::Boolean: return QStringLiteral("Boolean");
    case Type::Integer: return QStringLiteral("Integer");
    case Type::Double: return QStringLiteral("Double");
    case Type::String: return QStringLiteral("String");
    case Type::Char: return QStringLiteral("Char");
    case Type::DateTime: return QStringLiteral("TDateTime");
    case Type::Object: return QStringLiteral("objeto");
    case Type::Set: return QStringLiteral("conjunto");
    case Type::Procedure: return QStringLiteral("procedimento");
    }
    // Reached only for a tag outside the enumeration.
    return {};
}
