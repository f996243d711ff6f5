// What a user types into a filter box, read as a row condition by the kind
// of its column: the rule the record finder's filter row and the grids'
// filter bar share.
//
// Promises:
// - A number column takes a number typed the Brazilian way ("1.234,5") and
//   matches it exactly; a date column takes "dd/MM/yyyy" and matches the
//   whole day, whatever the time; any other column matches rows whose text
//   contains what was typed, ignoring letter case, with '%' and '_' taken
//   as themselves.
// - A text that is not a number (or not a date) for such a column matches
//   no row; a blank text matches every row.
// - The typed text only ever becomes a bound value.
#pragma once

#include "common/dataset/Filter.h"

class TypedFilter
{
public:
    enum class Kind { Text, Number, Date };

    static Filter term(const QString &column, Kind kind, const QString &typed);

    TypedFilter() = delete;
};
