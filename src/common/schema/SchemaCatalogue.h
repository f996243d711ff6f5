// The versioned list of every table the program reads or writes.
//
// Each named database of an installation keeps, in VERSAO_ESQUEMA, the
// number of the last step applied to it. upgrade() applies the steps after
// that number, each in its own transaction together with the new number, so
// an interrupted upgrade resumes where it stopped and an upgrade never
// drops or rewrites what exists. A database whose number is higher than this
// program knows is refused: an older program must not write a newer schema.
#pragma once

#include "common/db/Connection.h"
#include "common/schema/TableSpec.h"

// Packages: the package database, outside any installation (its steps are
// the designer's, PackageSchema).
enum class SchemaRole { Config, Data, Dictionary, LogData, LogDictionary, LocalDictionary, Packages };

// What a step uses to change one named database.
class SchemaWriter
{
public:
    SchemaWriter(Connection &connection, const QString &database);

    Connection &connection() const { return mConnection; }
    const SqlDialect &dialect() const { return mConnection.dialect(); }
    // The qualifier of this database's tables on this connection.
    const QString &schema() const { return mSchema; }

    void createTable(const TableSpec &table);
    void addColumn(const QString &table, const ColumnSpec &column);
    // A statement written for this backend (for what TableSpec cannot say).
    void execute(const QString &sql) { mConnection.execute(sql); }

private:
    Connection &mConnection;
    QString mSchema;
};

struct SchemaStep
{
    SchemaRole role;
    int version;
    QString description;
    std::function<void(SchemaWriter &)> apply;
};

class SchemaCatalogue
{
public:
    // Every step the program knows, in order.
    static const SchemaCatalogue &standard();

    void add(SchemaStep step);
    int latestVersion(SchemaRole role) const;
    const QList<SchemaStep> &steps() const { return mSteps; }

    // `database` must be the connection's own database or one it reaches.
    // Returns the number of steps applied.
    int upgrade(Connection &connection, SchemaRole role, const QString &database) const;

    // Once per database, before its upgrades: the compatibility functions
    // where the backend does not register them per connection.
    static void ensureCompatibilityFunctions(Connection &connection);

private:
    QList<SchemaStep> mSteps;
};

// The standard steps, by area; each area appends its own.
void addConfigSchema(SchemaCatalogue &catalogue);
void addSessionSchema(SchemaCatalogue &catalogue);
void addLogSchema(SchemaCatalogue &catalogue);
void addDictionarySchema(SchemaCatalogue &catalogue);
// The document store and the reminders (data role).
void addModuleSchema(SchemaCatalogue &catalogue);
// The outbox, the stores and their stock movements (data), and the target
// table of each integration type (dictionary).
void addIntegrationSchema(SchemaCatalogue &catalogue);
// The flexible grid's work table (data).
void addGridSchema(SchemaCatalogue &catalogue);
// The EDI layouts (dictionary) and the EDI robot's tables (data).
void addEdiSchema(SchemaCatalogue &catalogue);

// CUSTOMIZADO, the creation and change stamps, INFO_TECNICA and AJUDA: the
// audit columns of every object row of the dictionary.
void addAuditColumns(TableSpec &table);
