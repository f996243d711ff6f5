// The dictionary's tables as the schema steps that create them declare
// them, for the places that keep copies of their rows with the same columns
// (the package database): one declaration, never written twice.
//
// A step that later adds a column to one of these tables changes the
// dictionary only; whoever keeps copies adds the same column in a step of
// its own.
#pragma once

#include "common/schema/TableSpec.h"

#include <QList>

namespace DictionaryTables {

// Each creating step's tables, in the order the step creates them.
QList<TableSpec> tablesAndFields();
QList<TableSpec> forms();
QList<TableSpec> analysis();
QList<TableSpec> ediLayouts();

// The table as its creating step declared it; throws std::logic_error for
// a name no step creates whole (a programming error, not a user's).
const TableSpec &created(const QString &name);

} // namespace DictionaryTables
