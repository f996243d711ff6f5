// The reports the program's own windows print, seeded into every dictionary
// so that a new installation prints them before anyone has designed a
// report.
//
// Promises:
// - Each report is written only when the dictionary has no report of that
//   name: a report an installation has changed is never overwritten.
// - The reports read the dictionary through the session's data connection,
//   on which the dictionary is reached by the name it had when it was
//   seeded.
#pragma once

class SchemaWriter;

namespace DictionaryReports {

// The code of the field list of one table ("CAMPOS_TABELAS"), whose one
// parameter is the table.
extern const char *const kFieldList;

void seed(SchemaWriter &w);

} // namespace DictionaryReports
