// A validation rule (session prelude + one SELECT with two values bound
// from the record) run 10,000 times through the dictionary SQL path, next
// to the same SELECT through a raw prepared QSqlQuery.
//
// Usage: bench_dictionarysql [--pg pg://user@host:port/database]

#include "BenchSupport.h"
#include "engine/form/DictionarySql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

using namespace BenchSupport;

QTextStream out(stdout);
// Each path is timed this many times, one sample per run, and the figures printed are the medians
// of those samples.
constexpr int kRuns = 10000;

// The rule names its two values, :VALOR and :LIMITE, and the dictionary SQL path takes them from
// the record given in the request; the raw query below carries the same SELECT with positional
// marks instead.
const QString kRule = QStringLiteral("SELECT CASE WHEN :VALOR > :LIMITE THEN 'Valor acima do limite...' END");

// Times the rule through DictionarySql on a data connection, then the same SELECT through its own
// QSqlDatabase, and prints both medians and their ratio.
void measure(const QString &label, const QString &server)
{
    auto c = openData(server);
    DictionarySql::Context ctx;
    ctx.connection = c.get();
    ctx.variables = {QStringLiteral("PEDIDOS"), QStringLiteral("8.0002"), QStringLiteral("BENCH"), 0};
    DictionarySql sql(ctx);
    // LIMITE stays at 100 and VALOR cycles through 0 to 99, so the CASE is false on every run and
    // the SELECT returns a null column each time.
    RecordMap record{{QStringLiteral("VALOR"), 10}, {QStringLiteral("LIMITE"), 100}};
    DictionarySql::Request r;
    r.text = kRule;
    r.current = &record;

    std::vector<double> ours;
    ours.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        // The record is changed before the clock starts, so only the run and the reading of its
        // rows are timed on this side.
        record.set(QStringLiteral("VALOR"), i % 100);
        QElapsedTimer t;
        t.start();
        const std::optional<QString> warning = DictionarySql::readMessage(sql.run(r).rows);
        Q_UNUSED(warning);
        // Nanoseconds become milliseconds as a double, e.g. 250000 ns gives 0.25 ms.
        ours.push_back(t.nsecsElapsed() / 1e6);
    }

    const ServerAddress a = ServerAddress::parse(server);
    QSqlDatabase db;
    if (a.backend() == Backend::Sqlite) {
        // The label doubles as the Qt connection name, so each backend's raw connection is
        // registered under a name of its own.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), label);
        db.setDatabaseName(a.databaseFile(QStringLiteral("TALVENOR")));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), label);
        db.setHostName(a.host());
        db.setPort(a.port());
        db.setUserName(a.user());
        db.setDatabaseName(a.database());
    }
    if (!db.open())
        qFatal("raw open: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT CASE WHEN ? > ? THEN 'Valor acima do limite...' END")))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    std::vector<double> raw;
    raw.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        // Unlike the record update above, binding falls inside the timed span here, as part of
        // each raw run.
        q.bindValue(0, i % 100);
        q.bindValue(1, 100);
        q.exec();
        q.next();
        const QVariant v = q.value(0);
        Q_UNUSED(v);
        raw.push_back(t.nsecsElapsed() / 1e6);
    }
    // A ratio above 1 means the dictionary path is slower, e.g. 0.30 ms against 0.10 ms gives 3.
    const double m = median(ours), n = median(raw);
    out << label << ": validation rule median " << m << " ms per run, raw prepared " << n << " ms, ratio " << m / n
        << BenchSupport::conditions(
               BenchSupport::Baseline::notTheCApi(QStringLiteral("the same SELECT through a prepared QSqlQuery")))
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The lambda ignores the root and the count it is handed; only the label and the server
    // address reach measure.
    return onEachBackend(app.arguments(), QString(), 0,
                         [](const QString &label, const QString &, const QString &server, int) {
                             measure(label, server);
                         });
}
