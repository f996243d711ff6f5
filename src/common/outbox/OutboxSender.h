// What a kind of outbox row does to reach its peer. One sender per kind,
// registered with the OutboxDrainer; it runs on the drainer's thread.
#pragma once

#include "common/outbox/Outbox.h"

struct OutboxResult
{
    enum class Outcome {
        Delivered,
        // Not now: the row stays pending and is tried again later.
        Retry,
        // Never: the row is closed (a payload that does not read, a
        // destination that no longer exists).
        Closed,
    };
    Outcome outcome = Outcome::Delivered;
    QString reason;

    static OutboxResult delivered() { return {}; }
    static OutboxResult retry(const QString &reason) { return {Outcome::Retry, reason}; }
    static OutboxResult closed(const QString &reason) { return {Outcome::Closed, reason}; }
};

class OutboxSender
{
public:
    virtual ~OutboxSender() = default;
    // Sends a claimed row. `data` is the drainer's own connection to the
    // installation's data database (outside any transaction). What it sends
    // must be idempotent: a row whose answer was lost is sent again.
    virtual OutboxResult send(const OutboxRow &row, Connection &data) = 0;
    // Whether only the newest pending row of a destination and origin is
    // sent, the older ones closed as superseded (rows that replace what the
    // destination holds of the origin).
    virtual bool newestOnly() const { return false; }
    // Whether rows of a destination go strictly in the order they were
    // written: a row waits while an older one of its destination is pending.
    virtual bool inOrder() const { return false; }
    // A pass begins: what the sender keeps for one pass (an address read
    // once for all its rows of a destination) is read anew. On the pass's
    // thread.
    virtual void passBegins() {}
    // The pass is over, whether it ended well or threw: what the sender put
    // off until then is done. On the pass's thread; never throws.
    virtual void passEnded() {}
};
