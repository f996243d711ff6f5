/*
 * Reads a table's columns from the server's catalogue, with one subclass per backend.
 * forConnection hands out a shared static instance chosen by backend. read runs that instance's
 * catalogueQuery with the table bound as :T and maps each result row by position into a
 * TableColumn, deriving the codec kind from the declared type. It then lets complete fix what the
 * query could not tell. primaryKey and indexOf are static helpers over the list that read returns.
 */
#include "common/transfer/TableColumns.h"

#include "common/db/Connection.h"

namespace {

class SqliteTableColumns final : public TableColumns
{
    // hidden 2 and 3 are generated columns; 1 those of virtual tables.
    QString catalogueQuery() const override
    {
        return QStringLiteral("SELECT name AS NAME, type AS TYPE, pk AS PK, "
                              "CASE WHEN hidden <> 0 THEN 1 ELSE 0 END AS FILLED FROM pragma_table_xinfo(:T, 'main')");
    }

    // An identity is a lone INTEGER PRIMARY KEY AUTOINCREMENT (the rowid
    // the table numbers itself); a plain INTEGER PRIMARY KEY is a key like
    // any other, written as it comes.
    void complete(Connection &connection, const QString &table, QList<TableColumn> &columns) const override
    {
        // Counts the key columns and remembers the last one; only a single-column key declared
        // exactly INTEGER can be an identity.
        int keyed = 0;
        TableColumn *key = nullptr;
        for (TableColumn &c : columns) {
            if (c.keyPosition > 0) {
                ++keyed;
                key = &c;
            }
        }
        if (keyed != 1 || key->declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
            return;
        // Reads the table's CREATE statement, matched case-insensitively as read's own binding is.
        const QString create = connection
                                   .selectValue(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' "
                                                               "AND upper(name) = upper(:T)"),
                                                {{QStringLiteral("T"), table}})
                                   .toString();
        key->serverFilled = create.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    }
};

class PostgresTableColumns final : public TableColumns
{
    QString catalogueQuery() const override
    {
        // unnest WITH ORDINALITY gives each index column its 1-based place, and columns outside
        // the primary key get 0. attnum > 0 and NOT attisdropped drop system and dropped columns.
        // lower(:T) matches an unquoted, lower-cased table name.
        return QStringLiteral(
            "SELECT a.attname AS NAME, format_type(a.atttypid, a.atttypmod) AS TYPE, "
            "COALESCE((SELECT k.n FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(att, n) "
            "WHERE k.att = a.attnum), 0) AS PK, "
            "CASE WHEN a.attidentity <> '' OR a.attgenerated <> '' THEN 1 ELSE 0 END AS FILLED "
            "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
            "JOIN pg_namespace s ON s.oid = c.relnamespace "
            "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
            "WHERE s.nspname = current_schema() AND c.relname = lower(:T) AND c.relkind IN ('r', 'p') "
            "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
    }
};

} // namespace

const TableColumns &TableColumns::forConnection(const Connection &connection)
{
    // Function-local statics are built once, on first call. Any backend other than SQLite gets the
    // PostgreSQL catalogue.
    static const SqliteTableColumns sqlite;
    static const PostgresTableColumns postgres;
    if (connection.backend() == Backend::Sqlite)
        return sqlite;
    return postgres;
}

QList<TableColumn> TableColumns::read(Connection &connection, const QString &table) const
{
    const RowSet rows = connection.select(catalogueQuery(), {{QStringLiteral("T"), table}});
    QList<TableColumn> columns;
    columns.reserve(rows.rowCount());
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        TableColumn c;
        // Names are upper-cased here, so every later comparison and every generated SQL statement
        // sees one spelling.
        c.name = rows.value(i, 0).toString().toUpper();
        c.declared = rows.value(i, 1).toString();
        c.kind = RowCodec::kindOfDeclared(c.declared);
        c.keyPosition = rows.value(i, 2).toInt();
        c.serverFilled = rows.value(i, 3).toInt() != 0;
        columns.append(std::move(c));
    }
    // complete runs once on the whole list, because SQLite's rule needs to count all the key
    // columns first.
    complete(connection, table, columns);
    return columns;
}

QStringList TableColumns::primaryKey(const QList<TableColumn> &columns)
{
    QList<const TableColumn *> keyed;
    for (const TableColumn &c : columns) {
        if (c.keyPosition > 0)
            keyed << &c;
    }
    // Columns come back in key order, not table order: key places 2 and 1 on columns A and B give
    // {B, A}.
    std::sort(keyed.begin(), keyed.end(), [](const TableColumn *a, const TableColumn *b) { return a->keyPosition < b->keyPosition; });
    QStringList names;
    for (const TableColumn *c : keyed)
        names << c->name;
    return names;
}

int TableColumns::indexOf(const QList<TableColumn> &columns, const QString &name)
{
    for (int i = 0; i < columns.size(); ++i) {
        // The search is linear and case-insensitive, and the first match wins.
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
