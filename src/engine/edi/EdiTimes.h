// The durations an export writes into LOG_EDI_ENVIADOS.
#pragma once

#include "common/Decimal.h"

#include <QDateTime>
#include <QString>

namespace EdiTimes {

// Hours from `first` to `second`, whole minutes counted (seconds dropped),
// to four places. The date counts too, so a run across midnight is not
// negative.
Decimal hoursBetween(const QDateTime &first, const QDateTime &second);

// A number written with a decimal comma as a SQL number: the first ","
// becomes "."; a text without one gets ".0".
QString decimalPointText(const QString &text);

} // namespace EdiTimes
