#include "common/session/SessionState.h"

QString SessionState::makeSessionId(const QDateTime &when)
{
    // Whole arithmetic: a double day count would lose the last digits.
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(when.date());
    const qint64 msOfDay = when.time().msecsSinceStartOfDay();
    constexpr qint64 scale = Q_INT64_C(10000000000);
    constexpr qint64 msPerDay = Q_INT64_C(86400000);
    // msOfDay * 10^10 stays below 8.7e17, inside 64 bits; rounded half up.
    const qint64 fraction = (msOfDay * scale + msPerDay / 2) / msPerDay;
    return QString::number(days * scale + fraction);
}

void SessionState::configureExecutionLog()
{
    ExecutionLogSettings log;
    if (dados) {
        log.data = dados->params();
        log.dataSpid = dados->serverProcessId();
    }
    log.passwordSalt = settings.passwordSalt;
    log.login = options.login();
    executionLog.setSettings(std::move(log));
}
