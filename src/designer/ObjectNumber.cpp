/*
 * Turns a moment into a weekday-and-seconds number and, for a table, probes upward from it with a
 * bound count query until no row holds it.
 */
#include "designer/ObjectNumber.h"

#include "common/db/Connection.h"
#include "common/db/SqlName.h"

qint64 ObjectNumber::fromClock(const QDateTime &when)
{
    // Qt counts Monday as 1 and Sunday as 7; the number starts the week on Sunday.
    const int weekday = when.date().dayOfWeek() % 7 + 1;
    // Wednesday (Qt 3) gives 3 % 7 + 1 = 4; at 10:00:05, which is 36005 seconds, the number is
    // 436005.
    return weekday * 100000LL + when.time().msecsSinceStartOfDay() / 1000;
}

qint64 ObjectNumber::next(Connection &dictionary, const QString &table, const QDateTime &when)
{
    SqlName::require(table, dictionary.dialect(), SqlName::Form::Plain, QStringLiteral("Tabela Inválida: %1..."));
    qint64 number = fromClock(when);
    const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE NUMID = :N").arg(table);
    for (qint64 tries = 0; tries <= kLast - kFirst; ++tries) {
        if (dictionary.selectValue(sql, {{QStringLiteral("N"), number}}).toLongLong() == 0)
            return number;
        number = number >= kLast ? kFirst : number + 1;
    }
    // With every number taken, the clock's number is returned.
    return fromClock(when);
}
