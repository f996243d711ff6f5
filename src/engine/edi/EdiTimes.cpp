/*
 * Works out the hour durations and the decimal-point number text that the send log stores.
 */
#include "engine/edi/EdiTimes.h"


namespace {

qint64 wholeMinutes(const QDateTime &moment)
{
    // Minutes of the calendar moment as written, whatever the time zone.
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()), Qt::UTC)
               .toSecsSinceEpoch()
           / 60;
}

} // namespace

namespace EdiTimes {

Decimal hoursBetween(const QDateTime &first, const QDateTime &second)
{
    // Both moments become whole minutes on one UTC scale. For example, 23:50:40 on one day to
    // 00:20:05 on the next gives 30 minutes, which is 30/60 = 0.5000.
    return Decimal(wholeMinutes(second) - wholeMinutes(first)).divided(Decimal(60), 4);
}

QString decimalPointText(const QString &text)
{
    QString out = text;
    const qsizetype comma = out.indexOf(QLatin1Char(','));
    if (comma >= 0)
        out[comma] = QLatin1Char('.');
    else
        out += QStringLiteral(".0");
    return out;
}

} // namespace EdiTimes
