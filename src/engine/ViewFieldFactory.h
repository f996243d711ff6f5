// What field a CAMPOS row becomes in a form window's dataset: its kind by
// CAMPOS.TIPO, its label, format, mask and default.
//
// Only the types "N", "+", "D", "H", "M", "A", "L" and "S" make a field; any
// other type makes none. "SENHA" in FORMATACAO marks a password, which gets
// no format. A field named CONTA_CONTABIL edits through the installation's
// account mask.
//
// Defaults (PADRAO) are literals, never evaluated as SQL: a number, a text
// in single quotes ('' for a quote inside it) or GETDATE(), which gives a
// date field the server's time at the moment the record is made. A text
// field's default that does not start with a quote is the text itself
// (ABC reads as 'ABC'). Anything else is refused when the form is built,
// naming the field, rather than failing on every new record.
#pragma once

#include "common/dataset/Field.h"
#include "common/dictionary/TableDef.h"

#include <optional>

namespace ViewFieldFactory {

// Nothing for a type that makes no field. Throws UserError for a default
// that is not a literal of the field's kind.
std::optional<FieldDefinition> definitionFor(const FieldDef &field, const QString &table, const QString &accountMask);

// PADRAO as the default expression: a text field's default is put in single
// quotes unless it already starts with one; other types keep it as written.
QString defaultExpression(const FieldDef &field);

bool isPassword(const FieldDef &field);

} // namespace ViewFieldFactory
