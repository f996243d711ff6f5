// The chart of accounts' codes: segments of decimal digits separated by "."
// (1.02.003), each written with its own width. The save derives an
// account's level, the last code of its group and its parent from its code.
#pragma once

#include <QString>

namespace AccountCode {

// The number of segments above zero: 1.02.003 is 3, 1.02.000 is 2,
// 1.00.003 is 2. A segment that is not a decimal number throws UserError.
int level(const QString &code);
// Every zero segment as as many "9" as it is wide: 1.02.000 gives 1.02.999,
// 1.00.000 gives 1.99.999. Throws as level() does.
QString upperBound(const QString &code);
// Every character of the last segment as "0": 1.02.003 gives 1.02.000; a
// code without "." becomes all zeros.
QString parent(const QString &code);

} // namespace AccountCode
