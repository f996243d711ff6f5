// Posts a saved record into the areas its dictionary names (accounting,
// payables and receivables, stock, bank and cash, fiscal books): one
// temporary table per integration type filled from the dictionary's
// SELECTs and handed to the server procedure INTEGRACAO, on the caller's
// connection inside its transaction. Store stock (types 33 and 34) is
// written to the outbox, one row per store, and reaches the stores only
// after the caller commits.
//
// Promises:
// - Nothing runs when the master has no handled integration; types without
//   a temporary table are skipped before the flags are built.
// - Two types that share a temporary table in one master are refused
//   before anything runs, naming the table, the temporary table and both.
// - The batch is logged as one row; a failure ends it with the server's
//   message and raises that message + " Log SQL:" + the row's number. The
//   temporary tables are dropped before they are made and after the batch,
//   whatever it did, so a retry runs clean.
// - The outbox rows are written only once the batch succeeded: a failed
//   run leaves neither postings nor rows (the caller's savepoint undoes the
//   rest). A store that held the origin's movements and gets none from this
//   run gets a row that empties it.
// - Widget-free: the debug window and the wait window are presenters.
#pragma once

#include "common/db/StatementRunner.h"
#include "common/outbox/OutboxDelivery.h"

#include <QHash>

class DictionarySqlLog;

// Shows an integration's SQL with its rows (or the server's message) and
// returns when the user closed it.
class IntegrationDebugPresenter
{
public:
    virtual ~IntegrationDebugPresenter() = default;
    virtual void show(const QString &sql, const RowSet &rows, const QString &error) = 0;
};

class IntegrationWaitPresenter
{
public:
    virtual ~IntegrationWaitPresenter() = default;
    virtual void show(const QString &text) = 0;
    virtual void close() = 0;
};

struct IntegrationContext
{
    // The caller's connection, inside its transaction.
    Connection *connection = nullptr;
    Connection *dictionary = nullptr;
    QString table;
    QString keyField;
    QVariant key;
    qint64 formNumId = 0;
    qint64 tableNumId = 0;
    QString executionKey;
    // 'S' shows each integration's SQL before the batch.
    QChar debug = QLatin1Char('N');
    IntegrationDebugPresenter *debugPresenter = nullptr;
    IntegrationWaitPresenter *wait = nullptr;
    // The statement log (kind "F", function "WORKFLOW"); optional.
    DictionarySqlLog *log = nullptr;
    SessionVariables variables;
    // Receives the IDENTIFICADOR of every outbox row written, for the
    // caller to hand the drainer after its commit.
    QStringList *outboxRows = nullptr;
};

class IntegrationEngine
{
public:
    static const QString kStoreStockKind; // "ESTOQUE_LOJA"
    static const QString kWaitText;       // "Integração em Andamento"

    explicit IntegrationEngine(IntegrationContext context);

    // RunIntegrations. Throws UserError.
    void run();
    // The record is being deleted: every store that holds its movements gets
    // a row that empties it. Inside the caller's transaction.
    void removeStoreStock();

    // What the user is told after a commit when stores could not be
    // reached at the first attempt; empty when every store got its stock.
    static QString storeFailureMessage(const QList<OutboxDelivery::Attempt> &attempts);

    // --- pure pieces ---
    struct Batch
    {
        // One statement each: drops, creates, inserts with their SQL.
        QStringList statements;
        QString flags;
        // The rows of types 33 and 34, in order (indexes into the list).
        QList<int> storeRows;
        // The types run, in order.
        QList<int> types;
    };
    // The batch of the integration rows `rows` (INTEGRACAO, SQL in ORDEM
    // order). Throws on two types of one group.
    static Batch assemble(const RowSet &rows, const QString &table, const SqlDialect &dialect);
    // The text the log shows: the statements, the call and the two comments.
    static QString loggedText(const Batch &batch, const QString &keyField, const QString &key);

    struct Movement
    {
        QVariant product;
        QVariant in;
        QVariant out;
        QVariant form;
        QVariant table;
        QVariant record;
        QVariant date;
    };
    // The stock rows grouped by CENTRO_ESTOQUE, stores in the order first
    // met, each store's movements in the order returned. `columns` names
    // the rows' values by position (the SELECT returns its type's columns
    // in order, whatever it calls them).
    static QList<QPair<QString, QList<Movement>>> groupByStore(const QList<QVariantList> &rows,
                                                               const QStringList &columns);
    // One store's row of the outbox: its movements, and the ExecutionKey
    // of the window that saved them, under which the send is logged.
    struct StoreStock
    {
        QList<Movement> movements;
        QString executionKey;
    };
    // The outbox payload of one store's movements, and back.
    static QByteArray payloadOf(const QList<Movement> &movements, const QString &executionKey = {});
    static std::optional<StoreStock> storeStockOf(const QByteArray &payload);

private:
    RowSet integrationRows() const;
    SqlParams keyParams() const;
    void showDebug(const RowSet &rows);
    QList<QPair<QString, QList<Movement>>> readStoreStock(const QString &sql, int type);
    void runBatch(const Batch &batch);
    void writeStoreRows(const QList<QPair<QString, QList<Movement>>> &stores);
    [[noreturn]] void raiseLogged(std::optional<qint64> row, const QString &message);
    OutboxOrigin origin() const;

    IntegrationContext mContext;
};
