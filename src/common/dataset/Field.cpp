/*
 * Holds one column's definition and turns values into the forms the dataset stores and shows. The
 * constructor upper-cases the field's name and lookup key field, reads the display format's
 * decimal places and grouping, and notes whether the edit mask has a colon. Reads and writes of
 * the current value go through the owning dataset. normalized() gives each kind one form: numbers
 * become 64-bit integers when whole and within kWholeLimit (otherwise Decimal), and date-times
 * become QDateTime, parsed from text if needed. textOf() turns values back into dd/MM/yyyy dates
 * and decimal text, and bad input throws UserError.
 */
#include "common/dataset/Field.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/StoredDateTime.h"

namespace {

// These two formats are written by textOf and are also the first ones tried when text is parsed.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

std::optional<Decimal> decimalOf(const QVariant &v)
{
    return Decimal::fromVariant(v);
}

// Whole numbers below this travel as 64-bit integers.
constexpr qint64 kWholeLimit = Q_INT64_C(999999999999999999);

// For example, a whole Decimal 42 becomes qlonglong 42, 2.5 stays a Decimal, and a whole number of
// 999999999999999999 or more also stays a Decimal.
QVariant numberVariant(const Decimal &d)
{
    // Whole numbers travel as 64-bit integers so that a key bound back to
    // the server compares with an integer column through its index.
    if (d.isInteger()) {
        const Decimal limit(kWholeLimit);
        // The bound is checked on both signs, so the negative limit is excluded as well.
        if (d < limit && -d < limit)
            return QVariant::fromValue(static_cast<qlonglong>(d.toInt64()));
    }
    return QVariant::fromValue(d);
}

// Digits are filled from the right and zero-padded, so count 2 with value 7 gives "07". Only the
// lowest `count` digits are written.
void putDigits(char16_t *at, int count, int value)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
}

// "dd/MM/yyyy" or "dd/MM/yyyy HH:mm:ss" of a wall clock of a four-digit
// year, written by hand: grids show a date in every row, and
// QDateTime::toString reads its format anew each time.
QString brazilianText(const StoredDateTime::Parts &p, bool withTime)
{
    // The buffer holds 19 characters, enough for "dd/MM/yyyy HH:mm:ss". A date alone uses the
    // first 10.
    char16_t text[19];
    putDigits(text, 2, p.day);
    text[2] = u'/';
    putDigits(text + 3, 2, p.month);
    text[5] = u'/';
    putDigits(text + 6, 4, p.year);
    if (!withTime)
        return QString(reinterpret_cast<const QChar *>(text), 10);
    text[10] = u' ';
    putDigits(text + 11, 2, p.hour);
    text[13] = u':';
    putDigits(text + 14, 2, p.minute);
    text[16] = u':';
    putDigits(text + 17, 2, p.second);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Formats are tried in this order and the first valid result wins. A bare ISO date then gets
    // local midnight. Otherwise the ISO-with-milliseconds result is returned even if it is
    // invalid, and the caller checks that.
    for (const QString &format : {kDateTimeFormat, QStringLiteral("dd/MM/yyyy HH:mm"), kDateFormat,
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss")}) {
        const QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid())
            return dt;
    }
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return StoredDateTime::localDateTime(d, QTime(0, 0));
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

// Decimal places and grouping wanted by a display format such as
// "#,##0.00" or ",0.000".
void readFormat(const QString &format, int *decimals, bool *grouping)
{
    *grouping = format.contains(QLatin1Char(','));
    // For example, "#,##0.00" gives grouping and 2 decimals, and ",0.000" gives 3. Counting stops
    // at the first character after the dot that is neither '0' nor '#'.
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    *decimals = 0;
    if (dot < 0)
        return;
    for (qsizetype i = dot + 1; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#'))
            ++*decimals;
        else
            break;
    }
}

} // namespace

Field::Field(Dataset *dataset, FieldDefinition def, int index) : mDataset(dataset), mDef(std::move(def)), mIndex(index)
{
    mDef.name = mDef.name.toUpper();
    mDef.lookupKeyField = mDef.lookupKeyField.toUpper();
    if (!mDef.displayFormat.isEmpty())
        readFormat(mDef.displayFormat, &mShownDecimals, &mGrouping);
    // A colon in the edit mask makes date-times show their time even at 00:00.
    mTimeInMask = mDef.editMask.contains(QLatin1Char(':'));
}

QVariant Field::value() const
{
    return mDataset->activeValue(*this);
}

QVariant Field::oldValue() const
{
    return mDataset->activeOldValue(*this);
}

QVariant Field::normalized(const QVariant &v) const
{
    // Invalid and null values both come back as a null QVariant, whatever the kind.
    if (!v.isValid() || v.isNull())
        return {};
    switch (mDef.kind) {
    case FieldKind::Number:
    case FieldKind::Identity: {
        // Already in normal form: every cell of a number column comes here.
        if (v.typeId() == QMetaType::LongLong) {
            const qlonglong n = v.toLongLong();
            if (n < kWholeLimit && n > -kWholeLimit)
                return v;
        } else if (v.metaType() == QMetaType::fromType<Decimal>() && !v.value<Decimal>().isInteger()) {
            return v;
        }
        const std::optional<Decimal> d = decimalOf(v);
        if (!d)
            throw UserError(QStringLiteral("'%1' Não é um Valor Numérico Válido...").arg(v.toString()));
        return numberVariant(*d);
    }
    case FieldKind::DateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        // A bare QDate gets local midnight as its time.
        if (v.typeId() == QMetaType::QDate)
            return StoredDateTime::localDateTime(v.toDate(), QTime(0, 0));
        const QDateTime dt = parseDateTime(v.toString());
        if (!dt.isValid())
            throw UserError(QStringLiteral("'%1' Não é uma Data Válida...").arg(v.toString()));
        return dt;
    }
    case FieldKind::Memo:
    case FieldKind::String:
    case FieldKind::Calculated:
        if (v.typeId() == QMetaType::QString)
            return v;
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return v.value<Decimal>().toString();
        // A date-time put in a text column is stored as its non-display text, dd/MM/yyyy with the
        // time only when textOf shows it.
        if (v.typeId() == QMetaType::QDateTime)
            return textOf(v, false);
        return v.toString();
    }
    return v;
}

QString Field::textOf(const QVariant &v, bool display) const
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        // Without a colon in the mask, a value at 00:00 shows its date only.
        const bool withTime = mTimeInMask || t != QTime(0, 0);
        // brazilianText writes exactly four year digits, so years outside 1000 to 9999 use
        // QDateTime::toString instead.
        if (d.year() < 1000 || d.year() > 9999)
            return dt.toString(withTime ? kDateTimeFormat : kDateFormat);
        return brazilianText({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()}, withTime);
    }
    if (isNumeric() || v.metaType() == QMetaType::fromType<Decimal>()) {
        const std::optional<Decimal> d = decimalOf(v);
        if (!d)
            return v.toString();
        // Only display text uses the format's places and grouping. Any other text passes -1 and no
        // grouping to toBrazilian.
        if (display && !mDef.displayFormat.isEmpty())
            return d->toBrazilian(mShownDecimals, mGrouping);
        return d->toBrazilian(-1, false);
    }
    return v.toString();
}

QString Field::textOf(const StoredDateTime::Parts &stored) const
{
    // Years below 1000 go through the QDateTime overload, which formats them with
    // QDateTime::toString.
    if (stored.year < 1000)
        return textOf(StoredDateTime::localDateTime(QDate(stored.year, stored.month, stored.day),
                                                    QTime(stored.hour, stored.minute, stored.second, stored.msec)),
                      false);
    return brazilianText(stored, mTimeInMask || stored.hasTime());
}

QString Field::asString() const
{
    return textOf(value(), false);
}

Decimal Field::asDecimal() const
{
    const QVariant v = value();
    // A null value gives a default Decimal instead of throwing.
    if (v.isNull())
        return Decimal();
    const std::optional<Decimal> d = decimalOf(v);
    if (!d)
        throw UserError(QStringLiteral("'%1' Não é um Valor Numérico Válido...").arg(v.toString()));
    return *d;
}

double Field::asFloat() const
{
    return asDecimal().toDouble();
}

qint64 Field::asInteger() const
{
    return asDecimal().toInt64();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    // Going through normalized lets a text value be parsed as a date here too.
    return normalized(v).toDateTime();
}

QString Field::displayText() const
{
    return textOf(value(), true);
}

void Field::setValue(const QVariant &v)
{
    mDataset->assign(*this, v);
}

void Field::setAsString(const QString &text)
{
    // Empty text is stored as null, not as an empty string.
    setValue(text.isEmpty() ? QVariant() : QVariant(text));
}
