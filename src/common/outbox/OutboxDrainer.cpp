/*
 * Runs outbox delivery on a worker thread that sleeps on a condition variable until one of four
 * things happens: the interval ends, a commit pokes it, urgent identifiers arrive, or stop is
 * asked. start() launches run(). committed() and sendNow() set flags or queue identifiers under
 * mMutex, then wake the thread. Each loop of run() first delivers the urgent rows, publishes their
 * attempts into mResults and signals mDone, then makes a full pass over the table. Message lines
 * made on the worker are posted back with a queued invocation, so `message` runs on the thread the
 * drainer lives in.
 */
#include "common/outbox/OutboxDrainer.h"

#include "common/Errors.h"

#include <QMetaObject>

std::unique_ptr<Connection> OutboxDrainer::openConnection(const Connection &data)
{
    ConnectionParams params = data.params();
    params.createMissing = false;
    // Set up as the execution log's writer is, whose rows are as cheap to
    // lose: commits not synced to the disk, never half-written.
    params.logWriter = true;
    return Connection::open(params);
}

OutboxDrainer::OutboxDrainer(const Connection &data, const QString &owner)
    : mData(openConnection(data)), mDelivery(owner)
{
    // OutboxDelivery consults this between rows, so a stop() request cuts a pass short; the flag
    // is read under the same mutex that stop() writes it with.
    mDelivery.stopping = [this] {
        std::lock_guard lock(mMutex);
        return mStop;
    };
    mDelivery.message = [this](const QString &line) {
        // Called on the worker thread. The queued invocation runs the lambda on this object's
        // thread, and `message` is checked there, at delivery time.
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                if (message)
                    message(line);
            },
            Qt::QueuedConnection);
    };
}

OutboxDrainer::~OutboxDrainer()
{
    // Joins the thread before any member is destroyed, since run() uses mData, mDelivery and the
    // mutex until it returns.
    stop();
}

void OutboxDrainer::registerSender(const QString &kind, std::shared_ptr<OutboxSender> sender)
{
    mDelivery.registerSender(kind, std::move(sender));
}

void OutboxDrainer::start()
{
    if (mThread.joinable())
        return;
    {
        std::lock_guard lock(mMutex);
        // Clearing mStop lets a stopped drainer start again. Setting mPoke makes the first pass
        // happen at once rather than after mIntervalMs.
        mStop = false;
        mPoke = true;
    }
    mThread = std::thread([this] { run(); });
}

void OutboxDrainer::stop()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    // Wakes run() out of its wait; run() then signals mDone as it leaves, which releases any
    // sendNow() caller.
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void OutboxDrainer::committed()
{
    {
        std::lock_guard lock(mMutex);
        mPoke = true;
    }
    mWake.notify_all();
}

QList<OutboxDelivery::Attempt> OutboxDrainer::sendNow(const QStringList &identifiers, int timeoutMs)
{
    QList<OutboxDelivery::Attempt> attempts;
    // With no thread there is nobody to answer, so the call returns empty at once instead of
    // waiting out the whole timeout.
    if (identifiers.isEmpty() || !mThread.joinable())
        return attempts;
    std::unique_lock lock(mMutex);
    for (const QString &id : identifiers) {
        // A result left from an earlier call for the same identifier is dropped, so only this
        // call's attempt is returned.
        mResults.remove(id);
        mUrgent << id;
    }
    mWake.notify_all();
    // Ends when every identifier has a result, or early once mStop is set. Identifiers still
    // unanswered at the timeout are simply absent from the returned list.
    mDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const QString &id : identifiers) {
            if (!mResults.contains(id))
                return mStop;
        }
        return true;
    });
    for (const QString &id : identifiers) {
        // take() removes each result as it is returned, so mResults holds only answers nobody has
        // collected yet.
        if (mResults.contains(id))
            attempts << mResults.take(id);
    }
    return attempts;
}

void OutboxDrainer::run()
{
    for (;;) {
        QStringList urgent;
        {
            std::unique_lock lock(mMutex);
            // Wakes at the latest every mIntervalMs for the periodic pass. The predicate absorbs
            // spurious wakes and catches pokes made before the wait began.
            mWake.wait_for(lock, std::chrono::milliseconds(mIntervalMs),
                           [this] { return mStop || mPoke || !mUrgent.isEmpty(); });
            if (mStop)
                break;
            mPoke = false;
            // Swapping empties mUrgent while the lock is held, so identifiers queued during this
            // pass wait for the next one.
            urgent.swap(mUrgent);
        }
        try {
            if (!urgent.isEmpty()) {
                const QList<OutboxDelivery::Attempt> done = mDelivery.pass(*mData, urgent);
                std::lock_guard lock(mMutex);
                for (const OutboxDelivery::Attempt &a : done)
                    mResults.insert(a.identifier, a);
                // A row another program took, or already gone, has no
                // attempt here: its waiter is not kept for nothing.
                for (const QString &id : urgent) {
                    if (!mResults.contains(id))
                        mResults.insert(id, OutboxDelivery::Attempt{id, {}, {}, OutboxResult::delivered(), 0});
                }
            }
            // Signalled after the urgent results are in; waiters recheck their own identifiers, so
            // a wake with nothing for them costs only that check.
            mDone.notify_all();
            // The full pass comes after the urgent results are published, so a sendNow() caller
            // never waits for it.
            mDelivery.pass(*mData);
        } catch (const std::exception &e) {
            // The drainer's own database failed: the rows stay where they
            // are, and the next pass starts from the table.
            {
                std::lock_guard lock(mMutex);
                for (const QString &id : urgent) {
                    if (!mResults.contains(id))
                        mResults.insert(id, OutboxDelivery::Attempt{id, {}, {}, OutboxResult::retry(QString::fromLocal8Bit(e.what())), 0});
                }
            }
            mDone.notify_all();
            if (mDelivery.message) {
                // A UserError contributes its own message; any other exception contributes its
                // what() text.
                const auto *user = dynamic_cast<const UserError *>(&e);
                mDelivery.message(QStringLiteral("Fila de Envios: ") +
                                  (user ? user->message() : QString::fromLocal8Bit(e.what())));
            }
        }
    }
    // Reached only through stop; releases any sendNow() still waiting, whose predicate now sees
    // mStop.
    mDone.notify_all();
}
