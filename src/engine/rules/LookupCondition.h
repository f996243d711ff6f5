// The condition a lookup button hands the record finder: the lookup's
// special SQL with the master record's values in it.
//
// The stored SQL names master fields as ":FIELD", and puts the quotes around
// a text value itself (CIDADE = ':CIDADE'). Values never become SQL text:
// - ":FIELD" in code, and a literal that is exactly ':FIELD', become the
//   bound parameter :FIELD, so a value with quotes, or text where the SQL
//   forgot its quotes, stays a value;
// - ":FIELD" inside a longer literal ('%:NOME%') is written into that
//   literal with every quote doubled, so it cannot leave the literal.
// Names are matched whole (":CLIENTE" is not a piece of ":CLIENTE_NOME"),
// every occurrence gets the value, and ":NAME" naming no master field, "::"
// casts, comments and double-quoted names stay as they are.
#pragma once

#include "common/db/SqlParams.h"

#include <QString>

class RecordValues;

struct LookupCondition
{
    QString text;
    SqlParams params;

    static LookupCondition fromSpecialSql(const QString &specialSql, const RecordValues &master);
    // A value as the special SQL writes it inside a literal: numbers plainly,
    // anything else as its text.
    static QString literalText(const QVariant &value);
};
