// The server's local clock as this side follows it: read from the server
// once, then carried on by the machine's steady clock, and read again when
// the last reading is a few seconds old. Many stamps and log rows cost one
// query, and none of them drifts from the server's time by more than the
// two clocks drift apart in those seconds.
//
// Used from one thread, with one connection's server (a clock read on one
// server is not another's).
#pragma once

#include <QDateTime>

#include <chrono>

class Connection;

class ServerClock
{
public:
    using Clock = std::chrono::steady_clock;

    // The server's local wall clock at `moment`, in milliseconds from
    // 1970-01-01 00:00 of the same calendar (no time zone applied).
    qint64 millisecondsAt(Connection &connection, Clock::time_point moment);
    // The server's local time now, as a local date and time.
    QDateTime now(Connection &connection);

private:
    void readIfStale(Connection &connection, Clock::time_point now);
    qint64 millisecondsNow(Connection &connection);

    qint64 mServerMs = 0;
    Clock::time_point mReadAt;
};
