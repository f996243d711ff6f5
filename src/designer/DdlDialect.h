// The DDL of dictionary tables, per backend.
//
// The generator and the catalogue ask this class every question whose answer
// differs between SQLite and PostgreSQL, so that they never ask which backend
// they are on. Column types come from the backend's SqlDialect, the one list
// of them. Names it returns are the names the server keeps: a generated name
// longer than the backend's identifier limit is shortened here,
// deterministically, and the same long name always gives the same short one.
#pragma once

#include "common/db/ServerAddress.h"
#include "common/dictionary/FieldType.h"

class SqlDialect;

#include <QStringList>

class Connection;

// What the generator wants of one column, for canAddColumn().
struct ColumnNeeds
{
    bool primaryKey = false;
    bool notNull = false;
    bool hasDefault = false;
    bool expressionDefault = false;
    bool references = false;
};

class DdlDialect
{
public:
    virtual ~DdlDialect() = default;
    static const DdlDialect &forBackend(Backend backend);

    const SqlDialect &sql() const { return mSql; }

    virtual QString objectName(const QString &name) const { return name; }

    // The column type. `identity` is a "+" field of a table without a guide
    // table; `identityKey` says it is also the primary key being declared.
    QString typeClause(FieldType type, int size, int scale, bool identity, bool identityKey) const;
    virtual QString primaryKeySuffix(bool identityKey) const = 0;
    // A DEFAULT expression the server fills for an identity column (empty
    // when the type clause already numbers it).
    virtual QString identityDefault(const QString &table, const QString &column) const = 0;
    // A default filling a date with the server's local time.
    QString nowDefault() const;

    // Statements run before the column is declared, and after.
    virtual QStringList beforeColumn(const QString &table, const QString &column, FieldType type, bool identity,
                                     bool identityKey) const = 0;
    virtual QStringList afterColumn(const QString &table, const QString &column, FieldType type, bool identity,
                                    bool identityKey) const = 0;

    // Whether a numbered column other than the key gets its number only
    // after its row is written. Such a column cannot be NOT NULL: the
    // constraint is checked before the number is given.
    virtual bool numbersAfterInsert() const = 0;
    // Statements giving numbers to the rows a table has when a numbered
    // column other than the key was just added to it (none where the
    // column's default numbered them).
    virtual QStringList numberExistingRows(const QString &table, const QString &column) const = 0;

    // Whether ALTER TABLE ... ADD can declare such a column on a table that
    // may have rows; else the table is rebuilt.
    virtual bool canAddColumn(const ColumnNeeds &needs) const = 0;
    // Whether ALTER TABLE ... ADD CONSTRAINT exists; else the table is rebuilt.
    virtual bool canAddConstraint() const = 0;

    // Catalogue queries on the data database's own tables. Each takes the
    // table's name as :T, matched without regard to case, and reads:
    // how many primary keys the table has (0 or 1),
    virtual QString primaryKeyCountQuery() const = 0;
    // the names of its indexes,
    virtual QString indexesQuery() const = 0;
    // the names of its columns that refuse NULL.
    virtual QString notNullColumnsQuery() const = 0;
    // How many foreign keys of table :D refer to table :M by column :K, or
    // carry the constraint name :N, whichever the backend keeps.
    virtual QString foreignKeyCountQuery() const = 0;
    // The names of the data database's own tables, upper-cased and in name
    // order: neither the server's tables nor those of attached databases.
    // Emptying a whole table the way the server refuses for a table
    // another table references by a foreign key (TRUNCATE). Where the
    // server has no such statement, the query lists the other tables whose
    // foreign keys reference :T and the statement is a DELETE; else the
    // query is empty.
    virtual QString referencingTablesQuery() const = 0;
    virtual QString truncateStatement(const QString &table) const = 0;
    virtual QString userTablesQuery() const = 0;
    // Every table and view of the data database's own with its columns:
    // rows of (object, column), upper-cased, by object name and then in the
    // columns' order.
    virtual QString objectColumnsQuery() const = 0;
    // A connection kept for reading alone refuses writes: markReader()
    // once when it is opened, then beginRead() and endRead() around each
    // read. SQLite marks the connection for good (setting the mark makes
    // SQLite prepare every statement of the connection anew, so it is not
    // set per read); PostgreSQL marks each read's transaction, which
    // beginRead() opens and endRead() rolls back.
    virtual void markReader(Connection &connection) const = 0;
    virtual void beginRead(Connection &connection) const = 0;
    virtual void endRead(Connection &connection) const = 0;

protected:
    explicit DdlDialect(const SqlDialect &sql) : mSql(sql) {}

private:
    // An identity column's type: `identityKey` when it is the primary key
    // being declared.
    virtual QString identityType(int size, bool identityKey) const = 0;

    const SqlDialect &mSql;
};
