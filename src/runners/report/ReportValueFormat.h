// The text a report shows for a value under a display format: numbers in
// the Brazilian way with the decimals and grouping a "#,##0.00" format asks
// for, dates as "dd/MM/yyyy" (with the time when it has one) or under a
// date format of their own.
#pragma once

#include <QString>
#include <QVariant>

namespace ReportValueFormat {

QString text(const QVariant &value, const QString &format);
// Whether the spreadsheet should write the value as a number.
bool isNumber(const QVariant &value);

} // namespace ReportValueFormat
