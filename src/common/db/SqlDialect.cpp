#include "common/db/SqlDialect.h"

#include "common/db/SqlText.h"

#include <algorithm>

namespace {

QString indexColumns(const QStringList &columns)
{
    return columns.join(QStringLiteral(", "));
}

class SqliteDialect final : public SqlDialect
{
public:
    Backend backend() const override { return Backend::Sqlite; }

    QString currentTimestamp() const override
    {
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now','localtime')");
    }

    QString localClockMilliseconds() const override
    {
        return QStringLiteral("CAST(round((julianday('now','localtime') - 2440587.5) * 86400000.0) AS INTEGER)");
    }

    // SQLite keeps names of any length. PostgreSQL's limit is taken here too,
    // so that a dictionary valid on the embedded installation stays valid
    // when it moves to a server.
    int maxIdentifierBytes() const override { return 63; }

    QString placeholder(int index) const override { return QLatin1Char('?') + QString::number(index); }

    QString ownColumnType(ColumnType type) const override
    {
        switch (type) {
        case ColumnType::Identity:
        case ColumnType::Integer:
            return QStringLiteral("INTEGER");
        case ColumnType::DateTime:
            return QStringLiteral("DATETIME");
        case ColumnType::Blob:
            return QStringLiteral("BLOB");
        default:
            return {};
        }
    }

    // AUTOINCREMENT keeps a deleted row's number from being handed out again,
    // which the logs and audit rows that quote numbers rely on.
    QString identityColumn(const QString &name) const override
    {
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    }

    QString defaultNow() const override
    {
        return QStringLiteral("DEFAULT (strftime('%Y-%m-%d %H:%M:%f','now','localtime'))");
    }

    QString createIndex(const QString &schema, const QString &index, const QString &table,
                        const QStringList &columns, bool unique) const override
    {
        return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2.%3 ON %4 (%5)")
            .arg(unique ? QStringLiteral("UNIQUE ") : QString(), schema, index, table, indexColumns(columns));
    }

    QString tableColumnsQuery() const override
    {
        return QStringLiteral("SELECT name AS NAME, type AS TYPE, NULL AS SIZE FROM pragma_table_info(:T)");
    }

    QString columnTypeQuery() const override
    {
        return QStringLiteral("SELECT type AS TYPE FROM pragma_table_info(:T, :S) WHERE upper(name) = upper(:C)");
    }

    QString tableCountQuery(const QString &schema) const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type = 'table'").arg(schema);
    }

    DbErrorKind classify(const QString &nativeCode, const QString &verb) const override
    {
        const int code = nativeCode.toInt();
        switch (code) {
        case 787: // SQLITE_CONSTRAINT_FOREIGNKEY
            return verb == QLatin1String("DELETE") ? DbErrorKind::DeleteReferenced : DbErrorKind::ForeignKey;
        case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
        case 2067: // SQLITE_CONSTRAINT_UNIQUE
        case 2579: // SQLITE_CONSTRAINT_ROWID
            return DbErrorKind::UniqueViolation;
        case 1299: // SQLITE_CONSTRAINT_NOTNULL
            return DbErrorKind::NotNull;
        case 14:   // SQLITE_CANTOPEN
        case 26:   // SQLITE_NOTADB
            return DbErrorKind::ConnectionFailed;
        default:
            break;
        }
        switch (code & 0xff) {
        case 5: // SQLITE_BUSY and its extended forms
        case 6: // SQLITE_LOCKED
            return DbErrorKind::Busy;
        default:
            return DbErrorKind::Other;
        }
    }

    QString routineKindQuery() const override { return {}; }
    QString routineCall(const QString &, const QString &, const QString &) const override { return {}; }

    // Registered by every connection itself (SqliteConnection).
    QStringList compatibilityFunctions() const override { return {}; }

    // Counted in milliseconds first: julianday()'s fraction of a day would
    // put a whole second a hair below itself.
    QString periodStart(DatePeriod period, const QString &e) const override
    {
        switch (period) {
        case DatePeriod::Day:
            return QStringLiteral("date(%1)").arg(e);
        case DatePeriod::Week:
            // strftime's %w counts from Sunday = 0; Monday starts the week.
            return QStringLiteral("date(%1, '-' || ((CAST(strftime('%w', %1) AS INTEGER) + 6) % 7) || ' days')").arg(e);
        case DatePeriod::Month:
            return QStringLiteral("date(%1, 'start of month')").arg(e);
        case DatePeriod::Quarter:
            return QStringLiteral("date(%1, 'start of month', '-' || ((CAST(strftime('%m', %1) AS INTEGER) - 1) % 3) "
                                  "|| ' months')")
                .arg(e);
        case DatePeriod::Year:
            return QStringLiteral("date(%1, 'start of year')").arg(e);
        }
        return e;
    }
    // The connection registers it (SqliteConnection).
    QString exactSum(const QString &e) const override { return QStringLiteral("DECIMAL_SUM(%1)").arg(e); }
    QString caseFolded(const QString &e) const override { return QStringLiteral("UPPER(%1)").arg(e); }

    QString wholeSecondsBetween(const QString &from, const QString &to) const override
    {
        return QStringLiteral("(CAST(round((julianday(%2) - julianday(%1)) * 86400000.0) AS INTEGER) / 1000)")
            .arg(from, to);
    }

    // One process, one writer at a time: nothing for a lock monitor to see.
    QString blockedSessionsQuery() const override { return {}; }
    QString lockedTablesQuery() const override { return {}; }
    QString terminateSessionQuery() const override { return {}; }

    QString temporarySchema() const override { return QStringLiteral("temp"); }
    QString lockingRead() const override { return {}; }
    QString adaptDictionarySql(const QString &text) const override
    {
        if (!text.contains(QLatin1String("ISNULL"), Qt::CaseInsensitive))
            return text;
        return SqlText::replaceFunctionName(text, QStringLiteral("ISNULL"), QStringLiteral("IFNULL"));
    }
};

class PostgresDialect final : public SqlDialect
{
public:
    Backend backend() const override { return Backend::Postgres; }

    // The wall clock: LOCALTIMESTAMP stands still at the transaction's start.
    QString currentTimestamp() const override { return QStringLiteral("clock_timestamp()::timestamp(3)"); }

    QString localClockMilliseconds() const override
    {
        return QStringLiteral("CAST(EXTRACT(EPOCH FROM clock_timestamp()::timestamp) * 1000 AS BIGINT)");
    }

    // NAMEDATALEN - 1: a longer name is silently cut and may meet another.
    int maxIdentifierBytes() const override { return 63; }

    QString placeholder(int index) const override { return QLatin1Char('$') + QString::number(index); }

    QString ownColumnType(ColumnType type) const override
    {
        switch (type) {
        case ColumnType::Identity:
        case ColumnType::Integer:
            return QStringLiteral("BIGINT");
        case ColumnType::DateTime:
            return QStringLiteral("TIMESTAMP(3)");
        case ColumnType::Blob:
            return QStringLiteral("BYTEA");
        default:
            return {};
        }
    }

    QString identityColumn(const QString &name) const override
    {
        return name + QStringLiteral(" BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    }

    QString defaultNow() const override { return QStringLiteral("DEFAULT LOCALTIMESTAMP(3)"); }

    QString createIndex(const QString &schema, const QString &index, const QString &table,
                        const QStringList &columns, bool unique) const override
    {
        return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3.%4 (%5)")
            .arg(unique ? QStringLiteral("UNIQUE ") : QString(), index, schema, table, indexColumns(columns));
    }

    QString tableColumnsQuery() const override
    {
        return QStringLiteral("SELECT column_name AS NAME, data_type AS TYPE, "
                              "COALESCE(character_maximum_length, numeric_precision) AS SIZE "
                              "FROM information_schema.columns WHERE table_schema = current_schema() "
                              "AND table_name = lower(:T) ORDER BY ordinal_position");
    }

    QString columnTypeQuery() const override
    {
        return QStringLiteral("SELECT data_type AS TYPE FROM information_schema.columns WHERE table_schema = lower(:S) "
                              "AND table_name = lower(:T) AND column_name = lower(:C)");
    }

    QString tableCountQuery(const QString &schema) const override
    {
        (void)schema;
        return QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = lower(:S)");
    }

    DbErrorKind classify(const QString &sqlState, const QString &verb) const override
    {
        if (sqlState == QLatin1String("23503"))
            return verb == QLatin1String("DELETE") ? DbErrorKind::DeleteReferenced : DbErrorKind::ForeignKey;
        if (sqlState == QLatin1String("23505"))
            return DbErrorKind::UniqueViolation;
        if (sqlState == QLatin1String("23502"))
            return DbErrorKind::NotNull;
        if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01")
            || sqlState == QLatin1String("57014"))
            return DbErrorKind::Busy;
        if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01")
            || sqlState == QLatin1String("3D000") || sqlState == QLatin1String("28P01")
            || sqlState == QLatin1String("28000"))
            return DbErrorKind::ConnectionFailed;
        return DbErrorKind::Other;
    }

    // Unquoted names are folded to lower case, as the server folds them.
    QString routineKindQuery() const override
    {
        return QStringLiteral("SELECT p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                              "WHERE p.proname = lower(:NAME) AND p.pronargs = :ARGS "
                              "AND n.nspname = ANY (current_schemas(false)) LIMIT 1");
    }

    // A procedure ('p') is called; a function's rows are selected.
    QString routineCall(const QString &kind, const QString &name, const QString &arguments) const override
    {
        return (kind == QLatin1String("p") ? QStringLiteral("CALL %1(%2)") : QStringLiteral("SELECT * FROM %1(%2)"))
            .arg(name, arguments);
    }

    // Created once per database, in its public schema, which every
    // connection has on its search path.
    QStringList compatibilityFunctions() const override
    {
        return {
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
    }

    QString periodStart(DatePeriod period, const QString &e) const override
    {
        // date_trunc's week is ISO's, which starts on Monday.
        static const char *const fields[] = {"day", "week", "month", "quarter", "year"};
        return QStringLiteral("CAST(date_trunc('%1', %2) AS DATE)")
            .arg(QLatin1String(fields[static_cast<int>(period)]), e);
    }
    QString exactSum(const QString &e) const override { return QStringLiteral("SUM(%1)").arg(e); }
    QString caseFolded(const QString &e) const override
    {
        return QStringLiteral("UPPER(%1 COLLATE \"und-x-icu\")").arg(e);
    }

    QString wholeSecondsBetween(const QString &from, const QString &to) const override
    {
        return QStringLiteral("CAST(trunc(EXTRACT(EPOCH FROM (%2 - %1))) AS BIGINT)").arg(from, to);
    }

    // The statement's start is the key of a blocking in the history, so it is
    // cut to the millisecond that a TIMESTAMP(3) column keeps and compares.
    // The workstation is what the server knows of the client: its host and
    // the application name the connection gave. The activity view is read
    // once per statement while the blocking ids are read live, so a session
    // that began to wait after that reading would show its previous
    // statement; only sessions the view itself shows waiting are taken.
    QString blockedSessionsQuery() const override
    {
        return QStringLiteral(
            "SELECT A.pid AS SPID_A, COALESCE(A.query, '') AS QUERY_A, "
            "left(concat_ws(' ', COALESCE(A.client_hostname, host(A.client_addr), 'local'), "
            "NULLIF(A.application_name, '')), 255) AS ESTACAO_A, "
            "B.pid AS SPID_B, COALESCE(B.query, '') AS QUERY_B, "
            "left(concat_ws(' ', COALESCE(B.client_hostname, host(B.client_addr), 'local'), "
            "NULLIF(B.application_name, '')), 255) AS ESTACAO_B, "
            "date_trunc('milliseconds', COALESCE(A.query_start, A.xact_start, A.backend_start))::timestamp(3) "
            "AS DATA_HORA, "
            "CAST(EXTRACT(EPOCH FROM (clock_timestamp() - COALESCE(A.query_start, A.xact_start, "
            "A.backend_start))) * 1000 AS BIGINT) AS ESPERA_MS "
            "FROM pg_stat_activity A CROSS JOIN LATERAL unnest(pg_blocking_pids(A.pid)) AS X(PID) "
            "JOIN pg_stat_activity B ON B.pid = X.PID "
            "WHERE A.datname = current_database() AND A.wait_event_type = 'Lock' ORDER BY A.pid, B.pid");
    }

    QString lockedTablesQuery() const override
    {
        return QStringLiteral("SELECT DISTINCT n.nspname || '.' || c.relname AS OBJETO FROM pg_locks l "
                              "JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE l.pid = :PID AND c.relkind IN ('r', 'p') ORDER BY 1");
    }

    // Waits (up to five seconds) until the session is gone, so that a look
    // right after no longer finds what it blocked.
    QString terminateSessionQuery() const override
    {
        return QStringLiteral("SELECT pg_terminate_backend(CAST(:PID AS INTEGER), 5000)");
    }

    QString adaptDictionarySql(const QString &text) const override { return text; }
    QString temporarySchema() const override { return QStringLiteral("pg_temp"); }
    QString lockingRead() const override { return QStringLiteral(" FOR UPDATE"); }
};

} // namespace

QString SqlDialect::columnType(ColumnType type, int size, int scale) const
{
    switch (type) {
    case ColumnType::Numeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(size > 0 ? size : 15).arg(scale);
    case ColumnType::Whole:
        return QStringLiteral("NUMERIC(%1)").arg(size > 0 ? size : 15);
    case ColumnType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case ColumnType::Flag:
        return QStringLiteral("VARCHAR(1)");
    case ColumnType::LongText:
        return QStringLiteral("TEXT");
    case ColumnType::Float:
        return QStringLiteral("FLOAT");
    default:
        return ownColumnType(type);
    }
}

const SqlDialect &SqlDialect::forBackend(Backend backend)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    return backend == Backend::Sqlite ? static_cast<const SqlDialect &>(sqlite) : postgres;
}

int SqlDialect::portableIdentifierBytes()
{
    return std::min(forBackend(Backend::Sqlite).maxIdentifierBytes(), forBackend(Backend::Postgres).maxIdentifierBytes());
}
