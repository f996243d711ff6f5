#include "common/schema/SchemaCatalogue.h"

#include <stdexcept>

namespace {

const QString kComponent = QStringLiteral("TALVENOR");

} // namespace

// The functions stored rules call that the server lacks (see
// SqlDialect::compatibilityFunctions()).
void SchemaCatalogue::ensureCompatibilityFunctions(Connection &connection)
{
    const QStringList statements = connection.dialect().compatibilityFunctions();
    if (statements.isEmpty())
        return;
    Transaction t(connection);
    for (const QString &sql : statements)
        connection.execute(sql);
    t.commit();
}

namespace {

// The table is made first, so reading it never has to ask whether it exists.
// A database that has tables but no version table belongs to another
// program: it is refused as it is, never given tables of ours.
int ensureVersionTable(Connection &connection, const QString &database, const QString &schema)
{
    const SqlDialect &dialect = connection.dialect();
    if (!connection.tableExists(database, QStringLiteral("VERSAO_ESQUEMA"))
        && connection.selectValue(dialect.tableCountQuery(schema), {{QStringLiteral("S"), schema}}).toLongLong() > 0)
        throw UserError(QStringLiteral("Não Foi Possível Abrir o Banco de Dados %1: ele não é um banco de dados do "
                                       "TALVENOR...")
                            .arg(database));
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.VERSAO_ESQUEMA (COMPONENTE VARCHAR(50) NOT NULL "
                                      "PRIMARY KEY, VERSAO INTEGER NOT NULL)")
                           .arg(schema));
    return connection
        .selectValue(QStringLiteral("SELECT VERSAO FROM %1.VERSAO_ESQUEMA WHERE COMPONENTE = :C").arg(schema),
                     {{QStringLiteral("C"), kComponent}})
        .toInt();
}

} // namespace

SchemaWriter::SchemaWriter(Connection &connection, const QString &database)
    : mConnection(connection), mSchema(connection.schemaOf(database))
{
}

void SchemaWriter::createTable(const TableSpec &table)
{
    const SqlDialect &d = dialect();
    mConnection.execute(table.createStatement(d, mSchema));
    for (const IndexSpec &index : table.indexes())
        mConnection.execute(d.createIndex(mSchema, index.name, table.name(), index.columns, index.unique));
}

void SchemaWriter::addColumn(const QString &table, const ColumnSpec &column)
{
    mConnection.execute(QStringLiteral("ALTER TABLE %1.%2 ADD %3")
                            .arg(mSchema, table, TableSpec::columnDefinition(dialect(), column)));
}

void SchemaCatalogue::add(SchemaStep step)
{
    // Steps come from several files; an upgrade must apply them in version
    // order whatever the order they were added in, and two steps with one
    // number would leave one of them unapplied on some installations.
    auto at = mSteps.begin();
    for (; at != mSteps.end(); ++at) {
        if (at->role == step.role && at->version == step.version)
            throw std::logic_error("two schema steps share a role and version");
        if (at->role == step.role && at->version > step.version)
            break;
    }
    mSteps.insert(at, std::move(step));
}

int SchemaCatalogue::latestVersion(SchemaRole role) const
{
    int latest = 0;
    for (const SchemaStep &step : mSteps) {
        if (step.role == role)
            latest = std::max(latest, step.version);
    }
    return latest;
}

int SchemaCatalogue::upgrade(Connection &connection, SchemaRole role, const QString &database) const
{
    const QString schema = connection.schemaOf(database);
    const int current = ensureVersionTable(connection, database, schema);
    if (current > latestVersion(role))
        throw UserError(QStringLiteral("O Banco de Dados %1 Foi Atualizado por uma Versão Mais Nova do TALVENOR. "
                                       "Atualize o Programa Antes de Usá-lo...")
                            .arg(database));
    int applied = 0;
    for (const SchemaStep &step : mSteps) {
        if (step.role != role || step.version <= current)
            continue;
        Transaction t(connection);
        SchemaWriter writer(connection, database);
        step.apply(writer);
        const SqlParams params{{QStringLiteral("C"), kComponent}, {QStringLiteral("V"), step.version}};
        if (connection.execute(QStringLiteral("UPDATE %1.VERSAO_ESQUEMA SET VERSAO = :V WHERE COMPONENTE = :C").arg(schema),
                               params)
            == 0)
            connection.execute(
                QStringLiteral("INSERT INTO %1.VERSAO_ESQUEMA (COMPONENTE, VERSAO) VALUES (:C, :V)").arg(schema), params);
        t.commit();
        ++applied;
    }
    // A dictionary change and its audit row in QMZ_LOG_DICIONARIO are one
    // commit; the local dictionary is written by the same designers.
    if (role == SchemaRole::Dictionary || role == SchemaRole::LogDictionary || role == SchemaRole::LocalDictionary)
        connection.requireAtomicCommit(database);
    return applied;
}

const SchemaCatalogue &SchemaCatalogue::standard()
{
    static const SchemaCatalogue catalogue = [] {
        SchemaCatalogue c;
        addConfigSchema(c);
        addSessionSchema(c);
        addLogSchema(c);
        addDictionarySchema(c);
        addModuleSchema(c);
        addIntegrationSchema(c);
        addGridSchema(c);
        addEdiSchema(c);
        return c;
    }();
    return catalogue;
}
