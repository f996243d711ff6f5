// Many reads in a row under one transaction, so that SQLite takes its read
// lock once instead of once per statement (a report's sub-report queries
// run thousands of times in one layout).
//
// Promises:
// - A deferred transaction on both servers: nothing is locked until the
//   first read, and no write lock is taken by the scope itself.
// - Inside a transaction already open it does nothing, and never ends that
//   transaction.
// - Its own transaction ends with the scope; a failure to end it is
//   swallowed (the reads are done, and no write was asked of it).
#pragma once

class Connection;

class ReadScope
{
public:
    explicit ReadScope(Connection &connection);
    ~ReadScope();
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    Connection &mConnection;
    bool mOwn = false;
};
