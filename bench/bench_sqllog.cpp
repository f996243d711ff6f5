// Measures the statement log: the time of one BeginSqlLog + EndSqlLog pair
// as its caller sees it, and what logging adds to running 10,000 dictionary
// statements through the statement runner, counted until the last row is
// written (a read by key, an update by key in its own commit as
// with auto-commit on, and an update by key inside a window's transaction).
//
// Usage: bench_sqllog [--pg pg://user@host:port/database] [--statements N]
// The PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"
#include "common/session/SessionState.h"
#include "common/db/StatementRunner.h"
#include "engine/form/DictionarySql.h"
#include "engine/form/ExecutionLogSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

using namespace BenchSupport;

QTextStream out(stdout);

// Sorts its own copy and takes the element at size * 9 / 10. With the 2000 timings of measurePairs
// that is index 1800, so 1800 timings lie below the figure. The vector must not be empty.
double percentile90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
}

// Builds a session on the installation under root. The data connection logs in with the
// installation's SQL login and the client login "BENCH". The execution log is configured as the
// last step, once the data connection is in place.
std::unique_ptr<SessionState> openSession(const QString &root, const QString &server)
{
    auto s = std::make_unique<SessionState>();
    s->settings = InstallationSettings::load(root);
    s->options.setEdit(1, QStringLiteral("BENCH"));
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(server), env.dataDatabase,
                                                        env.dictionaryDatabase);
    p.user = s->settings.sqlLogin;
    p.applicationName = QStringLiteral("KOLMARI-DB bench");
    p.clientLogin = QStringLiteral("BENCH");
    s->dados = Connection::open(p);
    s->configureExecutionLog();
    return s;
}

// Runs 2000 pairs. Each is timed from just before BeginSqlLog to just after EndSqlLog and recorded
// in milliseconds (nanoseconds / 1e6).
void measurePairs(const QString &label, SessionState &s)
{
    ExecutionLog &log = s.executionLog;
    std::vector<double> times;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        const qint64 handle = log.BeginSqlLog(QStringLiteral("1"), QStringLiteral("F"),
                                              QStringLiteral("SELECT NOME FROM BENCH_L WHERE ID = :ID"),
                                              QStringLiteral("Rotina Auxiliar"), QStringLiteral("BENCH"));
        log.EndSqlLog(handle, ExecutionLog::successMessage());
        times.push_back(t.nsecsElapsed() / 1e6);
        // The check comes after the timing is recorded, so it stays out of the measured span. A
        // zero handle is taken to mean nothing was written, and the run aborts.
        if (handle == 0)
            qFatal("the log wrote nothing");
    }
    out << label << ": BeginSqlLog + EndSqlLog median " << median(times) << " ms, 90% " << percentile90(times)
        << " ms" << Qt::endl;
}

// One SqlLogEntry is reused for every statement, and only its params change. ID cycles through i %
// 1000, so each statement hits one of the 1000 rows that measure inserts, and N takes i. The clock
// includes begin, commit and the final flush.
double runStatements(SessionState &s, Connection &c, const QString &sql, int count, bool logged, bool inTransaction)
{
    StatementRunner runner(c);
    SqlLogEntry entry;
    entry.kind = QStringLiteral("F");
    entry.place = QStringLiteral("Gravação Final");
    entry.functionName = QStringLiteral("BENCH");
    entry.sql = sql;
    QElapsedTimer t;
    t.start();
    // With inTransaction, all count statements share one begin/commit on the connection. Otherwise
    // each statement commits on its own.
    if (inTransaction)
        c.begin();
    for (int i = 0; i < count; ++i) {
        entry.params = SqlParams{{QStringLiteral("ID"), i % 1000}, {QStringLiteral("N"), i}};
        if (logged)
            s.executionLog.runLogged(runner, entry);
        else
            runner.run(sql, entry.params);
    }
    if (inTransaction)
        c.commit();
    // Until the last row is in the log, not only queued.
    if (logged)
        s.executionLog.flush();
    return t.nsecsElapsed() / 1e6;
}

// The way the engine's save steps and the runners run dictionary SQL:
// through DictionarySql, with its prelude and bindings, logging into the
// session's log through the sink the windows use.
double runDictionarySql(SessionState &s, Connection &c, const QString &sql, int count, bool logged,
                        bool inTransaction)
{
    // The sink passes the same "1", "F" and "BENCH" arguments that measurePairs gives BeginSqlLog.
    ExecutionLogSink sink(s.executionLog, QStringLiteral("1"), QStringLiteral("F"), QStringLiteral("BENCH"));
    DictionarySql::Context ctx;
    ctx.connection = &c;
    ctx.variables = {QStringLiteral("BENCH"), QStringLiteral("8.0002"), QStringLiteral("BENCH"), 0};
    ctx.passwordSalt = s.settings.passwordSalt;
    // A null log is the unlogged run, so one function serves both sides of the comparison.
    ctx.log = logged ? &sink : nullptr;
    DictionarySql runner(ctx);
    DictionarySql::Request request;
    request.text = sql;
    request.logStep = QStringLiteral("Gravação Final");
    QElapsedTimer t;
    t.start();
    if (inTransaction)
        c.begin();
    for (int i = 0; i < count; ++i) {
        request.preset = SqlParams{{QStringLiteral("ID"), i % 1000}, {QStringLiteral("N"), i}};
        runner.run(request);
    }
    if (inTransaction)
        c.commit();
    if (logged)
        s.executionLog.flush();
    return t.nsecsElapsed() / 1e6;
}

void measureOverhead(const QString &label, SessionState &s, int count)
{
    // Every case runs on a clone of the session's data connection, not on s.dados itself.
    auto window = s.dados->clone();
    struct Case
    {
        QString name;
        QString sql;
        bool inTransaction;
        bool dictionary;
    };
    const QString read = QStringLiteral("SELECT NOME, VALOR FROM BENCH_L WHERE ID = :ID");
    const QString update = QStringLiteral("UPDATE BENCH_L SET VALOR = :N WHERE ID = :ID");
    const QList<Case> cases{
        {QStringLiteral("runner, read by key"), read, false, false},
        {QStringLiteral("runner, update by key, own commit"), update, false, false},
        {QStringLiteral("runner, update by key, window transaction"), update, true, false},
        {QStringLiteral("dictionary SQL, read by key"), read, false, true},
        {QStringLiteral("dictionary SQL, update by key, own commit"), update, false, true},
        {QStringLiteral("dictionary SQL, update by key, window transaction"), update, true, true},
    };
    for (const Case &c : cases) {
        // Both runners share one signature, so either can be picked into the same variable.
        const auto run = c.dictionary ? runDictionarySql : runStatements;
        std::vector<double> plain, logged;
        // Plain and logged runs alternate within each of the 7 rounds, so drift in the machine
        // falls on both alike before the medians are taken.
        for (int round = 0; round < 7; ++round) {
            plain.push_back(run(s, *window, c.sql, count, false, c.inTransaction));
            logged.push_back(run(s, *window, c.sql, count, true, c.inTransaction));
        }
        const double a = median(plain), b = median(logged);
        // For example, a = 1000 ms and b = 1100 ms over 10000 statements prints +10.0% and 100 /
        // 10000 * 1000 = 10 us per statement.
        out << label << ", " << count << " statements, " << c.name << ": " << a << " ms plain, " << b
            << " ms logged, +" << QString::number((b - a) / a * 100, 'f', 1) << "% (" << (b - a) / count * 1000
            << " us per statement)" << Qt::endl;
    }
}

void measure(const QString &label, const QString &root, const QString &server, int count)
{
    auto s = openSession(root, server);
    Connection &c = *s->dados;
    // A table left by an earlier run is dropped, so every run starts from the same 1000 rows.
    c.execute(QStringLiteral("DROP TABLE IF EXISTS BENCH_L"));
    c.execute(QStringLiteral("CREATE TABLE BENCH_L (ID %1 PRIMARY KEY, NOME %2, VALOR %3)")
                  .arg(c.dialect().columnType(ColumnType::Integer), c.dialect().columnType(ColumnType::Text, 60),
                       c.dialect().columnType(ColumnType::Integer)));
    // Inserts IDs 0 to 999 in one transaction, the range that i % 1000 walks in the runs.
    c.begin();
    for (int i = 0; i < 1000; ++i)
        c.execute(QStringLiteral("INSERT INTO BENCH_L (ID, NOME, VALOR) VALUES (:ID, :NOME, 0)"),
                  {{QStringLiteral("ID"), i}, {QStringLiteral("NOME"), QStringLiteral("Cliente %1").arg(i)}});
    c.commit();
    measurePairs(label, *s);
    measureOverhead(label, *s, count);
    // Again, with the log tables grown by the runs above.
    measurePairs(label, *s);
    c.execute(QStringLiteral("DROP TABLE BENCH_L"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The --statements option, 10000 when it is absent, reaches measure as count.
    return onEachBackend(app.arguments(), QStringLiteral("--statements"), 10000, measure);
}
