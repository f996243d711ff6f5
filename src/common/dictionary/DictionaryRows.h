// Writes whole definitions into the dictionary as rows copied in bulk (the
// sample installation, tests), neither stamped nor logged. Existing rows of
// the same table or form are replaced, inside the caller's transaction when
// there is one. Values are bound, never pasted.
#pragma once

#include "common/db/Connection.h"
#include "common/dictionary/FormDef.h"

namespace DictionaryRows {

// TABELAS, CAMPOS and TABELAS_DETAIL. With `schema`, the tables of that
// qualifier (Connection::schemaOf) on a connection that reaches the
// dictionary by its name.
void writeTable(Connection &dictionary, const TableDef &table, const QString &schema = {});
// FORMULARIOS, VISOES, CAMPOS_VISOES (by each field's CAMPO), FUNCOES,
// AUXILIARES and WORKFLOW; `schema` as above.
void writeForm(Connection &dictionary, const FormDef &form, const QString &schema = {});

// A table row with its fields, as the designer makes a new table.
TableDef table(const QString &tabela, const QString &descricao, qint64 numid, QList<FieldDef> fields);

// A field row with the values the designer gives a new field.
FieldDef field(const QString &campo, const QString &titulo, const QString &tipo, int tamanho,
               std::optional<int> decimal = std::nullopt);

} // namespace DictionaryRows
