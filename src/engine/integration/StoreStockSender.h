// Sends one store's stock movements of one origin (an outbox row of kind
// "ESTOQUE_LOJA") into the store's ESTOQUE_MOVIMENTOS, in one transaction
// of the store: the origin's movements deleted, the row's inserted. The
// replace is idempotent, so a row sent again after a lost answer changes
// nothing; only the newest row of a store and origin is sent.
//
// The store's LOJAS row is read at send time, kept for one second (a drain
// of many rows read it for every row) and read again after a send that
// failed, so corrected credentials apply to rows already waiting: at the
// next attempt after a failure, within a second otherwise. IP_SERVIDOR_LOJA is read as the login
// reads a server: pg://..., postgresql://..., sqlite:PATH or a folder;
// a plain host[:port] is a PostgreSQL server whose database is BANCO_LOJA.
// The named database holding ESTOQUE_MOVIMENTOS is BANCO_LOJA. An empty
// SENHA_BANCO lets libpq read ~/.pgpass. The password reaches no message.
//
// Logged in the statement log under the ExecutionKey of the window that
// saved the row (from the drainer's thread, which the log allows): the
// origin's delete as "Integração (3) Estoque Loja", its row closed with
// that same text, and the movements' insert, one row for the whole set
// (they go in as one step of one store transaction), as "INSERT INTO
// ESTOQUE_MOVIMETOS" at "Integração (5) Estoque Loja". A statement the
// store refuses closes its row with the store's message.
//
// A store's session is kept between rows (a drain of many rows would
// otherwise open one per row) and opened again when the store's LOJAS row
// changed or the kept session failed: a send that fails on a kept session
// is tried once more at once on a new one.
#pragma once

#include "common/outbox/OutboxSender.h"

#include <QHash>

#include <chrono>
#include <memory>

class ExecutionLog;

class StoreStockSender final : public OutboxSender
{
public:
    // `log`: the session's execution log, which outlives the sender; null
    // logs nothing.
    explicit StoreStockSender(int connectTimeoutSeconds = 10, ExecutionLog *log = nullptr)
        : mTimeout(connectTimeoutSeconds), mLog(log)
    {
    }

    OutboxResult send(const OutboxRow &row, Connection &data) override;
    bool newestOnly() const override { return true; }

    // The connection to a store, from its LOJAS row's values. Throws
    // UserError on an address that does not read.
    static ConnectionParams storeParams(const QString &address, const QString &user, const QString &password,
                                        const QString &database, int timeoutSeconds);

private:
    struct Kept
    {
        // The LOJAS values the session was opened with.
        QStringList opening;
        std::unique_ptr<Connection> connection;
    };
    struct StoreRow
    {
        // IP_SERVIDOR_LOJA, USUARIO_BANCO, SENHA_BANCO, BANCO_LOJA.
        QStringList values;
        std::chrono::steady_clock::time_point read;
    };
    // The LOJAS values of a store, read again once a second old; empty
    // when it has no row.
    QStringList storeRow(const QString &destination, Connection &data);

    int mTimeout;
    ExecutionLog *mLog;
    QHash<QString, std::shared_ptr<Kept>> mKept;
    QHash<QString, StoreRow> mStores;
};
