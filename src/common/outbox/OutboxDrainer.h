// Sends the outbox's rows on a thread of its own, with a connection of its
// own cloned from the session's data connection (set up as every
// connection is). Owned by the session: made at login beside the execution
// log, ended at logout.
//
// Promises:
// - Pending rows are tried at start, every minute, and when told that a
//   commit wrote some (committed(), sendNow()); each row keeps its own
//   pause after a failure (OutboxDelivery).
// - sendNow() hands the thread the rows a commit just wrote and waits, at
//   most the time given, for their first attempt, so that the caller can
//   report a failure at once; rows not attempted in time stay pending.
// - Message-log lines reach `message` on the thread that made the drainer.
// - A failure of the drainer's own database (gone, busy) costs a pass, never
//   a row: the next pass starts from the table.
#pragma once

#include "common/outbox/OutboxDelivery.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <thread>

class OutboxDrainer : public QObject
{
public:
    // `owner` names this program's claims (the session's application name).
    OutboxDrainer(const Connection &data, const QString &owner);
    // The drainer's own session on the database of `data`. It writes only
    // claims and marks, which a lost commit costs a second send (senders
    // are idempotent), so its commits do not wait for the disk; a peer's own
    // commit (a store's) is the sender's and still does.
    static std::unique_ptr<Connection> openConnection(const Connection &data);
    ~OutboxDrainer() override;

    // Before start().
    void registerSender(const QString &kind, std::shared_ptr<OutboxSender> sender);
    void setIntervalMs(int ms) { mIntervalMs = ms; }
    // A line for the message log, on the owner's thread.
    std::function<void(const QString &message)> message;

    void start();
    // Ends the thread after the row it is sending.
    void stop();
    bool running() const { return mThread.joinable(); }

    // A commit wrote rows: the thread looks now.
    void committed();
    // See the class head.
    QList<OutboxDelivery::Attempt> sendNow(const QStringList &identifiers, int timeoutMs);

private:
    void run();

    std::unique_ptr<Connection> mData;
    OutboxDelivery mDelivery;
    int mIntervalMs = 60000;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    bool mStop = false;
    bool mPoke = false;
    QStringList mUrgent;
    QHash<QString, OutboxDelivery::Attempt> mResults;
};
