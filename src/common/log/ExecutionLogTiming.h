// How patient the execution log is with its database: kept apart from the
// writer so that the log's users do not compile the writer's thread.
#pragma once

struct ExecutionLogTiming
{
    // How long a log write waits for another session's lock.
    int lockWaitMs = 250;
    // After a write refused for a lock, rows are dropped for this long.
    int restAfterLockMs = 5000;
    // After the log database could not be opened or was lost.
    int retryOpenMs = 30000;
};
