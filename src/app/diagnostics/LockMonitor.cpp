/*
 * Watches blocked sessions on a server whose dialect supplies a blocked-sessions query, and keeps
 * a history of them in LOG_LOCKS and LOG_LOCKS_OBJETOS. connect opens the monitor's own
 * connection, trying each stored password and then none, and returns null when every attempt
 * fails. refresh reads the current pairs and records them, so polling it builds the history as a
 * side effect. killBlocker asks the server to end a blocking session and raises a UserError when
 * the server's answer is false. indexStatement checks a table name and column list before building
 * index text, which createIndex runs on the monitor's connection.
 */
#include "app/diagnostics/LockMonitor.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlName.h"
#include "common/session/SessionState.h"

bool LockMonitor::isAvailable(const Connection &connection)
{
    // An empty query from the dialect marks a backend that cannot see other sessions;
    // unavailableMessage names SQLite as that case.
    return !connection.dialect().blockedSessionsQuery().isEmpty();
}

QString LockMonitor::unavailableMessage()
{
    return QStringLiteral("O Monitor de Bloqueios Existe Somente no Servidor PostgreSQL: o Banco de Dados Embutido "
                          "(SQLite) Não Tem Sessões de Outros Usuários Nem Bloqueios a Monitorar...");
}

std::unique_ptr<Connection> LockMonitor::connect(const SessionState &session)
{
    // The outer catch turns a failure to parse the server address or build the parameters into a
    // null result as well.
    try {
        ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(session.serverName),
                                                            session.dataDatabase, session.dictionaryDatabase);
        p.user = session.settings.sqlLogin;
        p.applicationName = session.dataApplicationName();
        p.clientLogin = session.options.login();
        QStringList passwords = session.settings.lockMonitorPasswords;
        // Empty entries are dropped so the passwordless attempt appended next runs once, last:
        // {"a", "", "b"} is tried as "a", "b", "".
        passwords.removeAll(QString());
        // Last, no password at all: the server may trust the local account.
        passwords << QString();
        for (const QString &password : std::as_const(passwords)) {
            p.password = password;
            try {
                // The first password that opens a connection wins; each refusal arrives as a
                // UserError and moves on to the next one.
                return Connection::open(p);
            } catch (const UserError &) {
                // The next password; a monitor that cannot connect only
                // shows an empty grid.
            }
        }
    } catch (const UserError &) {
    }
    return nullptr;
}

QList<LockPair> LockMonitor::currentPairs()
{
    QList<LockPair> pairs;
    // Each row must carry the aliases read below (SPID_A, QUERY_A, ESTACAO_A, SPID_B, QUERY_B,
    // ESTACAO_B, DATA_HORA, ESPERA_MS).
    const RowSet rows = mConnection.select(mConnection.dialect().blockedSessionsQuery());
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        LockPair p;
        p.blockedId = rows.value(r, QStringLiteral("SPID_A")).toLongLong();
        p.blockedQuery = rows.value(r, QStringLiteral("QUERY_A")).toString();
        p.blockedStation = rows.value(r, QStringLiteral("ESTACAO_A")).toString();
        p.blockingId = rows.value(r, QStringLiteral("SPID_B")).toLongLong();
        p.blockingQuery = rows.value(r, QStringLiteral("QUERY_B")).toString();
        p.blockingStation = rows.value(r, QStringLiteral("ESTACAO_B")).toString();
        p.since = rows.value(r, QStringLiteral("DATA_HORA")).toDateTime();
        p.waitedMs = rows.value(r, QStringLiteral("ESPERA_MS")).toLongLong();
        pairs.append(p);
    }
    return pairs;
}

void LockMonitor::recordHistory(const QList<LockPair> &pairs)
{
    if (pairs.isEmpty())
        return;
    const SqlDialect &d = mConnection.dialect();
    // All pairs' history rows are committed together at the end; an empty list returns before any
    // transaction is opened.
    Transaction t(mConnection);
    for (const LockPair &p : pairs) {
        // A pair is identified by when the wait began and the blocked session, so a later refresh
        // of the same wait finds its row and only TEMPO changes.
        const SqlParams key{{QStringLiteral("DATA_HORA"), p.since}, {QStringLiteral("SPID_A"), p.blockedId}};
        SqlParams values = key;
        values.set(QStringLiteral("TEMPO"), p.minutes());
        const qint64 updated = mConnection.execute(
            QStringLiteral("UPDATE LOG_LOCKS SET TEMPO = :TEMPO WHERE DATA_HORA = :DATA_HORA AND SPID_A = :SPID_A"),
            values);
        // No row matched: this wait is seen for the first time, so the full row is inserted with
        // both sessions' details.
        if (updated == 0) {
            values.set(QStringLiteral("QUERY_A"), p.blockedQuery);
            values.set(QStringLiteral("ESTACAO_A"), p.blockedStation);
            values.set(QStringLiteral("SPID_B"), p.blockingId);
            values.set(QStringLiteral("QUERY_B"), p.blockingQuery);
            values.set(QStringLiteral("ESTACAO_B"), p.blockingStation);
            mConnection.execute(QStringLiteral("INSERT INTO LOG_LOCKS (DATA_HORA, SPID_A, QUERY_A, ESTACAO_A, SPID_B, "
                                               "QUERY_B, ESTACAO_B, TEMPO) VALUES (:DATA_HORA, :SPID_A, :QUERY_A, "
                                               ":ESTACAO_A, :SPID_B, :QUERY_B, :ESTACAO_B, :TEMPO)"),
                                values);
        }
        // A wait's locked tables are recorded once; on later refreshes the count is above zero and
        // the tables query is skipped.
        const bool hasTables =
            mConnection
                .selectValue(QStringLiteral("SELECT COUNT(*) FROM LOG_LOCKS_OBJETOS WHERE DATA_HORA = :DATA_HORA "
                                            "AND SPID_A = :SPID_A"),
                             key)
                .toLongLong()
            > 0;
        if (hasTables)
            continue;
        const RowSet tables = mConnection.select(d.lockedTablesQuery(), {{QStringLiteral("PID"), p.blockedId}});
        for (qsizetype r = 0; r < tables.rowCount(); ++r) {
            SqlParams row = key;
            // The object name is cut to 255 characters before it is stored.
            row.set(QStringLiteral("OBJETO"), tables.value(r, 0).toString().left(255));
            mConnection.execute(QStringLiteral("INSERT INTO LOG_LOCKS_OBJETOS (DATA_HORA, SPID_A, OBJETO) "
                                               "VALUES (:DATA_HORA, :SPID_A, :OBJETO)"),
                                row);
        }
    }
    t.commit();
}

QList<LockPair> LockMonitor::refresh()
{
    const QList<LockPair> pairs = currentPairs();
    recordHistory(pairs);
    return pairs;
}

RowSet LockMonitor::history()
{
    return mConnection.select(QStringLiteral("SELECT DATA_HORA, SPID_A, QUERY_A, ESTACAO_A, SPID_B, QUERY_B, "
                                             "ESTACAO_B, TEMPO FROM LOG_LOCKS ORDER BY DATA_HORA, SPID_A"));
}

RowSet LockMonitor::historyTables(const QDateTime &since, qint64 blockedId)
{
    return mConnection.select(QStringLiteral("SELECT OBJETO FROM LOG_LOCKS_OBJETOS WHERE DATA_HORA = :DATA_HORA "
                                             "AND SPID_A = :SPID_A ORDER BY OBJETO"),
                              {{QStringLiteral("DATA_HORA"), since}, {QStringLiteral("SPID_A"), blockedId}});
}

QString LockMonitor::killQuestion(qint64 blockingId)
{
    return QStringLiteral("Confirma o Encerramento do Processo Bloqueador %1? O Que Ele Não Gravou Será Desfeito...")
        .arg(blockingId);
}

void LockMonitor::killBlocker(qint64 blockingId)
{
    const QVariant accepted = mConnection.selectValue(mConnection.dialect().terminateSessionQuery(),
                                                      {{QStringLiteral("PID"), blockingId}});
    if (!accepted.toBool())
        throw UserError(QStringLiteral("Não Foi Possível Encerrar o Processo %1...").arg(blockingId));
}

QString LockMonitor::indexStatement(const SqlDialect &dialect, const QString &schema, const QString &table,
                                    const QString &fields)
{
    // Both inputs are trimmed and uppercased; an empty table or field list yields an empty
    // statement, which createIndex reports as false without touching the server.
    const QString name = table.trimmed().toUpper();
    const QString list = fields.trimmed().toUpper();
    if (name.isEmpty() || list.isEmpty())
        return {};
    const QString refused = QStringLiteral("%1 Não é um Nome Válido: Use Somente Letras, Números e _...");
    SqlName::require(name, dialect, SqlName::Form::Plain, refused);
    QStringList columns;
    // Each comma-separated column is trimmed and checked on its own: " pedido , data" becomes the
    // columns PEDIDO and DATA.
    for (const QString &field : list.split(QLatin1Char(','))) {
        const QString column = field.trimmed();
        SqlName::require(column, dialect, SqlName::Form::Plain, refused);
        columns << column;
    }
    // A name the server would cut short could meet another index's.
    const QString index = QStringLiteral("IX_") + name + QStringLiteral("_99");
    SqlName::require(index, dialect, SqlName::Form::Plain,
                     QStringLiteral("O Nome do Índice %1 Ficaria Longo Demais..."));
    return dialect.createIndex(schema, index, name, columns, false);
}

bool LockMonitor::createIndex(const QString &table, const QString &fields)
{
    // The index goes into the schema of the connection's own database.
    const QString sql = indexStatement(mConnection.dialect(), mConnection.schemaOf(mConnection.params().database),
                                       table, fields);
    if (sql.isEmpty())
        return false;
    mConnection.execute(sql);
    return true;
}
