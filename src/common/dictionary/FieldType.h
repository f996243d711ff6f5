// The ten field type codes of CAMPOS.TIPO and the lookup-type rule.
//
// Every reader of the dictionary decides what a code means here, so the form
// engine, the DDL generation and the designers cannot disagree.
#pragma once

#include <QString>

#include <optional>

enum class FieldType {
    Number,     // "N": NUMERIC(TAMANHO, DECIMAL)
    Alpha,      // "A": text of TAMANHO characters
    Date,       // "D"
    Logical,    // "L": 'S' or 'N'
    Text,       // "T": long text
    AutoNumber, // "+": numbered by the server, read-only in the engine
    DateTime,   // "H"
    Memo,       // "M"
    RowVersion, // "R": maintained by the server
    Float,      // "F"
};

namespace FieldTypes {

// The type of an exact, upper-case code; nothing for any other text.
std::optional<FieldType> fromCode(const QString &code);
QString code(FieldType type);
// "NADLT+HMRF": every valid code, in the order above.
QString allCodes();
bool isNumeric(FieldType type);
bool isText(FieldType type);

// TIPOS_LOOKUP 1 is shown as 2 (key with its description beside it).
int effectiveLookupType(int tipoLookup);

} // namespace FieldTypes
