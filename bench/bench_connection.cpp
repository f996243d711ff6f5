// The statement layer (Connection and the dictionary's StatementRunner)
// beside a prepared QSqlQuery (the Qt peer) and the C API (sqlite3 or libpq,
// the limit), in one run: N single-row inserts with five values in one
// transaction, and N keyed reads of one row each reading every column. All
// values are built before the clock starts; rounds are interleaved and the
// figures are medians. Also the time to clone a SQLite session connection.
//
// Usage: bench_connection [--pg pg://user@host:port/database [--pg-only]] [--rows N] [--rounds R]
//                         [--alone NAME] [--reads-only]
// The PostgreSQL database must exist; an installation is created in it.
// --alone runs one contender (Connection, StatementRunner, QSqlQuery, sqlite3
// or libpq) and --reads-only skips the insert figure after the first round
// that fills the table, for a profiler.

#include "BenchSupport.h"

#include "common/Decimal.h"
#include "common/db/StatementRunner.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

namespace {

using namespace BenchSupport;

// Figures are written here as each backend finishes.
QTextStream out(stdout);
int gRounds = 5;
QString gAlone;
bool gReadsOnly = false;

// With gAlone empty every contender stays. Otherwise only the contender whose name equals gAlone
// exactly is kept, so a name that matches none leaves the list empty.
void keepAlone(std::vector<Contender> &contenders)
{
    if (gAlone.isEmpty())
        return;
    std::erase_if(contenders, [](const Contender &c) { return c.name != gAlone; });
}

// Parameters are bound by name from each SqlParams. The Qt and C contenders prepare positional
// forms of the same INSERT with the same column order.
const QString kInsert = QStringLiteral("INSERT INTO BENCH_A (ID, NOME, VALOR, DATA, ATIVO) "
                                       "VALUES (:ID, :NOME, :VALOR, :DATA, :ATIVO)");
// The four non-key columns read here are the ones each read loop counts.
const QString kRead = QStringLiteral("SELECT NOME, VALOR, DATA, ATIVO FROM BENCH_A WHERE ID = :ID");

// Every row's values, in each contender's own form (the C API's in RowInputs).
struct Inputs : RowInputs
{
    // RowInputs(rows) fills the per-row names, amounts and dates, plus their text and numeric
    // forms for the C API. Those vectors are indexed by row number.
    explicit Inputs(int rows) : RowInputs(rows) {}
    std::vector<SqlParams> params;      // the statement layer
    std::vector<QVariantList> variants; // QSqlQuery (no decimal type: text)
    // Keys 0..rows-1 in insertion order. The C insert loops take their row count from its size.
    std::vector<qint64> ids;
    std::vector<SqlParams> keyParams; // keyed reads, in shuffled order
    // Same shuffled order as keyParams, used by QSqlQuery and sqlite3.
    std::vector<qint64> keys;
    // Decimal text of each key, made ahead so the libpq read loop formats nothing while timed.
    std::vector<QByteArray> keyTexts;
};

// Builds every contender's values once, before any clock runs. Inserts follow key order, while
// keyed reads follow a single shuffled order shared by all contenders.
Inputs buildInputs(int rows)
{
    Inputs in(rows);
    for (int i = 0; i < rows; ++i) {
        SqlParams p;
        p.set(QStringLiteral("ID"), qlonglong(i));
        p.set(QStringLiteral("NOME"), in.names[i]);
        p.set(QStringLiteral("VALOR"), QVariant::fromValue(in.amounts[i]));
        p.set(QStringLiteral("DATA"), in.dates[i]);
        p.set(QStringLiteral("ATIVO"), QStringLiteral("S"));
        in.params.push_back(p);
        // Positional values follow ID, NOME, VALOR, DATA, ATIVO, matching the indexes bound in
        // qtInserts. The amount goes as its decimal text.
        in.variants.push_back({qlonglong(i), in.names[i], in.amounts[i].toString(), in.dates[i], QStringLiteral("S")});
        in.ids.push_back(i);
    }
    // A copy, so in.ids stays sorted for the inserts and only the read order is shuffled.
    std::vector<qint64> order(in.ids);
    // Qt seeds the global generator itself, so the read order changes from run to run. Within a
    // run, all contenders read in this same order.
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (qint64 k : order) {
        in.keys.push_back(k);
        in.keyParams.push_back({{QStringLiteral("ID"), qlonglong(k)}});
        in.keyTexts.push_back(QByteArray::number(k));
    }
    return in;
}

void layerInserts(Connection &c, const Inputs &in)
{
    // All N inserts share one transaction, so the figure reflects per-statement cost rather than
    // one commit per row.
    c.begin();
    for (const SqlParams &p : in.params)
        c.execute(kInsert, p);
    c.commit();
}

void runnerInserts(StatementRunner &runner, const Inputs &in)
{
    // The transaction is taken on the runner's own connection, so the runner's statements fall
    // inside it.
    runner.connection().begin();
    for (const SqlParams &p : in.params)
        runner.run(kInsert, p);
    runner.connection().commit();
}

// Expects q already prepared with five positional placeholders. Each row rebinds all five before
// exec.
void qtInserts(QSqlDatabase &db, QSqlQuery &q, const Inputs &in)
{
    db.transaction();
    for (const QVariantList &v : in.variants) {
        for (int i = 0; i < 5; ++i)
            q.bindValue(i, v[i]);
        if (!q.exec())
            qFatal("exec: %s", qPrintable(q.lastError().text()));
    }
    db.commit();
}

// Each key opens a fresh cursor; the unique_ptr destroys it at the end of its iteration. The
// returned count is at most four per key, for example 400000 for 100000 keys.
qint64 layerReads(Connection &c, const Inputs &in)
{
    qint64 seen = 0;
    for (const SqlParams &p : in.keyParams) {
        std::unique_ptr<Cursor> cursor = c.query(kRead, p);
        if (!cursor->next())
            qFatal("missing row");
        for (int i = 0; i < 4; ++i)
            seen += cursor->value(i).isValid();
    }
    return seen;
}

qint64 qtReads(QSqlQuery &q, const Inputs &in)
{
    qint64 seen = 0;
    // Binding a new key and calling exec runs the statement prepared once in measure; nothing is
    // reprepared inside the loop.
    for (qint64 k : in.keys) {
        q.bindValue(0, k);
        if (!q.exec() || !q.next())
            qFatal("read: %s", qPrintable(q.lastError().text()));
        for (int i = 0; i < 4; ++i)
            seen += q.value(i).isValid();
    }
    // A statement left on its last row holds a read snapshot open, which
    // changes how the other contenders' reads lock the file.
    q.finish();
    return seen;
}

// --- the C API ------------------------------------------------------------

void sqliteInserts(sqlite3 *db, sqlite3_stmt *st, const Inputs &in)
{
    // An explicit BEGIN/COMMIT puts all rows in one transaction, as the other insert contenders
    // do.
    sqliteExec(db, "BEGIN");
    for (size_t i = 0; i < in.ids.size(); ++i) {
        sqlite3_bind_int64(st, 1, in.ids[i]);
        // SQLITE_STATIC tells SQLite not to copy the bytes. in outlives the step that reads them,
        // and the explicit length avoids a scan for the terminator.
        sqlite3_bind_text(st, 2, in.nameTexts[i].constData(), int(in.nameTexts[i].size()), SQLITE_STATIC);
        // The amount is bound as a double here, whereas the Qt contender sends text.
        sqlite3_bind_double(st, 3, in.amountValues[i]);
        sqlite3_bind_text(st, 4, in.dateTexts[i].constData(), int(in.dateTexts[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 5, "S", 1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("sqlite3 insert: %s", sqlite3_errmsg(db));
        // Reset rearms the statement for the next row. Every row rebinds all five parameters.
        sqlite3_reset(st);
    }
    sqliteExec(db, "COMMIT");
}

qint64 sqliteReads(sqlite3_stmt *st, const Inputs &in)
{
    qint64 seen = 0;
    for (qint64 k : in.keys) {
        sqlite3_bind_int64(st, 1, k);
        if (sqlite3_step(st) != SQLITE_ROW)
            qFatal("sqlite3 read");
        // Only byte lengths and the amount are read, so no Qt values are built on the C side.
        seen += sqlite3_column_bytes(st, 0) > 0;
        seen += sqlite3_column_double(st, 1) != 0;
        seen += sqlite3_column_bytes(st, 2) > 0;
        seen += sqlite3_column_bytes(st, 3) > 0;
        // Each key's step is reset before the next, so the statement never stays positioned inside
        // a result.
        sqlite3_reset(st);
    }
    return seen;
}

void pgInserts(PGconn *c, const Inputs &in)
{
    pgExec(c, "BEGIN");
    for (size_t i = 0; i < in.ids.size(); ++i) {
        // The id is formatted inside the timed loop, since libpq is given every value as text
        // here.
        const QByteArray id = QByteArray::number(in.ids[i]);
        const char *values[] = {id.constData(), in.nameTexts[i].constData(), in.amountTexts[i].constData(),
                                in.dateTexts[i].constData(), "S"};
        // Null lengths and formats mean every parameter is NUL-terminated text; the final 0 asks
        // for text results.
        PGresult *r = PQexecPrepared(c, "ins", 5, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            qFatal("libpq insert: %s", PQerrorMessage(c));
        PQclear(r);
    }
    pgExec(c, "COMMIT");
}

qint64 pgReads(PGconn *c, const Inputs &in)
{
    qint64 seen = 0;
    for (const QByteArray &k : in.keyTexts) {
        const char *values[] = {k.constData()};
        PGresult *r = PQexecPrepared(c, "sel", 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            qFatal("libpq read: %s", PQerrorMessage(c));
        for (int i = 0; i < 4; ++i)
            seen += PQgetlength(r, 0, i) > 0;
        PQclear(r);
    }
    return seen;
}

// Recreates BENCH_A with types taken from the connection's dialect. It then opens Qt and C
// connections to the same server beside Connection and the runner, and times inserts, then reads,
// over that one table.
void measure(const QString &label, const QString &server, int rows)
{
    auto c = openData(server);
    const SqlDialect &d = c->dialect();
    // Dropping first lets CREATE succeed over a table left by an interrupted run.
    c->execute(QStringLiteral("DROP TABLE IF EXISTS BENCH_A"));
    c->execute(QStringLiteral("CREATE TABLE BENCH_A (ID %1 PRIMARY KEY, NOME %2, VALOR %3, DATA %4, ATIVO %5)")
                   .arg(d.columnType(ColumnType::Integer), d.columnType(ColumnType::Text, 60),
                        d.columnType(ColumnType::Numeric, 15, 2), d.columnType(ColumnType::DateTime),
                        d.columnType(ColumnType::Flag)));
    const Inputs in = buildInputs(rows);
    StatementRunner runner(*c);
    QSqlDatabase qt = rawDatabase(server);
    QSqlQuery qtInsert(qt), qtRead(qt);
    // A forward-only query keeps no rows for scrolling back.
    qtRead.setForwardOnly(true);
    if (!qtInsert.prepare(QStringLiteral("INSERT INTO BENCH_A (ID, NOME, VALOR, DATA, ATIVO) VALUES (?, ?, ?, ?, ?)"))
        || !qtRead.prepare(QStringLiteral("SELECT NOME, VALOR, DATA, ATIVO FROM BENCH_A WHERE ID = ?")))
        qFatal("prepare: %s", qPrintable(qt.lastError().text()));
    // Each insert round writes IDs 0..N-1 again, so without this DELETE a second round would
    // collide on the primary key.
    auto empty = [&c] { c->execute(QStringLiteral("DELETE FROM BENCH_A")); };

    std::vector<Contender> inserts{{QStringLiteral("Connection"), empty, [&] { layerInserts(*c, in); }},
                                   {QStringLiteral("StatementRunner"), empty, [&] { runnerInserts(runner, in); }},
                                   {QStringLiteral("QSqlQuery"), empty, [&] { qtInserts(qt, qtInsert, in); }}};
    // Reads leave the table as it is, so they carry no emptying step.
    std::vector<Contender> reads{{QStringLiteral("Connection"), {}, [&] { layerReads(*c, in); }},
                                 {QStringLiteral("QSqlQuery"), {}, [&] { qtReads(qtRead, in); }}};
    sqlite3 *lite = nullptr;
    sqlite3_stmt *liteInsert = nullptr, *liteRead = nullptr;
    PGconn *pg = nullptr;
    if (c->backend() == Backend::Sqlite) {
        lite = rawSqlite(server);
        liteInsert = sqlitePrepare(lite, "INSERT INTO BENCH_A (ID, NOME, VALOR, DATA, ATIVO) VALUES (?, ?, ?, ?, ?)");
        liteRead = sqlitePrepare(lite, "SELECT NOME, VALOR, DATA, ATIVO FROM BENCH_A WHERE ID = ?");
        inserts.push_back({QStringLiteral("sqlite3"), empty, [&] { sqliteInserts(lite, liteInsert, in); }});
        reads.push_back({QStringLiteral("sqlite3"), {}, [&] { sqliteReads(liteRead, in); }});
    } else {
        pg = rawPg(server);
        pgPrepare(pg, "ins", "INSERT INTO BENCH_A (ID, NOME, VALOR, DATA, ATIVO) VALUES ($1, $2, $3, $4, $5)", 5);
        pgPrepare(pg, "sel", "SELECT NOME, VALOR, DATA, ATIVO FROM BENCH_A WHERE ID = $1", 1);
        inserts.push_back({QStringLiteral("libpq"), empty, [&] { pgInserts(pg, in); }});
        reads.push_back({QStringLiteral("libpq"), {}, [&] { pgReads(pg, in); }});
    }

    out << label << ", " << rows << " rows, medians of " << gRounds << " interleaved rounds" << Qt::endl;
    // Reads-only mode fills the table once, untimed, and prints no insert line.
    if (gReadsOnly) {
        empty();
        layerInserts(*c, in);
    } else {
        keepAlone(inserts);
        // If --alone kept no insert contender, the table is still filled once so the keyed reads
        // find their rows.
        if (!inserts.empty())
            out << "  inserts: " << sideBySide(inserts, interleaved(inserts, gRounds),
                                                      Baseline::sameStatements(QStringLiteral("written out, prepared once"))) << Qt::endl;
        else
            layerInserts(*c, in);
    }
    keepAlone(reads);
    // The reads find the rows the last insert round left.
    out << "  keyed reads: " << sideBySide(reads, interleaved(reads, gRounds),
                                                Baseline::sameStatements(QStringLiteral("written out, prepared once"))) << Qt::endl;

    // The Qt statements release their results before the table is dropped.
    qtInsert.finish();
    qtRead.finish();
    if (lite) {
        sqlite3_finalize(liteInsert);
        sqlite3_finalize(liteRead);
        sqlite3_close_v2(lite);
    }
    if (pg)
        PQfinish(pg);
    c->execute(QStringLiteral("DROP TABLE BENCH_A"));
}

void measureClone(const QString &server)
{
    auto c = openData(server);
    std::vector<double> times;
    // Each of the 200 clones runs one trivial query, so the figure covers a clone that has
    // actually been used.
    for (int i = 0; i < 200; ++i) {
        times.push_back(timeMs([&] {
            auto clone = c->clone();
            clone->selectValue(QStringLiteral("SELECT 1"));
        }));
    }
    // The attachment count is printed beside the figure, taken from the source connection's
    // params.
    out << "  clone with " << c->params().attached.size() << " attachments: median " << median(times)
        << " ms, max " << *std::max_element(times.begin(), times.end()) << " ms" << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Options are read before onEachBackend calls measure, which uses these globals.
    gRounds = countOption(args, QStringLiteral("--rounds"), gRounds);
    gAlone = textOption(args, QStringLiteral("--alone"), gAlone);
    gReadsOnly = args.contains(QStringLiteral("--reads-only"));
    return onEachBackend(args, QStringLiteral("--rows"), 100000,
                         [](const QString &label, const QString &, const QString &server, int rows) {
                             measure(label, server, rows);
                             // The clone figure is taken only on the run labelled SQLite.
                             if (label == QLatin1String("SQLite"))
                                 measureClone(server);
                         });
}
