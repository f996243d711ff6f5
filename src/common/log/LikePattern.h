// QuoteLikePattern: a search text typed by the user as a quoted LIKE
// pattern for a filter text: every blank (and the end) matches anything,
// "NOTA FISCAL" gives 'NOTA%FISCAL%'.
//
// The result is pasted into filter text, so doubling the single quotes is
// what keeps the text a string; '%' and '_' typed by the user stay
// wildcards, as they always were.
#pragma once

#include <QString>

class LikePattern
{
public:
    static QString QuoteLikePattern(const QString &text);
    // The same pattern unquoted, for a filter that binds it as a value.
    static QString pattern(const QString &text);
    // "Contains" with the typed signs of LIKE searched as themselves: bind
    // it to a LIKE written with ESCAPE '\'.
    static QString containsLiteral(const QString &typed);
};
