// A blocking on a real server: one session ("KOLMARI-DB 2", JOAO) holds a
// row of TRAVA in an open transaction while another ("KOLMARI-DB 3", MARIA)
// waits for it on a thread of its own. The waiter gives up by itself after
// a minute, so a test that fails never hangs; the destructor waits for it.
#pragma once

#include "TestInstallation.h"

#include "common/Errors.h"

#include <thread>

class RowLockScenario
{
public:
    explicit RowLockScenario(TestInstallation &inst)
    {
        inst.data().execute(QStringLiteral("CREATE TABLE TRAVA (ID INTEGER PRIMARY KEY, V INTEGER)"));
        inst.data().execute(QStringLiteral("INSERT INTO TRAVA (ID, V) VALUES (1, 0)"));
        holder = inst.openData(QStringLiteral("JOAO"), QStringLiteral("KOLMARI-DB 2"));
        waiter = inst.openData(QStringLiteral("MARIA"), QStringLiteral("KOLMARI-DB 3"));
        holderId = holder->serverProcessId();
        waiterId = waiter->serverProcessId();
        holder->begin();
        holder->execute(QStringLiteral("UPDATE TRAVA SET V = 1 WHERE ID = 1"));
        waiter->execute(QStringLiteral("SET lock_timeout = '60s'"));
        mWaiting = std::thread([this] {
            try {
                waiter->execute(QStringLiteral("UPDATE TRAVA SET V = 2 WHERE ID = 1"));
            } catch (const UserError &e) {
                waiterError = e.message();
            }
        });
    }
    ~RowLockScenario() { waitForWaiter(); }
    RowLockScenario(const RowLockScenario &) = delete;
    RowLockScenario &operator=(const RowLockScenario &) = delete;

    // Returns once the waiter's statement has ended, one way or the other.
    void waitForWaiter()
    {
        if (mWaiting.joinable())
            mWaiting.join();
    }

    std::unique_ptr<Connection> holder;
    std::unique_ptr<Connection> waiter;
    qint64 holderId = 0;
    qint64 waiterId = 0;
    // Empty when the waiter's update went through.
    QString waiterError;

private:
    std::thread mWaiting;
};
