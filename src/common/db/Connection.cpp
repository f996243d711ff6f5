#include "common/db/Connection.h"

#include "common/db/SqlInsert.h"
#include "common/db/SqlName.h"
#include "common/db/SqlText.h"
#include "common/db/SqliteConnection.h"
#include "common/db/PostgresConnection.h"

#include <QScopeGuard>

#include <utility>

namespace {

void checkName(const QString &name, const SqlDialect &dialect)
{
    // Named databases are joined into ATTACH and search_path texts, savepoints
    // into their statements.
    SqlName::require(name, dialect, SqlName::Form::Plain, QStringLiteral("Nome de Banco de Dados Inválido: \"%1\"..."));
}

} // namespace

const QString Connection::kBusyMessage =
    QStringLiteral("O Banco de Dados Está em Uso por Outra Gravação. Aguarde e Tente Novamente...");

std::unique_ptr<Connection> Connection::open(const ConnectionParams &params)
{
    const SqlDialect &dialect = SqlDialect::forBackend(params.server.backend());
    checkName(params.database, dialect);
    for (const QString &name : params.attached)
        checkName(name, dialect);
    if (params.server.backend() == Backend::Sqlite)
        return std::make_unique<SqliteConnection>(params);
    return std::make_unique<PostgresConnection>(params);
}

Connection::Connection(ConnectionParams params) : mParams(std::move(params)) {}

Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::clone() const
{
    ConnectionParams params = mParams;
    params.createMissing = false;
    std::unique_ptr<Connection> copy = open(params);
    copy->mObserver = mObserver;
    return copy;
}

const Connection::Prepared &Connection::prepare(const QString &sql)
{
    return mPrepared.get(sql, [&] {
        const SqlDialect &d = dialect();
        const SqlText::Positional positional =
            SqlText::toPositional(sql, [&d](int index) { return d.placeholder(index); });
        return Prepared{positional.text, positional.names, SqlText::leadingKeyword(sql)};
    });
}

const QVariant &Connection::NamedValues::at(qsizetype i) const
{
    static const QVariant null;
    const QString &name = names.at(i);
    // Callers mostly set the values in the order the statement names them
    // (generated inserts and keyed reads always do), so each is looked for
    // where its place says first.
    const auto &items = params.items();
    if (i < items.size() && items.at(i).first == name)
        return items.at(i).second;
    if (const QVariant *value = params.find(name))
        return *value;
    if (const QVariant *value = defaults ? defaults->find(name) : nullptr)
        return *value;
    return null;
}

QVariantList Connection::NamedValues::toList() const
{
    QVariantList values;
    values.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        values << at(i);
    return values;
}

std::unique_ptr<Cursor> Connection::run(const QString &sql, const SqlParams &params, qint64 *changedRows,
                                        Guard guard, const SqlParams *defaults)
{
    if (mObserver)
        mObserver(sql, params);
    const Prepared &p = prepare(sql);
    const NamedValues values{p.names, params, defaults};
    // Outside a transaction a failed statement takes nothing with it; in a
    // whole one, it takes the transaction anyway.
    if (!mAwaitingWrite) {
        if (guard == Guard::Statement && inTransaction() && !mWhole)
            return backendRunGuardedStatement(p.text, values.toList(), p.verb, changedRows,
                                              guardName(mSavepointDepth + 1));
        return runNamedStatement(p.text, values, p.verb, changedRows);
    }
    // Nothing written yet: a failed read takes nothing with it, and a write
    // that fails is the transaction's only work, so the guard is giving the
    // lock back.
    try {
        return runNamedStatement(p.text, values, p.verb, changedRows);
    } catch (...) {
        if (!mAwaitingWrite)
            awaitFirstWriteAgain();
        throw;
    }
}

std::unique_ptr<Cursor> Connection::runNamedStatement(const QString &sql, const NamedValues &values,
                                                      const QString &verb, qint64 *changedRows)
{
    return runStatement(sql, values.toList(), verb, changedRows);
}

QVariantList Connection::valuesOf(const Prepared &p, const SqlParams &params) const
{
    return NamedValues{p.names, params, nullptr}.toList();
}

QString Connection::guardName(int depth)
{
    // Names by depth: a guard never shadows a savepoint a caller holds. Made
    // once: every guarded write names one.
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i <= 16; ++i)
            list << QStringLiteral("TALVENOR_SP%1").arg(i);
        return list;
    }();
    return depth < names.size() ? names.at(depth) : QStringLiteral("TALVENOR_SP%1").arg(depth);
}

Connection::Positional Connection::positional(const QString &sql, const SqlParams &params)
{
    const Prepared &p = prepare(sql);
    return {p.text, valuesOf(p, params), p.verb};
}

QVariantList Connection::writeShared(const QString &table, const QString &sql, const SqlParams &params,
                                     const QStringList &returning, qint64 *changedRows, const QString &replaySql,
                                     bool mustTouchRow)
{
    if (!backendSharesGuards() || !inTransaction() || mWhole) {
        if (returning.isEmpty()) {
            *changedRows = executeGuarded(sql, params);
            return {};
        }
        const RowSet rows = insertReturningGuarded(table, sql, params, returning);
        *changedRows = rows.rowCount();
        return rows.isEmpty() ? QVariantList() : rows.rows().first();
    }
    // A dataset posts row after row with the same text: it is looked up
    // once, not per row.
    if (sql != mSharedSql || returning != mSharedReturning || mSharedPrepared.text.isEmpty()) {
        mSharedSql = sql;
        mSharedReturning = returning;
        mSharedText =
            returning.isEmpty() ? sql : sql + dialect().returning(returning.join(QStringLiteral(", ")));
        mSharedPrepared = prepare(mSharedText);
    }
    if (mObserver)
        mObserver(mSharedText, params);
    const Prepared &p = mSharedPrepared;
    QVariantList returned;
    const qint64 changed = backendRunShared(p.text, NamedValues{p.names, params, nullptr}, p.verb,
                                            returning.isEmpty() ? nullptr : &returned, mSavepointDepth + 1);
    // A write that changed nothing has nothing to make again, and is not
    // to be asked to change a row then.
    backendKeepShared({replaySql, params, returning, returned, mustTouchRow && changed > 0});
    *changedRows = changed;
    return returned;
}

qint64 Connection::backendRunShared(const QString &sql, const NamedValues &values, const QString &verb,
                                    QVariantList *returned, int depth)
{
    qint64 changed = 0;
    std::unique_ptr<Cursor> cursor =
        backendRunGuardedStatement(sql, values.toList(), verb, returned ? nullptr : &changed, guardName(depth));
    if (!returned || !cursor || !cursor->next())
        return changed;
    for (int i = 0; i < cursor->columnCount(); ++i)
        *returned << cursor->value(i);
    return 1;
}

void Connection::backendKeepShared(SharedWrite) {}

std::unique_ptr<Cursor> Connection::backendRunGuardedStatement(const QString &sql, const QVariantList &values,
                                                               const QString &verb, qint64 *changedRows,
                                                               const QString &)
{
    std::unique_ptr<Cursor> cursor;
    backendRunGuarded([&] { cursor = runStatement(sql, values, verb, changedRows); });
    return cursor;
}

std::unique_ptr<Cursor> Connection::queryPositional(const QString &sql, const QVariantList &values)
{
    if (mObserver)
        mObserver(sql, {});
    return runStatement(sql, values, SqlText::leadingKeyword(sql), nullptr);
}

void Connection::executePositionalBatch(const QList<PositionalStatement> &statements)
{
    if (mObserver) {
        for (const PositionalStatement &st : statements)
            mObserver(st.sql, {});
    }
    if (statements.size() > 1 && inTransaction()) {
        backendRunBatch(statements);
        return;
    }
    for (const PositionalStatement &st : statements) {
        qint64 changed = 0;
        runStatement(st.sql, st.values, SqlText::leadingKeyword(st.sql), &changed);
    }
}

void Connection::insertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    // Names are joined into the text; the caller's checks are not relied on.
    SqlName::require(table, dialect(), SqlName::Form::Qualified, QStringLiteral("Nome de tabela inválido: %1"));
    for (const QString &column : columns)
        SqlName::require(column, dialect(), SqlName::Form::Plain, QStringLiteral("Nome de campo inválido: %1"));
    const QString insert = SqlInsert::positional(dialect(), table, columns, 1);
    if (mObserver) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            mObserver(insert, {});
    }
    // A row with no column to give has nothing to stream.
    if (!columns.isEmpty() && rows.size() > 1 && inTransaction() && backendInsertRows(table, columns, rows))
        return;
    QList<PositionalStatement> statements;
    statements.reserve(rows.size());
    for (const QVariantList &row : rows)
        statements.append({insert, row});
    if (statements.size() > 1 && inTransaction()) {
        backendRunBatch(statements);
        return;
    }
    for (const PositionalStatement &st : std::as_const(statements)) {
        qint64 changed = 0;
        runStatement(st.sql, st.values, QStringLiteral("INSERT"), &changed);
    }
}

void Connection::backendRunBatch(const QList<PositionalStatement> &statements)
{
    for (const PositionalStatement &st : statements) {
        qint64 changed = 0;
        runStatement(st.sql, st.values, SqlText::leadingKeyword(st.sql), &changed);
    }
}

qint64 Connection::execute(const QString &sql, const SqlParams &params)
{
    qint64 changed = 0;
    std::unique_ptr<Cursor> cursor = run(sql, params, &changed);
    return changed;
}

std::unique_ptr<Cursor> Connection::query(const QString &sql, const SqlParams &params)
{
    return run(sql, params, nullptr);
}

std::unique_ptr<Cursor> Connection::query(const QString &sql, const SqlParams &params, const SqlParams &defaults)
{
    if (!mObserver)
        return run(sql, params, nullptr, Guard::None, &defaults);
    // The trace is shown every value the statement is given.
    SqlParams all = defaults;
    all.merge(params);
    return run(sql, all, nullptr);
}

void Connection::queryAhead(const QString &sql, const SqlParams &params)
{
    // Not traced: the trace shows the query when someone asks for its rows.
    const Prepared &p = prepare(sql);
    try {
        backendQueryAhead(p.text, valuesOf(p, params), p.verb);
    } catch (const DatabaseError &) {
        // A guess that cannot be sent costs nothing: the query runs when it
        // is asked for, and fails then if it must.
    }
}

RowSet Connection::select(const QString &sql, const SqlParams &params)
{
    std::unique_ptr<Cursor> cursor = query(sql, params);
    return RowSet::readAll(*cursor);
}

QVariant Connection::selectValue(const QString &sql, const SqlParams &params)
{
    std::unique_ptr<Cursor> cursor = query(sql, params);
    if (cursor->columnCount() > 0 && cursor->next())
        return cursor->value(0);
    return {};
}

void Connection::begin()
{
    mWhole = false;
    mAwaitingWrite = false;
    backendBegin();
}

void Connection::beginAtFirstWrite()
{
    if (!backendBeginsAtFirstWrite()) {
        begin();
        return;
    }
    mWhole = false;
    mAwaitingWrite = true;
}

void Connection::aboutToWrite()
{
    if (!mAwaitingWrite)
        return;
    mAwaitingWrite = false;
    try {
        backendBegin();
    } catch (...) {
        // Not begun (another writer's lock outlasted the wait): still waiting.
        mAwaitingWrite = true;
        throw;
    }
    if (!mFirstWriteTaken)
        return;
    try {
        mFirstWriteTaken();
    } catch (...) {
        awaitFirstWriteAgain();
        throw;
    }
}

void Connection::awaitFirstWriteAgain()
{
    if (backendInTransaction())
        runControl(QStringLiteral("ROLLBACK"));
    mAwaitingWrite = true;
    if (mFirstWriteGivenBack)
        mFirstWriteGivenBack();
}

QVariant Connection::reserveIdentity(const QString &table, const QString &column)
{
    if (backendInTransaction())
        return {};
    // The reservation is a transaction of its own, not the first write of
    // the one awaiting it.
    const bool awaiting = std::exchange(mAwaitingWrite, false);
    const auto restore = qScopeGuard([this, awaiting] { mAwaitingWrite = awaiting; });
    return backendReserveIdentity(table, column);
}

void Connection::beginWhole()
{
    begin();
    mWhole = true;
}

void Connection::commit()
{
    mWhole = false;
    // Nothing was written: there is nothing to commit.
    if (std::exchange(mAwaitingWrite, false))
        return;
    runControl(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    mWhole = false;
    if (std::exchange(mAwaitingWrite, false))
        return;
    if (inTransaction())
        runControl(QStringLiteral("ROLLBACK"));
}

bool Connection::inTransaction() const
{
    return mAwaitingWrite || backendInTransaction();
}

void Connection::runGuarded(const std::function<void()> &statement)
{
    // Outside a transaction a failed statement takes nothing with it; in a
    // whole one, it takes the transaction anyway.
    if (inTransaction() && !mWhole)
        backendRunGuarded(statement);
    else
        statement();
}

qint64 Connection::executeGuarded(const QString &sql, const SqlParams &params)
{
    qint64 changed = 0;
    std::unique_ptr<Cursor> cursor = run(sql, params, &changed, Guard::Statement);
    return changed;
}

RowSet Connection::selectGuarded(const QString &sql, const SqlParams &params)
{
    std::unique_ptr<Cursor> cursor = run(sql, params, nullptr, Guard::Statement);
    return RowSet::readAll(*cursor);
}

RowSet Connection::insertReturningGuarded(const QString &table, const QString &insert, const SqlParams &params,
                                         const QStringList &columns)
{
    // One statement elsewhere, guarded as one (on PostgreSQL with its
    // savepoint in the same round trip).
    if (backend() != Backend::Sqlite)
        return selectGuarded(insert + dialect().returning(columns.join(QStringLiteral(", "))), params);
    // Both statements of SQLite's form are guarded together, so a failed
    // insert leaves the transaction as it was.
    RowSet rows;
    runGuarded([&] { rows = insertReturning(table, insert, params, columns); });
    return rows;
}

RowSet Connection::insertReturning(const QString &table, const QString &insert, const SqlParams &params,
                                   const QStringList &columns)
{
    return backendInsertReturning(table, insert, params, columns);
}

RowSet Connection::backendInsertReturning(const QString &, const QString &insert, const SqlParams &params,
                                          const QStringList &columns)
{
    return select(insert + dialect().returning(columns.join(QStringLiteral(", "))), params);
}

void Connection::savepoint(const QString &name)
{
    checkName(name, dialect());
    // A caller's own savepoint marks a point in a transaction that exists.
    aboutToWrite();
    runControl(QStringLiteral("SAVEPOINT ") + name);
}

void Connection::releaseSavepoint(const QString &name)
{
    checkName(name, dialect());
    runControl(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::rollbackToSavepoint(const QString &name)
{
    checkName(name, dialect());
    runControl(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

QString Connection::schemaOf(const QString &database) const
{
    return backendSchemaOf(database);
}

bool Connection::tableExists(const QString &database, const QString &table)
{
    return backendTableExists(schemaOf(database), table);
}

QStringList Connection::uniqueIndexColumns(const QString &database, const QString &table)
{
    return backendUniqueIndexColumns(schemaOf(database), table);
}

bool Connection::requireAtomicCommit(const QString &database)
{
    return backendRequireAtomicCommit(schemaOf(database));
}

qint64 Connection::serverProcessId() const
{
    return backendProcessId();
}

Transaction::~Transaction()
{
    if (!mDone) {
        try {
            mConnection.rollback();
        } catch (...) {
            // A rollback that fails here has nothing left to undo: the
            // server drops an aborted transaction with the session.
        }
    }
}

void Transaction::commit()
{
    mConnection.commit();
    mDone = true;
}

Savepoint::Savepoint(Connection &connection, bool lockNow) : mConnection(connection)
{
    if (mConnection.mAwaitingWrite) {
        mBeforeFirstWrite = true;
        if (lockNow)
            mConnection.aboutToWrite();
        return;
    }
    if (!mConnection.inTransaction()) {
        mConnection.begin();
        return;
    }
    // Names by depth: an inner scope never shadows the one it rolls back to.
    const QString name = Connection::guardName(mConnection.mSavepointDepth + 1);
    mConnection.savepoint(name);
    mName = name;
    ++mConnection.mSavepointDepth;
}

Savepoint::~Savepoint()
{
    if (mDone)
        return;
    if (!mName.isEmpty())
        --mConnection.mSavepointDepth;
    try {
        if (mBeforeFirstWrite) {
            if (!mConnection.mAwaitingWrite)
                mConnection.awaitFirstWriteAgain();
        } else if (mName.isEmpty()) {
            mConnection.rollback();
        } else {
            mConnection.rollbackToSavepoint(mName);
            mConnection.releaseSavepoint(mName);
        }
    } catch (...) {
        // The session is gone, and the transaction with it.
    }
}

void Savepoint::commit()
{
    if (mDone)
        return;
    if (mBeforeFirstWrite) {
        // What it wrote is the transaction's now, held until the end of it.
        mDone = true;
        return;
    }
    if (mName.isEmpty())
        mConnection.commit();
    else
        mConnection.releaseSavepoint(mName);
    mDone = true;
    if (!mName.isEmpty())
        --mConnection.mSavepointDepth;
}
