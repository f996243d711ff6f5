// What the data database's catalogue says of a table, on either backend, and
// SQLite's documented table rebuild for what its ALTER TABLE cannot do.
//
// Names are bound as parameters and matched without regard to case. The
// rebuild keeps every row, the table's indexes and triggers and its
// AUTOINCREMENT counter, and checks the rebuilt table's foreign keys before
// it returns; it must run inside the caller's transaction with SQLite's
// foreign keys switched off (a DROP TABLE would otherwise delete the rows of
// tables that cascade from it).
#pragma once

#include "common/db/Connection.h"
#include "designer/TableDdlPlan.h"

// Sets a SQLite pragma for a scope and always sets it back, also when the
// scope is left by an error; does nothing when not active.
class SqlitePragmaScope
{
public:
    SqlitePragmaScope(Connection &connection, const QString &pragma, const QString &during, const QString &after,
                      bool active = true);
    ~SqlitePragmaScope();
    SqlitePragmaScope(const SqlitePragmaScope &) = delete;
    SqlitePragmaScope &operator=(const SqlitePragmaScope &) = delete;

private:
    Connection &mConnection;
    QString mRestore;
    bool mActive;
};

// A table or view of the data database with its columns, as the catalogue
// names them (upper-cased).
struct CatalogueObject
{
    QString name;
    QStringList columns;
};

class TableCatalogue
{
public:
    explicit TableCatalogue(Connection &data);

    PhysicalTable read(const QString &table);
    // Every table and view of the data database's own, by name, with its
    // columns in their order; one query.
    QList<CatalogueObject> objects();
    // Whether `detail` already refers to `master` by `key` (constraint `name`).
    bool hasForeignKey(const QString &detail, const QString &master, const QString &key, const QString &name);

    // SQLite only: the table with `newColumns` and `newConstraints` added
    // and the NOT NULL of `nullableColumns` dropped. Returns the statements
    // it ran. Throws DatabaseError of kind ForeignKey when rows of the
    // rebuilt table break one of its references.
    QStringList rebuild(const QString &table, const QStringList &newColumns, const QStringList &newConstraints,
                        const QStringList &nullableColumns = {});

    // The column definitions and table constraints of a CREATE TABLE text,
    // split at its top-level commas.
    static QStringList definitionsOf(const QString &createSql);

private:
    Connection &mData;
    const DdlDialect &mDdl;
};
