// A dictionary row's column as the readers of the dictionary take it: text,
// a whole number, or an "S"/"N" flag.
#pragma once

#include "common/db/Cursor.h"

namespace RowValues {

inline QString text(const RowSet &rows, qsizetype row, int column)
{
    return rows.value(row, column).toString();
}

inline int number(const RowSet &rows, qsizetype row, int column)
{
    return rows.value(row, column).toInt();
}

inline bool flag(const RowSet &rows, qsizetype row, int column)
{
    return text(rows, row, column) == QLatin1String("S");
}

} // namespace RowValues
