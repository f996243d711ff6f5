// A field's default (CAMPOS.PADRAO) read once for every reader: the DDL
// writes it as the column's DEFAULT and the form gives it to each new
// record, so the table and the form always agree on the value.
//
// A default is a literal, never SQL: a text in single quotes ('' for a
// quote inside it), a number, or GETDATE() (the server's time when the row
// is made). On a text field ("A", "L" and the views' "S") a default that
// does not start with a quote is the text itself, quotes inside it
// included: D'Avila is the text D'Avila, and 'AZUL' is the text AZUL.
#pragma once

#include <QString>

#include <optional>

struct FieldDef;

struct FieldDefault
{
    enum class Kind { None, Text, Number, Now };

    Kind kind = Kind::None;
    // Text: the text itself; Number: the number as written.
    QString value;

    // Nothing when PADRAO is not a literal the field's type can take as
    // written (an expression, an unbalanced quote).
    static std::optional<FieldDefault> read(const FieldDef &field);

    // Text quoted with its quotes doubled, a number as written, GETDATE()
    // for now; empty for none.
    QString sqlLiteral() const;
};
