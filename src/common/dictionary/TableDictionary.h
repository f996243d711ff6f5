// Reads the dictionary's tables and fields, on the dictionary connection.
//
// Every query binds the table name; none is built from it. A table that has
// no TABELAS row reads as nothing. Table names match without regard to
// case, as unquoted names do on the servers: "Cores" finds CORES. Reads take a handful of statements per
// call, never one per field.
#pragma once

#include "common/db/Connection.h"
#include "common/dictionary/TableDef.h"

#include <QHash>

class TableDictionary
{
public:
    explicit TableDictionary(Connection &dictionary);

    // The TABELAS row with its fields and details.
    std::optional<TableDef> table(const QString &tabela);
    // The same for several tables in three or four statements whatever
    // their number, keyed by the name asked for, upper-cased; a table with
    // no TABELAS row is left out.
    QHash<QString, TableDef> tables(const QStringList &tabelas);
    bool hasTable(const QString &tabela);
    // In ORDEM order.
    QList<FieldDef> fields(const QString &tabela);
    // Null results when the table has no such field.
    std::optional<FieldDef> keyField(const QString &tabela);
    std::optional<FieldDef> descriptionField(const QString &tabela);
    // The satellites, each in ORDEM order.
    QStringList dependents(const QString &tabela);
    QList<RoutineDef> routines(const QString &tabela);
    QList<TotalDef> totals(const QString &tabela);
    QList<IntegrationDef> integrations(const QString &tabela);

    // The text of an INSTRUCOES_SQL entry; nothing when there is none.
    std::optional<QString> namedSql(const QString &name);

    // The field columns read by every reader, and the row to FieldDef.
    static QString fieldColumns(const QString &alias);
    static FieldDef readField(const RowSet &rows, qsizetype row, int firstColumn);

private:
    // The TABELAS spelling of `tabela`; `tabela` itself when there is none.
    QString storedName(const QString &tabela);
    static TableDef readTable(const RowSet &rows, qsizetype row);

    Connection &mConnection;
};
