/*
 * Builds and runs one integration batch for a saved record on the caller's connection. run reads
 * the master's integration rows and assemble turns them into drop, create and insert statements
 * plus a flag string. The store-stock rows are then read and grouped by store, and runBatch
 * executes the statements and calls INTEGRACAO with the flags. Only after the batch succeeds does
 * writeStoreRows turn each store's group into an outbox row through payloadOf; storeStockOf reads
 * such a payload back. Every step shares mContext: the connection, the optional log, the session
 * variables and the record key.
 */
#include "engine/integration/IntegrationEngine.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/ServerProcedure.h"
#include "common/dictionary/IntegrationTables.h"
#include "common/log/ExecutionLog.h"
#include "engine/form/DictionarySql.h"
#include "engine/records/RecordOperations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QString IntegrationEngine::kStoreStockKind = QStringLiteral("ESTOQUE_LOJA");
const QString IntegrationEngine::kWaitText = QStringLiteral("Integração em Andamento");

namespace {

const QString kBatchStep = QStringLiteral("Integrações");
const QString kStoreReadStep = QStringLiteral("Integração (1) Estoque Loja");

int typeOf(const RowSet &rows, qsizetype i)
{
    // The type number of row i, read from column INTEGRACAO; a null or non-numeric value gives a
    // zero Decimal, so such a row yields type 0 instead of throwing.
    return int(Decimal::fromVariant(rows.value(i, QStringLiteral("INTEGRACAO"))).value_or(Decimal()).toInt64());
}

bool isStoreStock(int type)
{
    // The store-stock types: besides their insert into the batch, their rows are read again by
    // readStoreStock and written to the outbox per store.
    return type == 33 || type == 34;
}

QString messageOf(const std::exception &e)
{
    // A UserError carries its own message; any other exception falls back to what(), read as local
    // 8-bit text.
    if (const auto *user = dynamic_cast<const UserError *>(&e))
        return user->message();
    return QString::fromLocal8Bit(e.what());
}

// A value as the payload keeps it: numbers as exact text, dates as ISO.
QJsonValue jsonOf(const QVariant &value)
{
    // Null and invalid values both become JSON null, which storeStockOf reads back as an empty
    // QVariant.
    if (value.isNull() || !value.isValid())
        return QJsonValue::Null;
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODateWithMs);
    // A QDate is written as the start of that day, so storeStockOf gives it back as a QDateTime at
    // 00:00:00.000.
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay().toString(Qt::ISODateWithMs);
    // Numbers go as Decimal text to keep the exactness a JSON double would lose; storeStockOf
    // parses them back with parsePlain.
    if (const std::optional<Decimal> d = Decimal::fromVariant(value))
        return d->toString();
    // Anything else goes as text; storeStockOf reads non-date fields only through parsePlain, so
    // text that is not a plain number comes back empty.
    return value.toString();
}

// A date as jsonOf writes it ("yyyy-MM-ddTHH:mm:ss.zzz"), read by hand:
// Qt's ISO parser was a sizeable part of a store drain's work per row. Any
// other form goes to Qt's parser.
QDateTime payloadDate(const QString &text)
{
    // Reads `count` characters from `from` as a decimal number; any non-digit makes the whole
    // field -1, which QDate or QTime then reject, sending the text on to Qt's parser.
    const auto digits = [&](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    // The at() calls run only after the size check has passed, so every index up to 22 is in
    // range.
    if (text.size() == 23 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':' &&
        text.at(16) == u':' && text.at(19) == u'.') {
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), digits(20, 3));
        // Out-of-range fields, such as month 13 or hour 25, fail here and also fall through to
        // Qt's parser.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    // A string Qt cannot parse either yields an invalid QDateTime rather than an error.
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// The JSON keys of a movement, in the order of Movement's members; payloadOf and storeStockOf both
// index by position, and index 6 (DATA) is the only one read as a date.
const char *const kMovementFields[] = {"PRODUTO", "ENTRADA", "SAIDA", "FORMULARIO_ORIGEM",
                                       "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM", "DATA"};

} // namespace

IntegrationEngine::IntegrationEngine(IntegrationContext context) : mContext(std::move(context)) {}

OutboxOrigin IntegrationEngine::origin() const
{
    // The origin tags every outbox row this engine writes and also selects the stores already sent
    // to in writeStoreRows.
    return {mContext.formNumId, mContext.tableNumId, mContext.key.toString()};
}

SqlParams IntegrationEngine::keyParams() const
{
    // Every batch statement, debug SELECT and stock SELECT binds these: the session variables plus
    // the record key under its key field name.
    SqlParams params = mContext.variables.asParams();
    params.set(mContext.keyField, mContext.key);
    return params;
}

RowSet IntegrationEngine::integrationRows() const
{
    return RecordOperations::readIntegrations(*mContext.dictionary, mContext.table);
}

IntegrationEngine::Batch IntegrationEngine::assemble(const RowSet &rows, const QString &table, const SqlDialect &dialect)
{
    // Two passes over the rows: the first checks the groups and collects the types for the flags,
    // the second emits statements, so a conflicting pair throws before any statement exists.
    Batch batch;
    // Two types of one group would fill one temporary table with rows of
    // two shapes: refused before anything runs.
    QHash<QString, int> typeOfTable;
    QList<int> types;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const int type = typeOf(rows, i);
        if (!IntegrationTables::handled(type))
            continue;
        const QString temporary = IntegrationTables::temporaryTable(type);
        // With no entry yet, the lookup defaults to the type itself, so the first type seen for a
        // temporary table never conflicts and a repeated type is accepted.
        const int other = typeOfTable.value(temporary, type);
        if (other != type)
            throw UserError(QStringLiteral("A Tabela %1 Tem Integrações dos Tipos %2 e %3, que Usam a Mesma Tabela "
                                           "Temporária %4: Use Somente um Deles...")
                                .arg(table)
                                .arg(other)
                                .arg(type)
                                .arg(temporary));
        typeOfTable.insert(temporary, type);
        types << type;
    }
    // The flag string is what INTEGRACAO receives; run does nothing further when it holds no 'S'.
    batch.flags = RecordOperations::integrationFlags(types);

    // One 'N' per integration position, indexed by type - 1, so handled types must lie in
    // 1..kIntegrationPositions. The first row of a type flips its entry to 'S', so two rows of
    // type 5 give one drop, one create and two inserts.
    QString made(RecordOperations::kIntegrationPositions, QLatin1Char('N'));
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const int type = typeOf(rows, i);
        if (!IntegrationTables::handled(type))
            continue;
        if (made.at(type - 1) == QLatin1Char('N')) {
            // The drop comes before the create, so a temporary table left in the session does not
            // make the create fail.
            batch.statements << IntegrationTables::dropStatement(dialect, IntegrationTables::temporaryTable(type))
                             << IntegrationTables::createStatement(dialect, type);
            made[type - 1] = QLatin1Char('S');
        }
        // The dictionary's SELECT follows the type's INSERT head on the next line and so supplies
        // the temporary table's rows.
        batch.statements << IntegrationTables::insertHead(type) + QLatin1Char('\n') +
                                rows.value(i, QStringLiteral("SQL")).toString().trimmed();
        batch.types << type;
        // storeRows holds indexes into rows, not into statements, because run reads each such
        // row's SQL and type again from rows.
        if (isStoreStock(type))
            batch.storeRows << int(i);
    }
    return batch;
}

QString IntegrationEngine::loggedText(const Batch &batch, const QString &keyField, const QString &key)
{
    // A key's line break would end the comment and put the rest of the key
    // on a line of its own.
    QString flatKey = key;
    flatKey.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QString());
    QStringList lines = batch.statements;
    // These lines only document the call in the log; runBatch calls INTEGRACAO through
    // ServerProcedure, not by running this text.
    lines << QStringLiteral("EXEC INTEGRACAO '") + batch.flags + QLatin1Char('\'')
          << QStringLiteral("-- REGISTRO ") + keyField + QLatin1Char('=') + flatKey
          << QStringLiteral("-- ACIONAR  ") + batch.flags;
    return lines.join(QLatin1Char('\n'));
}

void IntegrationEngine::showDebug(const RowSet &rows)
{
    // Nothing is run unless debug is 'S' and a presenter is set.
    if (mContext.debug != QLatin1Char('S') || !mContext.debugPresenter)
        return;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QString sql = rows.value(i, QStringLiteral("SQL")).toString();
        RowSet result;
        QString error;
        try {
            // Guarded: a failing SELECT costs the caller's transaction nothing.
            StatementRunner runner(*mContext.connection);
            // Only the last statement of an integration's SQL is selected and shown; the earlier
            // ones are not run here.
            const QStringList statements = runner.statementsOf(sql);
            if (!statements.isEmpty())
                result = mContext.connection->selectGuarded(statements.last(), keyParams());
        } catch (const std::exception &e) {
            error = messageOf(e);
        }
        // The presenter gets the rows or the error text, once for each integration row, including
        // the types that assemble skips.
        mContext.debugPresenter->show(sql, result, error);
    }
}

[[noreturn]] void IntegrationEngine::raiseLogged(std::optional<qint64> row, const QString &message)
{
    // Without a log row the message is thrown unchanged.
    if (!row || !mContext.log)
        throw UserError(message);
    // The log's row number is read before the row is ended, and the thrown message gains " Log
    // SQL:" plus that number.
    const qint64 number = mContext.log->rowOf(*row);
    mContext.log->end(*row, message);
    throw UserError(message + QStringLiteral(" Log SQL:") + QString::number(number));
}

QList<QPair<QString, QList<IntegrationEngine::Movement>>> IntegrationEngine::readStoreStock(const QString &sql, int type)
{
    std::optional<qint64> row;
    if (mContext.log)
        row = mContext.log->begin(sql, keyParams(), false, kStoreReadStep);
    try {
        StatementRunner runner(*mContext.connection);
        runner.setSessionVariables(mContext.variables);
        const RowSet rows = runner.run(sql, keyParams());
        if (row && mContext.log)
            mContext.log->end(*row, ExecutionLog::successMessage());
        // The result is positional: columnNames(type) names each value by its index, whatever the
        // SELECT called its columns.
        return groupByStore(rows.rows(), IntegrationTables::columnNames(type));
    } catch (const std::exception &e) {
        // raiseLogged never returns, so no return is needed after the catch.
        raiseLogged(row, messageOf(e));
    }
}

QList<QPair<QString, QList<IntegrationEngine::Movement>>> IntegrationEngine::groupByStore(const QList<QVariantList> &rows,
                                                                                          const QStringList &columns)
{
    auto at = [&](const QVariantList &row, const char *name) -> QVariant {
        const qsizetype i = columns.indexOf(QLatin1String(name));
        // A missing column name or a short row gives an empty QVariant rather than an out-of-range
        // read.
        return i >= 0 && i < row.size() ? row.at(i) : QVariant();
    };
    QList<QPair<QString, QList<Movement>>> stores;
    for (const QVariantList &row : rows) {
        const QVariant center = at(row, "CENTRO_ESTOQUE");
        // The store is the center's JSON text, so a numeric center becomes Decimal text; rows
        // whose center is null or empty are dropped.
        const QString store = center.isNull() ? QString() : jsonOf(center).toVariant().toString();
        if (store.isEmpty())
            continue;
        Movement m{at(row, "PRODUTO"), at(row, "ESTOQUE_ENTRADA"), at(row, "ESTOQUE_SAIDA"), at(row, "FORMULARIO_ORIGEM"),
                   at(row, "TAB_MASTER_ORIGEM"), at(row, "REG_MASTER_ORIGEM"), at(row, "DATA")};
        // A linear search keeps the stores in first-met order, which a hash would not.
        auto it = std::find_if(stores.begin(), stores.end(), [&](const auto &s) { return s.first == store; });
        if (it == stores.end())
            stores.append({store, {m}});
        else
            it->second.append(m);
    }
    return stores;
}

QByteArray IntegrationEngine::payloadOf(const QList<Movement> &movements, const QString &executionKey)
{
    QJsonArray list;
    for (const Movement &m : movements) {
        const QVariant values[] = {m.product, m.in, m.out, m.form, m.table, m.record, m.date};
        QJsonObject o;
        for (int i = 0; i < 7; ++i)
            o.insert(QLatin1String(kMovementFields[i]), jsonOf(values[i]));
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("MOVIMENTOS"), list);
    // EXECUCAO is written only when given; storeStockOf reads a missing one as empty text.
    if (!executionKey.isEmpty())
        root.insert(QStringLiteral("EXECUCAO"), executionKey);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<IntegrationEngine::StoreStock> IntegrationEngine::storeStockOf(const QByteArray &payload)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    // A parse error, a root that is not an object or a MOVIMENTOS that is not an array rejects the
    // whole payload.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("MOVIMENTOS")).isArray())
        return std::nullopt;
    StoreStock stock;
    stock.executionKey = doc.object().value(QStringLiteral("EXECUCAO")).toString();
    QList<Movement> &movements = stock.movements;
    for (const QJsonValue &v : doc.object().value(QStringLiteral("MOVIMENTOS")).toArray()) {
        // A single element that is not an object rejects the whole payload rather than giving a
        // partial list.
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject o = v.toObject();
        auto read = [&](int i) -> QVariant {
            const QJsonValue value = o.value(QLatin1String(kMovementFields[i]));
            if (value.isNull() || value.isUndefined())
                return {};
            // Only DATA, at index 6, goes through payloadDate; every other field must parse as a
            // plain decimal or comes back empty.
            if (i == 6)
                return payloadDate(value.toString());
            const std::optional<Decimal> d = Decimal::parsePlain(value.toString());
            return d ? QVariant::fromValue(*d) : QVariant();
        };
        movements << Movement{read(0), read(1), read(2), read(3), read(4), read(5), read(6)};
    }
    return stock;
}

void IntegrationEngine::runBatch(const Batch &batch)
{
    Connection &c = *mContext.connection;
    const QString keyText = mContext.key.toString();
    const QString text = loggedText(batch, mContext.keyField, keyText);
    std::optional<qint64> row;
    if (mContext.log)
        row = mContext.log->begin(text, keyParams(), false, kBatchStep);
    // dropAll drops only the temporary tables this batch created, found by their exact drop
    // statement in the batch, and ignores any failure.
    auto dropAll = [&] {
        for (const QString &table : IntegrationTables::temporaryTables()) {
            if (!batch.statements.contains(IntegrationTables::dropStatement(c.dialect(), table)))
                continue;
            try {
                c.executeGuarded(IntegrationTables::dropStatement(c.dialect(), table));
            } catch (const std::exception &) {
                // Dropped with the session, or with the rollback that follows.
            }
        }
    };
    try {
        StatementRunner runner(c);
        runner.setSessionVariables(mContext.variables);
        const SqlParams params = keyParams();
        for (const QString &statement : batch.statements)
            runner.run(statement, params);
        // The call runs on the same runner after every insert, so the procedure sees the filled
        // temporary tables.
        ServerProcedure::call(runner, *mContext.dictionary, QStringLiteral("INTEGRACAO"), {batch.flags});
    } catch (const std::exception &e) {
        // The message is taken before dropAll, so the drops cannot replace the server's message.
        const QString message = messageOf(e);
        dropAll();
        raiseLogged(row, message);
    }
    // On success the tables are dropped as well, before the log row is ended.
    dropAll();
    if (row && mContext.log)
        mContext.log->end(*row, ExecutionLog::successMessage());
}

void IntegrationEngine::writeStoreRows(const QList<QPair<QString, QList<Movement>>> &stores)
{
    Connection &c = *mContext.connection;
    const OutboxOrigin from = origin();
    QStringList written;
    for (const auto &store : stores) {
        // Each outbox row's identifier is added to outboxRows for the caller to hand on after its
        // commit.
        const QString id =
            Outbox::write(c, {kStoreStockKind, store.first, from, payloadOf(store.second, mContext.executionKey)});
        written << store.first;
        if (mContext.outboxRows)
            *mContext.outboxRows << id;
    }
    // A store that held the origin and gets nothing now (its item moved to
    // another store, or the record is going) is emptied of it.
    for (const QString &store : Outbox::sentDestinations(c, kStoreStockKind, from)) {
        if (written.contains(store))
            continue;
        // An empty movement list makes the payload that empties the store.
        const QString id = Outbox::write(c, {kStoreStockKind, store, from, payloadOf({}, mContext.executionKey)});
        if (mContext.outboxRows)
            *mContext.outboxRows << id;
    }
}

void IntegrationEngine::run()
{
    const RowSet rows = integrationRows();
    const Batch batch = assemble(rows, mContext.table, mContext.connection->dialect());
    showDebug(rows);
    // With no 'S' in the flags there is no handled integration: nothing runs and no wait window
    // appears, though debug has already shown.
    if (!batch.flags.contains(QLatin1Char('S')))
        return;

    // Inside the caller's transaction, before the batch: a failing stock
    // SELECT raises before anything is posted.
    QList<QPair<QString, QList<Movement>>> stores;
    // The stock rows of several store-stock integrations are merged per store, so each store gets
    // one outbox row holding all its movements.
    for (const int i : batch.storeRows) {
        for (const auto &store : readStoreStock(rows.value(i, QStringLiteral("SQL")).toString(), typeOf(rows, i))) {
            auto it = std::find_if(stores.begin(), stores.end(), [&](const auto &s) { return s.first == store.first; });
            if (it == stores.end())
                stores.append(store);
            else
                it->second.append(store.second);
        }
    }

    // The wait window is closed on both the success and the failure path, and any exception is
    // rethrown unchanged.
    if (mContext.wait)
        mContext.wait->show(kWaitText);
    try {
        runBatch(batch);
        // With no store-stock rows, writeStoreRows is not called, so stores that held the origin
        // are not emptied by this run.
        if (!batch.storeRows.isEmpty())
            writeStoreRows(stores);
    } catch (...) {
        if (mContext.wait)
            mContext.wait->close();
        throw;
    }
    if (mContext.wait)
        mContext.wait->close();
}

QString IntegrationEngine::storeFailureMessage(const QList<OutboxDelivery::Attempt> &attempts)
{
    QStringList lines;
    for (const OutboxDelivery::Attempt &a : attempts) {
        // Only store-stock attempts whose outcome is Retry give a line, so the result is empty
        // when there are none.
        if (a.kind != kStoreStockKind || a.result.outcome != OutboxResult::Outcome::Retry)
            continue;
        lines << QStringLiteral("O Registro Foi Gravado, mas o Estoque da Loja ") + a.destination +
                     QStringLiteral(" Não Foi Atualizado: ") + a.result.reason +
                     QStringLiteral(". O Envio Será Repetido Automaticamente.");
    }
    return lines.join(QLatin1Char('\n'));
}

void IntegrationEngine::removeStoreStock()
{
    // With an empty list nothing is written in the first loop, so each store that sentDestinations
    // reports for the origin gets an empty payload.
    writeStoreRows({});
}
