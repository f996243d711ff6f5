/*
 * Turns report values into the text a report prints. Null or invalid values give an empty text,
 * dates and date-times use a day, month or year format or a fixed default, and numbers go through
 * Decimal with decimals and grouping read from the format. Byte arrays show nothing, and any other
 * value uses QVariant's own text; isNumber() picks the numeric path here and for the spreadsheet
 * alike.
 */
#include "runners/report/ReportValueFormat.h"

#include "common/Decimal.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ReportValueFormat {

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        // Decimal is the program's own type, so it is matched by its metatype rather than by a
        // built-in type id.
        return value.metaType() == QMetaType::fromType<Decimal>();
    }
}

QString text(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        const QDateTime dt = value.toDateTime();
        // A date format names days, months or years; anything else (a
        // number format on a date column) is ignored.
        if (!format.isEmpty() && format.contains(QRegularExpression(QStringLiteral("[dMy]"))))
            return dt.toString(QString(format).replace(QStringLiteral("mm/"), QStringLiteral("MM/")));
        // A time of exactly midnight counts as no time, so a plain date prints without "00:00:00".
        return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd/MM/yyyy")
                                                    : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    if (isNumber(value)) {
        const std::optional<Decimal> d = Decimal::fromVariant(value);
        // A number Decimal cannot hold falls back to QVariant's own text.
        if (!d)
            return value.toString();
        if (format.isEmpty())
            return d->toBrazilian(-1, false);
        static const QRegularExpression decimals(QStringLiteral("\\.([0#]+)"));
        const QRegularExpressionMatch m = decimals.match(format);
        // The decimal count is the number of '0' or '#' after the point, and a comma anywhere asks
        // for grouping: "#,##0.00" gives 2 decimals with grouping, "0" gives 0 without.
        return d->toBrazilian(m.hasMatch() ? static_cast<int>(m.captured(1).size()) : 0,
                              format.contains(QLatin1Char(',')));
    }
    // Blob columns, such as pictures, print no text.
    if (value.typeId() == QMetaType::QByteArray)
        return {};
    return value.toString();
}

} // namespace ReportValueFormat
