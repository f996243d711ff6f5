// The statements that make one dictionary table's physical table, computed
// without touching a database.
//
// planTableDdl() checks everything the server would refuse predictably
// before it plans a single statement, so a refused table leaves the database
// as it was. It compares names without regard to case, never plans a column
// that exists, and plans the origin columns and their two indexes whenever
// they are missing, also on a table that exists already. Run twice over the
// same physical table, the second plan holds only SQL_TRIGGER. A column it
// finds NOT NULL where the dialect numbers it only after the insert (a
// numbered field beside the key, on SQLite) loses the constraint through a
// rebuild that keeps every row, so that rows can be written again.
#pragma once

#include "common/dictionary/TableDef.h"
#include "designer/DdlDialect.h"

#include <QHash>

#include <functional>

// What the server's catalogue says of one table.
struct PhysicalTable
{
    bool exists = false;
    QStringList columns;
    // The columns that refuse NULL.
    QStringList notNullColumns;
    bool hasPrimaryKey = false;
    bool hasRows = false;
    QStringList indexes;

    bool hasColumn(const QString &name) const { return columns.contains(name, Qt::CaseInsensitive); }
    bool refusesNull(const QString &name) const { return notNullColumns.contains(name, Qt::CaseInsensitive); }
    bool hasIndex(const QString &name) const { return indexes.contains(name, Qt::CaseInsensitive); }
};

// A table named by a lookup field, as the dictionary and the server know it.
struct LookupTarget
{
    bool inDictionary = false;
    std::optional<FieldDef> keyField;
    bool exists = false;
};

struct DdlContext
{
    PhysicalTable table;
    // By upper-cased table name: every LOOKUP of the table's fields.
    QHash<QString, LookupTarget> lookups;
    // By upper-cased detail name: the detail tables' catalogue entries, and
    // whether the detail already holds its constraint to this table.
    QHash<QString, PhysicalTable> details;
    QHash<QString, bool> detailConstraints;
};

struct DdlBatch
{
    enum class Kind { CreateTable, Indexes, AddColumn, Rebuild, Trigger, DetailForeignKey };
    Kind kind = Kind::AddColumn;
    // The statements, in order, as the update script shows them.
    QStringList statements;
    // Rebuild: the table rebuilt, what it gains, and the columns that lose
    // their NOT NULL.
    QString table;
    QStringList newColumns;
    QStringList newConstraints;
    QStringList nullableColumns;
    // DetailForeignKey: the constraint's name.
    QString constraint;

    QString text() const;
    // Whether the batch is a rebuild of its table.
    bool rebuilds() const { return !newColumns.isEmpty() || !newConstraints.isEmpty() || !nullableColumns.isEmpty(); }
};

struct DdlPlan
{
    bool createMode = false;
    QList<DdlBatch> batches;
    // The debug memo's text.
    QString debugText;
    // Add mode: the fields whose columns the plan adds, and those whose
    // columns it mends (a NOT NULL dropped).
    QStringList addedFields;
    QStringList mendedFields;

    // What a run of the plan does to `table`, as the designer tells it.
    QString summary(const QString &table) const;
};

// Throws UserError with the first refusal found.
DdlPlan planTableDdl(const TableDef &table, const DdlContext &context, const DdlDialect &dialect);

// The batches of a SQL_TRIGGER text: lines that hold only "GO" (any case,
// any blanks around it) end a batch, the text after the last such line is a
// batch too, and batches with nothing but blanks are dropped. A text of 20
// characters or fewer is ignored.
QStringList splitGoBatches(const QString &text);

// A table, field or constraint name the DDL can use unquoted on every
// backend (SqlName::isPortable), that fits the dictionary's 50-character
// name columns and is no SQL keyword.
bool isValidSqlName(const QString &name);
