// One pass over the outbox on one connection: the due rows claimed, handed
// to their kind's sender and marked with what it answered. The drainer runs
// passes on its thread; a pass is also what a test or a benchmark runs.
//
// Promises:
// - A row is claimed before it is sent, by an update guarded by its state
//   and its lease (RESERVADO_ATE in the future) and checked by the rows it
//   changed: two sessions or two programs never send one row at once. A
//   claim that lapses (the program died) lets another take the row again;
//   senders are idempotent, so a second send changes nothing.
// - For a sender that sends the newest only, a row with a newer row of its
//   destination and origin (pending, or already sent) is closed as
//   superseded and never sent, and a newer row is not sent while an older
//   one is out (claimed by someone else): a late retry never brings back a
//   stale set. Both are conditions of the claim itself, so the common case
//   costs no statement beyond the claim and the mark.
// - For a sender that keeps order, a row is not claimed while an older
//   row of its kind and destination is pending, and the rows a commit asks
//   for go after those older ones.
// - Rows of a sender that does not send the newest only are claimed
//   several at a time, all or none, with the next rows of their kind (and
//   destination, when ordered) in the pass, and sent in turn; those a
//   failure of their ordered destination holds back, or the pass does not
//   reach, are given back as they were (free, their attempts uncounted),
//   and one held a third of the lease is claimed again before it goes.
//   Those neither ordered nor newest-only are marked sent together when
//   the pass ends (their claim holds them meanwhile).
// - Each attempt counts in TENTATIVAS; a retry keeps its reason in
//   ULTIMO_ERRO and waits one minute, doubling up to an hour; a row of a
//   kind no sender is registered for stays pending untouched.
// - A mark the database refuses for a moment (SQLite's busy file) is tried
//   again until it goes; what it marks is idempotent, so a mark lost with
//   the program only costs a second send.
#pragma once

#include "common/outbox/OutboxSender.h"

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>

class OutboxDelivery
{
public:
    struct Attempt
    {
        QString identifier;
        QString kind;
        QString destination;
        OutboxResult result;
        // The row's attempts, this one included.
        int attempts = 0;
    };

    // `owner` names this program in RESERVADO_POR.
    explicit OutboxDelivery(QString owner);

    void registerSender(const QString &kind, std::shared_ptr<OutboxSender> sender);
    bool hasSender(const QString &kind) const { return mSenders.contains(kind); }

    // How long a claim holds.
    void setLeaseSeconds(int seconds) { mLeaseSeconds = seconds; }
    // Called between the marks that must wait, and asked whether to give
    // up (the program is closing); by default it never gives up.
    std::function<bool()> stopping;
    // A line for the message log: a row's first failure and its final end.
    std::function<void(const QString &message)> message;

    // Sends the due rows (only those with these identifiers when any are
    // given, due or not) and returns what each attempt gave. `data` must be
    // outside a transaction.
    QList<Attempt> pass(Connection &data, const QStringList &only = {});

    // The pause before attempt number `attempts` + 1 after a failure.
    static int retryPauseSeconds(int attempts);

private:
    QList<OutboxRow> withOlderInOrder(Connection &data, const QList<OutboxRow> &rows);
    bool claim(Connection &data, const OutboxRow &row, OutboxSender &sender, const QDateTime &now);
    // claim() for the row `from` of `due` with the next rows of its kind
    // (and destination, when its sender keeps order) in `due`, which go to
    // `ahead`; not for a sender that sends the newest only.
    bool claimTogether(Connection &data, const QList<OutboxRow> &due, qsizetype from, OutboxSender &sender,
                       const QDateTime &now, QHash<qint64, std::chrono::steady_clock::time_point> *ahead);
    // Undoes the claim of a row this pass claimed and did not send.
    void giveBack(Connection &data, const OutboxRow &row);
    // Closes `row` as superseded when a newer row of its place exists and
    // no one holds it; false otherwise.
    bool supersede(Connection &data, const OutboxRow &row, const QDateTime &now);
    void mark(Connection &data, const QString &sql, const SqlParams &params);
    // A row delivered is marked at once, or added to `sentLater` when given.
    Attempt attempt(Connection &data, const OutboxRow &row, OutboxSender &sender, const QDateTime &now,
                    QList<qint64> *sentLater = nullptr);
    void markSent(Connection &data, const QList<qint64> &ids);

    QString mOwner;
    int mLeaseSeconds = 300;
    QHash<QString, std::shared_ptr<OutboxSender>> mSenders;
};
