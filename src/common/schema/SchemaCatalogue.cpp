#include "common/schema/SchemaCatalogue.h"

namespace {

const QString kComponent = QStringLiteral("TALVENOR");

} // namespace

// The functions stored rules call that PostgreSQL lacks. SQLite registers
// its own on every connection; here they live in the database's public
// schema, which every connection has on its search path.
void SchemaCatalogue::ensureCompatibilityFunctions(Connection &connection)
{
    if (connection.backend() != Backend::Postgres)
        return;
    const QStringList statements = {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public"),
        // The wall clock, as the rules expect of GETDATE(); LOCALTIMESTAMP
        // would stand still at the start of the transaction.
        QStringLiteral("CREATE OR REPLACE FUNCTION public.getdate() RETURNS timestamp(3) LANGUAGE sql VOLATILE "
                       "AS 'SELECT clock_timestamp()::timestamp(3)'"),
        QStringLiteral("CREATE OR REPLACE FUNCTION public.isnull(a anycompatible, b anycompatible) "
                       "RETURNS anycompatible LANGUAGE sql IMMUTABLE AS 'SELECT COALESCE(a, b)'"),
        // Over the text's Windows-1252 bytes, as the stored password digests are.
        QStringLiteral("CREATE OR REPLACE FUNCTION public.hashbytes(algorithm text, input text) RETURNS bytea "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT public.digest(convert_to(input, 'WIN1252'), "
                       "CASE upper(algorithm) WHEN 'SHA1' THEN 'sha1' WHEN 'SHA' THEN 'sha1' WHEN 'MD5' THEN 'md5' "
                       "WHEN 'SHA2_256' THEN 'sha256' WHEN 'SHA2_512' THEN 'sha512' END) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION public.hashbytes(algorithm text, input bytea) RETURNS bytea "
                       "LANGUAGE sql IMMUTABLE AS $$ SELECT public.digest(input, "
                       "CASE upper(algorithm) WHEN 'SHA1' THEN 'sha1' WHEN 'SHA' THEN 'sha1' WHEN 'MD5' THEN 'md5' "
                       "WHEN 'SHA2_256' THEN 'sha256' WHEN 'SHA2_512' THEN 'sha512' END) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION public.app_name() RETURNS text LANGUAGE sql STABLE "
                       "AS $$ SELECT current_setting('application_name') $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION public.host_name() RETURNS text LANGUAGE sql STABLE "
                       "AS $$ SELECT current_setting('qmz.login', true) $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION public.spid() RETURNS integer LANGUAGE sql STABLE "
                       "AS 'SELECT pg_backend_pid()'"),
    };
    Transaction t(connection);
    for (const QString &sql : statements)
        connection.execute(sql);
    t.commit();
}

namespace {

// The table is made first, so reading it never has to ask whether it exists.
int ensureVersionTable(Connection &connection, const QString &schema)
{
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
    mSteps.append(std::move(step));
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
    const int current = ensureVersionTable(connection, schema);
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
        return c;
    }();
    return catalogue;
}
