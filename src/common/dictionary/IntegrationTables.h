// The integration types the engine posts: the temporary table each type
// fills, that table's columns with their SQL types, and the table each type
// is posted into. One constant table in code, read by the integration
// engine, the default posting procedures, the workflow's posting and the
// dictionary step that names each type's target table.
//
// Promises:
// - columns(type) is the table's column list filtered by the type, in the
//   table's order (a type's list is not a prefix: a later column may belong
//   to every type of the table).
// - A type that no table lists has no temporary table: temporaryTable() is
//   empty and columns() empty.
// - Types that share a temporary table form a group (2/36, 4/35/37,
//   6/33/34, 8/31, 9/32); only one of a group may post from one master.
#pragma once

#include "common/db/SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace IntegrationTables {

struct Column
{
    QString name;
    ColumnType type;
    int size;
    int scale;
    bool notNull;
    // NOT NULL DEFAULT 0 (the stock quantities and cost).
    bool zeroDefault;
};

struct TypeTarget
{
    int type;
    QString temporaryTable;
    // The table the type's rows are posted into.
    QString target;
};

// Every handled type, in type order.
const QList<TypeTarget> &types();
bool handled(int type);
QString temporaryTable(int type);
QString target(int type);
// The distinct temporary tables, in the order their first type comes.
QStringList temporaryTables();
// The temporary table's columns a type has; empty for an unhandled type.
QList<Column> columns(int type);
QStringList columnNames(int type);
// Every column of a temporary table (the union of its types').
QList<Column> tableColumns(const QString &temporaryTable);
// The column's SQL for the backend: its type from the dialect's list and
// its NOT NULL / DEFAULT 0.
QString columnDefinition(const SqlDialect &dialect, const Column &column);
// CREATE TEMPORARY TABLE of the type's columns (the backend's temporary
// table, the name without qualification).
QString createStatement(const SqlDialect &dialect, int type);
// DROP of the temporary table if it exists, reaching temporary tables only.
QString dropStatement(const SqlDialect &dialect, const QString &temporaryTable);
// "INSERT INTO <table> (<columns of the type>)".
QString insertHead(int type);
// The origin columns every temporary table carries.
QStringList originColumns();

} // namespace IntegrationTables
