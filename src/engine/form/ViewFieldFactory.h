// What field a CAMPOS row becomes in a form window's dataset: its kind by
// CAMPOS.TIPO, its label, format, mask and default.
//
// Only the types "N", "+", "D", "H", "M", "A", "L" and "S" make a field; any
// other type makes none. "SENHA" in FORMATACAO marks a password, which gets
// no format. A field named CONTA_CONTABIL edits through the installation's
// account mask.
//
// Defaults (PADRAO) are read by FieldDefault, as the DDL reads them: a
// number, a text in single quotes or GETDATE(), which gives a date field the
// server's time at the moment the record is made; on a text field a default
// that does not start with a quote is the text itself (D'Avila). Anything
// else is refused when the form is built, naming the field, rather than
// failing on every new record.
#pragma once

#include "common/dataset/Field.h"
#include "common/dictionary/TableDef.h"

#include <optional>

namespace ViewFieldFactory {

// Nothing for a type that makes no field. Throws UserError for a default
// that is not a literal of the field's kind.
std::optional<FieldDefinition> definitionFor(const FieldDef &field, const QString &table, const QString &accountMask);

// PADRAO as a literal: a text quoted with its quotes doubled, a number as
// written, GETDATE(); a default that is no literal is kept as written.
QString defaultExpression(const FieldDef &field);

bool isPassword(const FieldDef &field);

} // namespace ViewFieldFactory
