// A bank movement's reconciliation read from and written to the connection
// of the window that opened it.
//
// Promises:
// - Only the rows an action changed are written, each by its key, with
//   bound values; a refused action writes nothing.
// - An action's writes (its lines and a deposit's own row) are one savepoint
//   of the connection's open transaction: all of them or none. When one
//   fails the savepoint is undone, the lines in memory are put back as they
//   were and the error goes on to the caller.
// - A row is written only while it still holds what was read of the
//   columns written: when another user changed it in between, the action is
//   undone as above with kChangedByAnotherUser, and nobody's change is lost.
// - Nothing here commits the caller's transaction; without one open, an
//   action's writes are a transaction of their own.
#pragma once

#include "modules/BankReconciliation.h"

#include <QVariant>

#include <functional>

class Connection;

class BankReconciliationStore
{
public:
    static const QString kChangedByAnotherUser;

    explicit BankReconciliationStore(Connection &connection) : mConnection(connection) {}

    // The statement and system lines of the movement, in key order.
    BankReconciliation read(const QVariant &movement,
                            qint64 depositForm = BankReconciliation::DefaultDepositForm);

    using Action = std::function<BankReconciliation::Outcome(BankReconciliation &)>;
    BankReconciliation::Outcome apply(BankReconciliation &reconciliation, const Action &action);

private:
    void write(const BankReconciliation &before, const BankReconciliation &reconciliation,
               const BankReconciliation::Outcome &outcome);

    Connection &mConnection;
};
