// The package database's schema and its guard at open.
//
// A package database holds TRP (one row per package), TRP_RESUMOS (one
// digest per packaged object and table) and, for every table a package
// carries, a table of the same name with TRP first and then the dictionary
// table's columns as the dictionary's own schema declares them.
//
// Promises:
// - prepare() refuses, before writing anything, a database that is not a
//   package database of ours (on SQLite a file without our application id,
//   or one with tables that are not ours), a file that fails SQLite's quick
//   check, and one written by a newer program (the schema catalogue's
//   message); only then does it create or upgrade the tables.
// - The application id is written once, into a file that holds no table.
#pragma once

#include "common/schema/SchemaCatalogue.h"

class Connection;

namespace PackageSchema {

// SQLite's PRAGMA application_id of a package file: "TVPK".
constexpr qint32 kApplicationId = 0x5456504B;

// The package database's steps (role Packages).
const SchemaCatalogue &catalogue();

// The packaged table as the package database declares it: TRP, then the
// dictionary table's columns.
TableSpec packagedTable(const QString &table);

// Checks the package database `connection` works in and brings its tables
// up to date.
void prepare(Connection &connection);

} // namespace PackageSchema
