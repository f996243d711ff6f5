#include "designer/DdlDialect.h"

#include "common/db/Connection.h"
#include "common/db/SqlDialect.h"

#include <QCryptographicHash>

namespace {

class SqliteDdl final : public DdlDialect
{
public:
    SqliteDdl() : DdlDialect(SqlDialect::forBackend(Backend::Sqlite)) {}

    QString primaryKeySuffix(bool identityKey) const override
    {
        // Only an identity primary key gets AUTOINCREMENT; identityType() gives that key the
        // Identity column type.
        return identityKey ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
    }

    QString identityDefault(const QString &, const QString &) const override { return {}; }

    // SQLite needs no statement before any column is declared.
    QStringList beforeColumn(const QString &, const QString &, FieldType, bool, bool) const override { return {}; }

    // SQLite numbers only its INTEGER PRIMARY KEY and keeps no row versions,
    // so other numbered and versioned columns are kept by triggers.
    QStringList afterColumn(const QString &table, const QString &column, FieldType type, bool identity,
                            bool identityKey) const override
    {
        // When a numbered non-key column is inserted as NULL, the trigger sets it to the table's
        // highest value plus one. With an existing maximum of 7 the new row gets 8; in an empty
        // table it gets 1.
        if (identity && !identityKey)
            return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS TG_%1_%2_NUMERO AFTER INSERT ON %1 FOR EACH ROW "
                                   "WHEN NEW.%2 IS NULL BEGIN UPDATE %1 SET %2 = (SELECT COALESCE(MAX(%2), 0) + 1 FROM %1) "
                                   "WHERE rowid = NEW.rowid; END")
                        .arg(table, column)};
        // When an update leaves the version unchanged (IS also matches two NULLs), the trigger
        // sets it to the old value plus one, with NULL counting as 0. The trigger's own update
        // changes the column, so its WHEN condition does not match that update.
        if (type == FieldType::RowVersion)
            return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS TG_%1_%2_VERSAO AFTER UPDATE ON %1 FOR EACH ROW "
                                   "WHEN NEW.%2 IS OLD.%2 BEGIN UPDATE %1 SET %2 = COALESCE(OLD.%2, 0) + 1 "
                                   "WHERE rowid = NEW.rowid; END")
                        .arg(table, column)};
        return {};
    }

    bool numbersAfterInsert() const override { return true; }

    // In the order the rows were written, after any number given already.
    QStringList numberExistingRows(const QString &table, const QString &column) const override
    {
        // Rows with a NULL number are numbered after the current maximum, in rowid order. With a
        // maximum of 5 and three NULL rows, those rows get 6, 7 and 8.
        return {QStringLiteral("UPDATE %1 SET %2 = N.TLV_NUMERO FROM (SELECT rowid AS TLV_LINHA, "
                               "(SELECT COALESCE(MAX(%2), 0) FROM %1) + ROW_NUMBER() OVER (ORDER BY rowid) AS TLV_NUMERO "
                               "FROM %1 WHERE %2 IS NULL) AS N WHERE %1.rowid = N.TLV_LINHA")
                    .arg(table, column)};
    }

    // A column is added in place only if it is not a key, has no expression default, is not NOT
    // NULL without a default, and does not both reference another table and carry a default.
    // Anything else sends the table to a rebuild.
    bool canAddColumn(const ColumnNeeds &n) const override
    {
        if (n.primaryKey || n.expressionDefault)
            return false;
        if (n.notNull && !n.hasDefault)
            return false;
        return !(n.references && n.hasDefault);
    }

    // On SQLite, every new constraint is made by rebuilding the table.
    bool canAddConstraint() const override { return false; }


    QString primaryKeyCountQuery() const override
    {
        return QStringLiteral("SELECT count(*) FROM pragma_table_info(:T, 'main') WHERE pk > 0");
    }

    QString indexesQuery() const override
    {
        // Only the main schema is searched, and the table name is matched without regard to case.
        return QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'index' AND upper(tbl_name) = upper(:T)");
    }

    QString notNullColumnsQuery() const override
    {
        return QStringLiteral("SELECT name FROM pragma_table_info(:T, 'main') WHERE \"notnull\" <> 0");
    }

    // SQLite keeps no names of inline references, so the reference itself is looked for.
    QString foreignKeyCountQuery() const override
    {
        // :D is the referencing table, :M the referenced table and :K the referencing column. This
        // query does not use :N.
        return QStringLiteral("SELECT count(*) FROM pragma_foreign_key_list(:D, 'main') "
                              "WHERE upper(\"table\") = upper(:M) AND upper(\"from\") = upper(:K)");
    }

    QString referencingTablesQuery() const override
    {
        // Lists the main database's tables whose foreign keys point at :T, leaving out :T itself,
        // so a self-reference does not list it.
        return QStringLiteral("SELECT DISTINCT m.name FROM main.sqlite_master m, pragma_foreign_key_list(m.name, 'main') f "
                              "WHERE m.type = 'table' AND upper(f.\"table\") = upper(:T) AND upper(m.name) <> upper(:T)");
    }

    // A DELETE with no WHERE clause empties the table.
    QString truncateStatement(const QString &table) const override { return QStringLiteral("DELETE FROM ") + table; }

    QString userTablesQuery() const override
    {
        // Tables whose first seven characters are "sqlite_" are the server's own and are left out.
        return QStringLiteral("SELECT upper(name) FROM main.sqlite_master WHERE type = 'table' "
                              "AND substr(name, 1, 7) <> 'sqlite_' ORDER BY 1");
    }

    QString objectColumnsQuery() const override
    {
        // Ordering by c.cid keeps each object's columns in declaration order.
        return QStringLiteral("SELECT upper(m.name), upper(c.name) FROM main.sqlite_master m, "
                              "pragma_table_info(m.name, 'main') c WHERE m.type IN ('table', 'view') "
                              "AND substr(m.name, 1, 7) <> 'sqlite_' ORDER BY upper(m.name), c.cid");
    }

    // The mark is the connection's, so a statement that writes fails whatever
    // transaction it is in.
    void markReader(Connection &connection) const override
    {
        // query_only stays set on this connection, which is why beginRead() and endRead() do
        // nothing here.
        connection.execute(QStringLiteral("PRAGMA query_only = 1"));
    }
    void beginRead(Connection &) const override {}
    void endRead(Connection &) const override {}

private:
    // Only an INTEGER PRIMARY KEY numbers itself; other numbered columns are
    // kept by a trigger (afterColumn).
    QString identityType(int size, bool identityKey) const override
    {
        // A non-key identity gets a plain whole-number type, and its numbers come from the
        // afterColumn() trigger.
        return sql().columnType(identityKey ? ColumnType::Identity : ColumnType::Whole, size);
    }
};

class PostgresDdl final : public DdlDialect
{
public:
    PostgresDdl() : DdlDialect(SqlDialect::forBackend(Backend::Postgres)) {}

    QString objectName(const QString &name) const override
    {
        // A name whose UTF-8 length exceeds the limit keeps its first limit − 9 characters, then
        // "_" and the first eight hex digits of the SHA-1 of the upper-cased name, upper-cased.
        // With a limit of 63, a 70-byte ASCII name becomes 54 + 1 + 8 = 63 characters. Names that
        // differ only in case shorten to the same digest.
        const int limit = sql().maxIdentifierBytes();
        if (name.toUtf8().size() <= limit)
            return name;
        const QByteArray digest = QCryptographicHash::hash(name.toUpper().toUtf8(), QCryptographicHash::Sha1).toHex();
        // The name's head, '_' and eight digits of its digest.
        return name.left(limit - 9) + QLatin1Char('_') + QString::fromLatin1(digest.left(8)).toUpper();
    }

    // identityKey plays no part here, because numbering comes from the sequence default.
    QString primaryKeySuffix(bool) const override { return QStringLiteral(" PRIMARY KEY"); }

    QString identityDefault(const QString &table, const QString &column) const override
    {
        // The default draws the column's next value from its own sequence.
        return QStringLiteral("nextval('%1')").arg(sequence(table, column));
    }

    QStringList beforeColumn(const QString &table, const QString &column, FieldType, bool identity,
                             bool) const override
    {
        if (!identity)
            return {};
        // The sequence has to exist before the column's default names it, and IF NOT EXISTS lets
        // the statement run again.
        return {QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence(table, column)};
    }

    QStringList afterColumn(const QString &table, const QString &column, FieldType type, bool identity,
                            bool) const override
    {
        // OWNED BY ties the sequence to the column, so dropping the column or its table drops the
        // sequence too.
        if (identity)
            return {QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.%3").arg(sequence(table, column), table, column)};
        if (type == FieldType::RowVersion) {
            // Before every update, the function sets the version to the old value plus one, with
            // NULL counting as 0. The function and trigger names go through objectName(), so long
            // table names stay within the limit.
            const QString function = objectName(QStringLiteral("FN_%1_%2_VERSAO").arg(table, column));
            return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN NEW.%2 := COALESCE(OLD.%2, 0) + 1; RETURN NEW; END $$")
                        .arg(function, column),
                    QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                        .arg(objectName(QStringLiteral("TG_%1_%2_VERSAO").arg(table, column)), table, function)};
        }
        return {};
    }

    // The column's default takes the next number, for the rows that exist too.
    bool numbersAfterInsert() const override { return false; }
    QStringList numberExistingRows(const QString &, const QString &) const override { return {}; }

    // PostgreSQL can add any column or constraint without rebuilding the table.
    bool canAddColumn(const ColumnNeeds &) const override { return true; }
    bool canAddConstraint() const override { return true; }

    QString primaryKeyCountQuery() const override
    {
        // lower(:T) matches the lower-cased names PostgreSQL keeps for unquoted identifiers,
        // within the current schema only.
        return QStringLiteral("SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                              "WHERE i.indisprimary AND c.relname = lower(:T) "
                              "AND c.relnamespace = current_schema()::regnamespace");
    }

    QString indexesQuery() const override
    {
        // Only indexes of the current schema are listed, matched on the lower-cased table name.
        return QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                              "AND tablename = lower(:T)");
    }

    QString notNullColumnsQuery() const override
    {
        return QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                              "AND table_name = lower(:T) AND is_nullable = 'NO'");
    }

    QString foreignKeyCountQuery() const override
    {
        // The match is on the constraint name :N alone; this query does not use :D, :M or :K.
        return QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = lower(:N) "
                              "AND connamespace = current_schema()::regnamespace");
    }

    // PostgreSQL has TRUNCATE, so no list of referencing tables is needed.
    QString referencingTablesQuery() const override { return {}; }

    QString truncateStatement(const QString &table) const override { return QStringLiteral("TRUNCATE TABLE ") + table; }

    QString userTablesQuery() const override
    {
        // Only base tables of the current schema are listed, so views are left out.
        return QStringLiteral("SELECT upper(table_name) FROM information_schema.tables "
                              "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE' ORDER BY 1");
    }

    QString objectColumnsQuery() const override
    {
        // information_schema.columns covers views as well as tables, and ordinal_position keeps
        // each object's column order.
        return QStringLiteral("SELECT upper(table_name), upper(column_name) FROM information_schema.columns "
                              "WHERE table_schema = current_schema() ORDER BY upper(table_name), ordinal_position");
    }

    // The mark lasts one transaction: ending it rolls back, so nothing the
    // statement might have done stays.
    void markReader(Connection &) const override {}
    void beginRead(Connection &connection) const override
    {
        // If marking the transaction read-only fails, it is rolled back before the error is
        // rethrown, so no transaction is left open.
        connection.begin();
        try {
            connection.execute(QStringLiteral("SET TRANSACTION READ ONLY"));
        } catch (...) {
            connection.rollback();
            throw;
        }
    }
    // Rolling back ends the read transaction that beginRead() opened.
    void endRead(Connection &connection) const override { connection.rollback(); }

private:
    // An identity must be a whole-number type on PostgreSQL, and a BIGINT
    // key cannot be referenced by the NUMERIC lookup fields of other tables,
    // so a numbered column stays NUMERIC and takes its numbers from a sequence.
    QString identityType(int size, bool) const override { return sql().columnType(ColumnType::Whole, size); }

    QString sequence(const QString &table, const QString &column) const
    {
        // The name is SQ_<table>_<column>, shortened by objectName() when it is too long.
        return objectName(QStringLiteral("SQ_%1_%2").arg(table, column));
    }
};

} // namespace

QString DdlDialect::typeClause(FieldType type, int size, int scale, bool identity, bool identityKey) const
{
    // An identity column takes identityType() whatever its field type.
    if (identity)
        return identityType(size, identityKey);
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Logical:
        return mSql.columnType(ColumnType::Text, size);
    case FieldType::Number:
    case FieldType::AutoNumber:
        return mSql.columnType(ColumnType::Numeric, size, scale);
    case FieldType::Float:
        return mSql.columnType(ColumnType::Float);
    case FieldType::Text:
    case FieldType::Memo:
        return mSql.columnType(ColumnType::LongText);
    case FieldType::Date:
    case FieldType::DateTime:
        return mSql.columnType(ColumnType::DateTime);
    case FieldType::RowVersion:
        // A new row's version starts at 1, and the dialect's update trigger raises it from there.
        return mSql.columnType(ColumnType::Integer) + QStringLiteral(" DEFAULT 1");
    }
    // Reached only for a value outside the listed cases, which gives an empty clause.
    return {};
}

QString DdlDialect::nowDefault() const
{
    // mid() drops as many leading characters as "DEFAULT " has, so the clause must begin with that
    // text.
    return mSql.defaultNow().mid(QStringLiteral("DEFAULT ").size());
}

const DdlDialect &DdlDialect::forBackend(Backend backend)
{
    // Each instance is built once, on the first call, and then reused; every backend other than
    // Sqlite gets the PostgreSQL instance.
    static const SqliteDdl sqlite;
    static const PostgresDdl postgres;
    return backend == Backend::Sqlite ? static_cast<const DdlDialect &>(sqlite) : postgres;
}
