/*
 * Moves table rows between a live table and a TableSnapshotFile. Each entry point first reads the
 * live columns through snapshotColumnsOf, which validates the table and column names that are
 * later placed into SQL text. Save selects every column, sorted by the primary key when there is
 * one, and streams the cursor into the file. Restore builds its UPDATE, existence and INSERT
 * statements once and then upserts each row. Append inserts every row and, on PostgreSQL, advances
 * the sequences of keys it wrote. Both write inside a Savepoint that is committed only after the
 * last row, so an exception in the loop skips the commit.
 */
#include "common/transfer/TableSnapshot.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlInsert.h"
#include "common/db/SqlName.h"
#include "common/transfer/TableColumns.h"

#include <QDir>

namespace {

QList<TableColumn> snapshotColumnsOf(Connection &connection, const QString &table)
{
    SqlName::require(table, connection.dialect(), SqlName::Form::Plain,
                     QStringLiteral("O Nome de Tabela \"%1\" Não É Válido..."));
    QList<TableColumn> columns = TableColumns::forConnection(connection).read(connection, table);
    // read gives an empty list for a table that does not exist, so emptiness alone is reported as
    // a missing table.
    if (columns.isEmpty())
        throw UserError(QStringLiteral("A Tabela %1 Não Existe no Banco de Dados").arg(table));
    for (const TableColumn &c : std::as_const(columns))
        SqlName::require(c.name, connection.dialect(), SqlName::Form::Plain,
                         QStringLiteral("O Nome de Coluna \"%1\" Não É Válido..."));
    return columns;
}

} // namespace

qsizetype TableSnapshot::saveTableSnapshot(Connection &connection, const QString &table, const QString &path)
{
    const QList<TableColumn> live = snapshotColumnsOf(connection, table);
    QList<SnapshotColumn> columns;
    QStringList names;
    for (const TableColumn &c : live) {
        columns.append({c.name, c.kind, c.declared});
        names << c.name;
    }
    const QStringList key = TableColumns::primaryKey(live);
    TableSnapshotFile file(table.toUpper(), columns, key);
    // The SELECT lists the columns by name, so the cursor's columns are in the same order as the
    // file's header.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), table);
    // Sorting by the key makes repeated saves of the same data write rows in the same order. A
    // table without a key is read in the server's order.
    if (!key.isEmpty())
        sql += connection.dialect().orderBy(key, false);
    const auto cursor = connection.query(sql);
    file.appendRows(*cursor);
    file.save(path);
    return file.rowCount();
}

TableSnapshotFile TableSnapshot::loadFor(const QString &table, const QString &path)
{
    TableSnapshotFile file = TableSnapshotFile::load(path);
    // The file stores the name upper-cased, so the comparison ignores case.
    if (file.table().compare(table, Qt::CaseInsensitive) != 0)
        throw UserError(QStringLiteral("O Arquivo %1 Contém a Tabela %2, Não a Tabela %3: Nada Foi Restaurado...")
                            .arg(QDir::toNativeSeparators(path), file.table(), table));
    return file;
}

qsizetype TableSnapshot::restoreTableSnapshot(Connection &connection, const QString &table, const QStringList &keyColumns,
                                              const QString &path)
{
    return restoreTableSnapshot(connection, table, keyColumns, loadFor(table, path));
}

qsizetype TableSnapshot::restoreTableSnapshot(Connection &connection, const QString &table, const QStringList &keyColumns,
                                              const TableSnapshotFile &file)
{
    // The same check is repeated for a file loaded elsewhere and passed in directly.
    if (file.table().compare(table, Qt::CaseInsensitive) != 0)
        throw UserError(QStringLiteral("A Cópia da Tabela %1 Não Pode Ser Restaurada na Tabela %2...").arg(file.table(), table));
    const QList<TableColumn> live = snapshotColumnsOf(connection, table);
    if (keyColumns.isEmpty())
        throw UserError(QStringLiteral("Informe a Chave para Restaurar a Tabela %1...").arg(table));

    // Where each key column and each written column sits in the file row.
    QList<int> keyAt;
    QStringList keyNames;
    for (const QString &k : keyColumns) {
        const int at = file.columnIndex(k);
        // Each key column must exist both in the file and in the live table; otherwise the restore
        // stops before any SQL runs.
        if (at < 0 || TableColumns::indexOf(live, k) < 0)
            throw UserError(QStringLiteral("A Coluna %1 da Chave Não Existe na Tabela %2 ou no Arquivo: "
                                           "Nada Foi Restaurado...")
                                .arg(k.toUpper(), table));
        keyAt << at;
        keyNames << k.toUpper();
    }
    QList<int> valueAt;
    QStringList valueNames;
    // The written columns follow the live table's order and skip server-filled columns and those
    // the file lacks.
    for (const TableColumn &c : live) {
        const int at = file.columnIndex(c.name);
        if (c.serverFilled || at < 0)
            continue;
        valueAt << at;
        valueNames << c.name;
    }

    QStringList sets;
    QList<int> setAt;
    // The :V suffix is the index in valueNames, so key columns leave gaps. With the key at index
    // 0, the SET parameters are V1, V2 and so on.
    for (int i = 0; i < valueNames.size(); ++i) {
        if (keyNames.contains(valueNames[i]))
            continue;
        sets << QStringLiteral("%1 = :V%2").arg(valueNames[i]).arg(i);
        setAt << i;
    }
    QStringList where;
    for (int i = 0; i < keyNames.size(); ++i)
        where << QStringLiteral("%1 = :K%2").arg(keyNames[i]).arg(i);
    const QString whereText = where.join(QStringLiteral(" AND "));
    // When every written column is a key there is nothing to update, so a row's presence is tested
    // with the SELECT instead.
    const QString update = sets.isEmpty() ? QString()
                                          : QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                .arg(table, sets.join(QStringLiteral(", ")), whereText);
    const QString exists = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, whereText);
    const QString insert = SqlInsert::named(table, valueNames);

    // The parameters' names, made once: a restore binds them on every row.
    QStringList keyParams;
    for (int i = 0; i < keyAt.size(); ++i)
        keyParams << QStringLiteral("K%1").arg(i);
    QStringList setParams;
    for (const int i : std::as_const(setAt))
        setParams << QStringLiteral("V%1").arg(i);

    Savepoint whole(connection);
    qsizetype written = 0;
    for (qsizetype r = 0; r < file.rowCount(); ++r) {
        const QVariantList row = file.row(r);
        SqlParams keys;
        keys.reserve(keyAt.size() + setAt.size());
        for (int i = 0; i < keyAt.size(); ++i)
            keys.addNormal(keyParams[i], row[keyAt[i]]);
        bool found;
        // A row counts as found when the UPDATE reports at least one affected row. The same
        // SqlParams carries both the K and the V values.
        if (update.isEmpty()) {
            found = !connection.select(exists, keys).isEmpty();
        } else {
            for (qsizetype i = 0; i < setAt.size(); ++i)
                keys.addNormal(setParams[i], row[valueAt[setAt[i]]]);
            found = connection.execute(update, keys) > 0;
        }
        if (!found) {
            SqlParams values;
            values.reserve(valueNames.size());
            for (int i = 0; i < valueNames.size(); ++i)
                values.addNormal(valueNames[i], row[valueAt[i]]);
            // The INSERT binds parameters named after the columns themselves, separate from the K
            // and V parameters.
            connection.execute(insert, values);
        }
        // Updated and inserted rows are counted alike.
        ++written;
    }
    whole.commit();
    return written;
}

qsizetype TableSnapshot::appendTableSnapshot(Connection &connection, const QString &table, const TableSnapshotFile &file,
                                             const QStringList &numbered, bool withKeys)
{
    if (file.table().compare(table, Qt::CaseInsensitive) != 0)
        throw UserError(QStringLiteral("A Cópia da Tabela %1 Não Pode Ser Importada na Tabela %2...").arg(file.table(), table));
    const QList<TableColumn> live = snapshotColumnsOf(connection, table);
    QList<int> valueAt;
    QStringList valueNames;
    QStringList keysWritten;
    for (const TableColumn &c : live) {
        const int at = file.columnIndex(c.name);
        // A column the caller names as numbered is treated as both a key and server-numbered. A
        // server-filled column outside the key is always skipped, while an identity key is written
        // only when withKeys is true and is then recorded in keysWritten.
        const bool numberedHere = numbered.contains(c.name, Qt::CaseInsensitive);
        const bool key = c.keyPosition > 0 || numberedHere;
        const bool serverNumbers = c.serverFilled || numberedHere;
        if (at < 0 || (serverNumbers && !(key && withKeys)))
            continue;
        valueAt << at;
        valueNames << c.name;
        if (serverNumbers)
            keysWritten << c.name;
    }
    // A file sharing no writable column with the live table is refused before anything is
    // inserted.
    if (valueNames.isEmpty())
        throw UserError(QStringLiteral("O Arquivo Não Contém Colunas da Tabela %1: Nada Foi Importado...").arg(table));
    const QString insert = SqlInsert::named(table, valueNames);

    Savepoint whole(connection);
    for (qsizetype r = 0; r < file.rowCount(); ++r) {
        const QVariantList row = file.row(r);
        SqlParams values;
        values.reserve(valueNames.size());
        for (int i = 0; i < valueNames.size(); ++i)
            values.addNormal(valueNames[i], row[valueAt[i]]);
        try {
            connection.execute(insert, values);
        } catch (const UserError &e) {
            // Only UserError is rewrapped, with the 1-based file row; other exceptions pass
            // through unchanged.
            throw UserError(QStringLiteral("Falha na Importação da Tabela %1, Linha %2: %3")
                                .arg(table)
                                .arg(r + 1)
                                .arg(e.message()));
        }
    }
    if (connection.backend() == Backend::Postgres) {
        for (const QString &key : std::as_const(keysWritten)) {
            // Only ever forward: numbers handed out before stay used. The
            // sequence is the one the column owns.
            connection.selectValue(
                QStringLiteral("SELECT setval(q.s, GREATEST(COALESCE((SELECT CAST(MAX(%1) AS BIGINT) FROM %2), 0), "
                               "nextval(q.s))) FROM (SELECT CAST(pg_get_serial_sequence(:T, :K) AS regclass) AS s) q "
                               "WHERE q.s IS NOT NULL")
                    .arg(key, table),
                {{QStringLiteral("T"), table.toLower()}, {QStringLiteral("K"), key.toLower()}});
        }
    }
    whole.commit();
    // Every file row is inserted, so the file's row count is the number written.
    return file.rowCount();
}
