#include "designer/PackageSchema.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/schema/DictionaryTables.h"
#include "designer/DictionaryKinds.h"

namespace {

// A step's tables are the dictionary's as its creating steps declare them:
// a later dictionary step that adds a column to a packaged table adds the
// package step that adds it here.
void createPackageTables(SchemaWriter &w)
{
    w.createTable(TableSpec(QStringLiteral("TRP"))
                      .identity(QStringLiteral("TRP"))
                      .text(QStringLiteral("DESCRICAO"), 100)
                      .longText(QStringLiteral("COMPLEMENTO"))
                      .dateTime(QStringLiteral("DATA_HORA"))
                      .text(QStringLiteral("USUARIO"), 50)
                      .index(QStringLiteral("IX_TRP_USUARIO"), {QStringLiteral("USUARIO")}));
    // CHAVE is the object's key as text, empty for a table packaged whole;
    // RESUMO the SHA-256 of its rows in hexadecimal.
    w.createTable(TableSpec(QStringLiteral("TRP_RESUMOS"))
                      .integer(QStringLiteral("TRP")).notNull()
                      .text(QStringLiteral("TABELA"), 50).notNull()
                      .text(QStringLiteral("CHAVE"), 255).notNull()
                      .integer(QStringLiteral("LINHAS")).notNull()
                      .text(QStringLiteral("RESUMO"), 64).notNull()
                      .primaryKey({QStringLiteral("TRP"), QStringLiteral("TABELA"), QStringLiteral("CHAVE")}));
    for (const QString &table : DictionaryKinds::packagedTables())
        w.createTable(PackageSchema::packagedTable(table));
}

bool isSqliteFile(Connection &connection)
{
    return connection.backend() == Backend::Sqlite;
}

// SQLite's own checks of a package file, before anything is written to it.
void checkPackageFile(Connection &connection)
{
    const QString file = connection.params().server.databaseFile(connection.params().database);
    const qint32 id = connection.selectValue(QStringLiteral("PRAGMA main.application_id")).toInt();
    if (id != PackageSchema::kApplicationId) {
        const qint64 tables = connection.selectValue(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master")).toLongLong();
        if (id != 0 || tables != 0)
            throw UserError(QStringLiteral("O Arquivo %1 Não É um Pacote de Objetos do TALVENOR...").arg(file));
    }
    const RowSet check = connection.select(QStringLiteral("PRAGMA main.quick_check"));
    if (check.rowCount() != 1 || check.firstValue().toString() != QLatin1String("ok"))
        throw UserError(QStringLiteral("O Arquivo %1 Está Danificado: Nada Foi Lido...").arg(file));
    if (id == 0)
        connection.execute(QStringLiteral("PRAGMA main.application_id = %1").arg(PackageSchema::kApplicationId));
}

} // namespace

namespace PackageSchema {

const SchemaCatalogue &catalogue()
{
    static const SchemaCatalogue kCatalogue = [] {
        SchemaCatalogue c;
        c.add({SchemaRole::Packages, 1, QStringLiteral("pacotes de objetos"), createPackageTables});
        return c;
    }();
    return kCatalogue;
}

TableSpec packagedTable(const QString &table)
{
    const TableSpec &dictionary = DictionaryTables::created(table);
    TableSpec packaged(dictionary.name());
    packaged.integer(QStringLiteral("TRP")).notNull();
    for (ColumnSpec column : dictionary.columns()) {
        // A package keeps the numbers it is given; it numbers nothing.
        if (column.type == ColumnType::Identity)
            column.type = ColumnType::Integer;
        packaged.column(column);
    }
    packaged.primaryKey(QStringList{QStringLiteral("TRP")} + dictionary.primaryKey());
    return packaged;
}

void prepare(Connection &connection)
{
    if (isSqliteFile(connection))
        checkPackageFile(connection);
    catalogue().upgrade(connection, SchemaRole::Packages, connection.params().database);
}

} // namespace PackageSchema
