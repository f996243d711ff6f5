// The dataset beside its Qt peers (QSqlTableModel, a plain forward-only
// QSqlQuery) and the C-API limit (sqlite3 or libpq) on tables of growing
// size, so that the growth shows:
// - scroll 10,000 rows through the item model (open, fetch as a view does,
//   data() of every visible cell);
// - read the whole table First..EOF reading every field, warm (after a
//   round that is not counted) and in a fresh process each time (a child
//   process that opens its connection and reads once), with the memory the
//   fresh process grew by at the end of the read;
// - open and Last;
// - memory after First, Last and a 10,000-row scroll (each in a child
//   process, above the process's size before any work);
// - append+post as many rows as the table has, in one transaction.
// Every input is built before the clock; rounds are interleaved, figures are
// medians, and each is shown with its ratio to the C-API limit (on
// PostgreSQL the appends' limit is libpq pipelined, beside it row by row).
// A small table is measured first, unprinted, and each figure runs once
// before its rounds, uncounted, so that the first size does not pay for
// the process's warming up; each figure prints the machine's load average
// and what its C-API side ran (a whole read's runs one statement over the
// whole table, where the dataset reads it in blocks by key).
//
// Usage: bench_dataset [--pg pg://user@host:port/database [--pg-only]] [--rounds R]
//                      [--sizes 10000,100000] [--big] [--only scroll,whole,last,memory,append]
//                      [--contenders "Dataset,Dataset in a save,QSqlQuery,QSqlTableModel"]
// --big adds the 1,000,000-row table (minutes on PostgreSQL); --only keeps
// the figures named (all by default, as a profiler wants one at a time), and
// --contenders the append figure's contenders beside the C-API limit. The
// PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"

#include "common/Decimal.h"
#include "common/dataset/Dataset.h"
#include "common/dataset/DatasetModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTextStream>

#include <functional>
#include <optional>

namespace {

using namespace BenchSupport;

QTextStream out(stdout);
const int kScroll = 10000;
// QSqlTableModel's insert cache grows quadratically; it is measured on at
// most this many rows and compared by throughput.
const int kModelAppends = 10000;
const char *kColumns = "ID, NOME, VALOR, DATA, ATIVO";
QList<int> gSizes{10000, 100000};
QStringList gOnly;
// Contenders of the append figure to run (all by default), for a profiler.
QStringList gContenders;

bool wanted(const char *figure)
{
    return gOnly.isEmpty() || gOnly.contains(QLatin1String(figure));
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

std::unique_ptr<Dataset> benchDataset(Connection &c, const QString &table)
{
    auto ds = std::make_unique<Dataset>(c, table);
    ds->addField({QStringLiteral("ID"), FieldKind::Identity});
    ds->addField({QStringLiteral("NOME"), FieldKind::String, 60});
    FieldDefinition valor{QStringLiteral("VALOR"), FieldKind::Number};
    valor.displayFormat = QStringLiteral("#,##0.00");
    ds->addField(valor);
    ds->addField({QStringLiteral("DATA"), FieldKind::DateTime});
    ds->addField({QStringLiteral("ATIVO"), FieldKind::String, 1});
    return ds;
}

// QSqlTableModel quotes the name it is given, so on PostgreSQL it must be
// the folded lower-case one.
QString modelTable(const QString &server, const QString &table)
{
    return ServerAddress::parse(server).backend() == Backend::Postgres ? table.toLower() : table;
}

void createTable(Connection &c, const QString &table, int rows)
{
    const SqlDialect &d = c.dialect();
    c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    c.execute(QStringLiteral("CREATE TABLE %1 (%2, NOME %3, VALOR %4, DATA %5, ATIVO %6)")
                  .arg(table, d.identityColumn(QStringLiteral("ID")), d.columnType(ColumnType::Text, 60),
                       d.columnType(ColumnType::Numeric, 15, 2), d.columnType(ColumnType::DateTime),
                       d.columnType(ColumnType::Flag)));
    if (rows <= 0)
        return;
    // Dates spread over years, so that reading them is not one cached value.
    if (c.backend() == Backend::Sqlite)
        c.execute(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :ROWS) "
                                 "INSERT INTO %1 (NOME, VALOR, DATA, ATIVO) SELECT 'Cliente ' || I, I * 1.37, "
                                 "strftime('%Y-%m-%d %H:%M:%f', '2020-01-01', '+' || (I * 97) || ' minutes'), 'S' "
                                 "FROM N")
                      .arg(table),
                  {{QStringLiteral("ROWS"), rows}});
    else
        c.execute(QStringLiteral("INSERT INTO %1 (NOME, VALOR, DATA, ATIVO) SELECT 'Cliente ' || I, I * 1.37, "
                                 "TIMESTAMP '2020-01-01' + I * INTERVAL '97 minutes', 'S' "
                                 "FROM generate_series(1, :ROWS) AS G(I)")
                      .arg(table),
                  {{QStringLiteral("ROWS"), rows}});
    if (c.backend() == Backend::Postgres)
        c.execute(QStringLiteral("ANALYZE ") + table);
}

// Asks a model for rows as a view scrolling down does, and for every cell
// of each row.
qint64 scrollModel(QAbstractItemModel &model, int rows)
{
    qint64 seen = 0;
    const int columns = model.columnCount();
    for (int row = 0; row < rows; ++row) {
        while (row >= model.rowCount() && model.canFetchMore({}))
            model.fetchMore({});
        if (row >= model.rowCount())
            break;
        for (int col = 0; col < columns; ++col)
            seen += model.data(model.index(row, col)).isValid();
    }
    return seen;
}

qint64 stepQuery(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        qFatal("query: %s", qPrintable(q.lastError().text()));
    qint64 seen = 0;
    while (q.next())
        for (int i = 0; i < 5; ++i)
            seen += q.value(i).isValid();
    return seen;
}

qint64 stepSqlite(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = sqlitePrepare(db, sql.constData());
    qint64 seen = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        seen += sqlite3_column_int64(st, 0) != 0;
        seen += sqlite3_column_bytes(st, 1) > 0;
        seen += sqlite3_column_double(st, 2) != 0;
        seen += sqlite3_column_bytes(st, 3) > 0;
        seen += sqlite3_column_bytes(st, 4) > 0;
    }
    sqlite3_finalize(st);
    return seen;
}

qint64 stepPg(PGconn *c, const QByteArray &sql)
{
    PGresult *r = PQexec(c, sql.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        qFatal("libpq: %s", PQerrorMessage(c));
    qint64 seen = 0;
    const int n = PQntuples(r);
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < 5; ++col)
            seen += PQgetlength(r, row, col) > 0;
    PQclear(r);
    return seen;
}

// The C-API limit of a read: the same statement stepped by sqlite3 or libpq.
std::function<void()> limitOf(sqlite3 *lite, PGconn *pg, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    if (lite)
        return [lite, text] { stepSqlite(lite, text); };
    return [pg, text] { stepPg(pg, text); };
}

// The Qt forms of the rows: NOME, VALOR (Decimal), DATA, ATIVO.
struct AppendInputs : RowInputs
{
    explicit AppendInputs(int rows) : RowInputs(rows)
    {
        for (int i = 0; i < rows; ++i)
            values.push_back({names[i], QVariant::fromValue(amounts[i]), dates[i], QStringLiteral("S")});
    }
    std::vector<QVariantList> values;
};

// Each row posted as a grid posts it while the user types (`inSave`
// false), or as a save posts its records: inside the save's own savepoint,
// with the journal that makes them again after a rollback.
void datasetAppends(Connection &c, const AppendInputs &in, bool inSave)
{
    auto ds = benchDataset(c, QStringLiteral("BENCH_AP"));
    ds->open();
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    Field &valor = ds->fieldByName(QStringLiteral("VALOR"));
    Field &data = ds->fieldByName(QStringLiteral("DATA"));
    Field &ativo = ds->fieldByName(QStringLiteral("ATIVO"));
    c.begin();
    std::optional<Savepoint> save;
    if (inSave) {
        ds->startPostJournal();
        save.emplace(c);
    }
    for (const QVariantList &v : in.values) {
        ds->append();
        nome.setValue(v[0]);
        valor.setValue(v[1]);
        data.setValue(v[2]);
        ativo.setValue(v[3]);
        ds->post();
    }
    if (save) {
        save->commit();
        ds->stopPostJournal();
    }
    c.commit();
}

void queryAppends(QSqlDatabase &db, const AppendInputs &in)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO BENCH_AP (NOME, VALOR, DATA, ATIVO) VALUES (?, ?, ?, ?)")))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    db.transaction();
    for (const QVariantList &v : in.values) {
        q.bindValue(0, v[0]);
        q.bindValue(1, v[1].value<Decimal>().toString());
        q.bindValue(2, v[2]);
        q.bindValue(3, v[3]);
        if (!q.exec())
            qFatal("exec: %s", qPrintable(q.lastError().text()));
    }
    db.commit();
}

void tableModelAppends(QSqlDatabase &db, const QString &server, const AppendInputs &in)
{
    QSqlTableModel model(nullptr, db);
    model.setTable(modelTable(server, QStringLiteral("BENCH_AP")));
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    model.select();
    QSqlRecord record = model.record();
    record.setGenerated(QStringLiteral("ID"), false);
    if (record.isEmpty())
        qFatal("QSqlTableModel found no columns: %s", qPrintable(model.lastError().text()));
    db.transaction();
    const int rows = qMin(kModelAppends, static_cast<int>(in.values.size()));
    for (int i = 0; i < rows; ++i) {
        const QVariantList &v = in.values[i];
        record.setValue(QStringLiteral("NOME"), v[0]);
        record.setValue(QStringLiteral("VALOR"), v[1].value<Decimal>().toString());
        record.setValue(QStringLiteral("DATA"), v[2]);
        record.setValue(QStringLiteral("ATIVO"), v[3]);
        model.insertRecord(-1, record);
    }
    // One submit at the end: submitting each row re-selects the whole table
    // every time, which no one would measure.
    if (!model.submitAll())
        qFatal("submit: %s", qPrintable(model.lastError().text()));
    db.commit();
}

void sqliteAppends(sqlite3 *db, const AppendInputs &in)
{
    sqlite3_stmt *st = sqlitePrepare(db, "INSERT INTO BENCH_AP (NOME, VALOR, DATA, ATIVO) VALUES (?, ?, ?, ?)");
    sqliteExec(db, "BEGIN");
    for (size_t i = 0; i < in.size(); ++i) {
        sqlite3_bind_text(st, 1, in.nameTexts[i].constData(), int(in.nameTexts[i].size()), SQLITE_STATIC);
        sqlite3_bind_double(st, 2, in.amountValues[i]);
        sqlite3_bind_text(st, 3, in.dateTexts[i].constData(), int(in.dateTexts[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, "S", 1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("sqlite3 insert: %s", sqlite3_errmsg(db));
        // The identity, as the dataset reads it back.
        (void)sqlite3_last_insert_rowid(db);
        sqlite3_reset(st);
    }
    sqliteExec(db, "COMMIT");
    sqlite3_finalize(st);
}

void pgAppends(PGconn *c, const AppendInputs &in)
{
    // Prepared afresh: the table is made anew for every round.
    PQclear(PQexec(c, "DEALLOCATE ap"));
    pgPrepare(c, "ap", "INSERT INTO BENCH_AP (NOME, VALOR, DATA, ATIVO) VALUES ($1, $2, $3, $4) RETURNING ID", 4);
    pgExec(c, "BEGIN");
    for (size_t i = 0; i < in.size(); ++i) {
        const char *values[] = {in.nameTexts[i].constData(), in.amountTexts[i].constData(), in.dateTexts[i].constData(),
                                "S"};
        PGresult *r = PQexecPrepared(c, "ap", 4, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq insert: %s", PQerrorMessage(c));
        PQclear(r);
    }
    pgExec(c, "COMMIT");
}

// The same inserts sent in libpq's pipeline mode (libpq 15): what libpq
// can do with rows that need no answer before the next is sent. Results are
// read back every kPipelineRows rows, so that neither side's socket buffer
// fills while the other waits.
void pgAppendsPipelined(PGconn *c, const AppendInputs &in)
{
    constexpr size_t kPipelineRows = 256;
    PQclear(PQexec(c, "DEALLOCATE ap"));
    pgPrepare(c, "ap", "INSERT INTO BENCH_AP (NOME, VALOR, DATA, ATIVO) VALUES ($1, $2, $3, $4) RETURNING ID", 4);
    pgExec(c, "BEGIN");
    if (PQenterPipelineMode(c) != 1)
        qFatal("libpq: no pipeline mode: %s", PQerrorMessage(c));
    for (size_t start = 0; start < in.size(); start += kPipelineRows) {
        const size_t end = std::min(in.size(), start + kPipelineRows);
        for (size_t i = start; i < end; ++i) {
            const char *values[] = {in.nameTexts[i].constData(), in.amountTexts[i].constData(),
                                    in.dateTexts[i].constData(), "S"};
            if (PQsendQueryPrepared(c, "ap", 4, values, nullptr, nullptr, 0) != 1)
                qFatal("libpq send: %s", PQerrorMessage(c));
        }
        PQpipelineSync(c);
        for (size_t i = start; i < end; ++i) {
            PGresult *r = PQgetResult(c);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                qFatal("libpq pipelined insert: %s", PQerrorMessage(c));
            PQclear(r);
            // The null that ends each statement's results.
            PQgetResult(c);
        }
        PGresult *sync = PQgetResult(c);
        if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC)
            qFatal("libpq: pipeline not synced");
        PQclear(sync);
    }
    PQexitPipelineMode(c);
    pgExec(c, "COMMIT");
}

// --- memory, in a child process each ---------------------------------------

double datasetMemory(const QString &server, double baseline)
{
    auto c = openData(server);
    auto ds = benchDataset(*c, QStringLiteral("BENCH_DS"));
    ds->open();
    DatasetModel model(*ds);
    ds->first();
    ds->last();
    ds->first();
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    for (int i = 0; i < kScroll; ++i) {
        ds->next();
        nome.displayText();
    }
    return residentMb() - baseline;
}

double tableModelMemory(const QString &server, double baseline)
{
    QSqlDatabase db = rawDatabase(server);
    QSqlTableModel model(nullptr, db);
    model.setTable(modelTable(server, QStringLiteral("BENCH_DS")));
    model.select();
    while (model.canFetchMore())
        model.fetchMore();
    model.data(model.index(model.rowCount() - 1, 1));
    for (int row = 0; row < kScroll; ++row)
        model.data(model.index(row, 1));
    return residentMb() - baseline;
}

double child(const QString &what, const QString &server)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what, server});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

// Reads BENCH_DS First..EOF with every field, as a Next loop does.
void datasetWholeRead(Connection &c, int rows, const std::function<void()> &atTheEnd = {})
{
    auto ds = benchDataset(c, QStringLiteral("BENCH_DS"));
    ds->open();
    qint64 seen = 0;
    for (ds->first(); !ds->atEof(); ds->next())
        for (int i = 0; i < ds->fieldCount(); ++i)
            seen += ds->field(i).value().isValid();
    if (seen != qint64(rows) * 5)
        qFatal("read %lld values", seen);
    if (atTheEnd)
        atTheEnd();
}

const char *kWholeSql = "SELECT ID, NOME, VALOR, DATA, ATIVO FROM BENCH_DS ORDER BY ID";

// One whole read in this fresh process: its time in ms and what the
// process grew by, in MB, at the end of it, still holding what it read.
QString wholeReadChild(const QString &who, const QString &server, int rows, double baseline)
{
    double ms = 0;
    double mb = 0;
    if (who == QLatin1String("ds")) {
        auto c = openData(server);
        // What the process holds at the end of the read, before the
        // dataset goes (read outside the clock).
        QElapsedTimer clock;
        clock.start();
        datasetWholeRead(*c, rows, [&] {
            ms = clock.nsecsElapsed() / 1e6;
            mb = residentMb() - baseline;
        });
    } else if (who == QLatin1String("qt")) {
        QSqlDatabase db = rawDatabase(server);
        ms = timeMs([&] { stepQuery(db, QString::fromLatin1(kWholeSql)); });
        mb = residentMb() - baseline;
    } else if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        ms = timeMs([&] { stepSqlite(db, kWholeSql); });
        mb = residentMb() - baseline;
        sqlite3_close_v2(db);
    } else {
        PGconn *c = rawPg(server);
        ms = timeMs([&] { stepPg(c, kWholeSql); });
        mb = residentMb() - baseline;
        PQfinish(c);
    }
    return QStringLiteral("%1 %2").arg(ms, 0, 'f', 3).arg(mb, 0, 'f', 1);
}

// Fresh-process whole reads, interleaved by round: each contender's
// median time and its median memory at the end.
struct FreshFigure
{
    double ms;
    double mb;
};

std::vector<FreshFigure> freshWholeReads(const QString &server, int rows, int rounds)
{
    const QStringList who{QStringLiteral("ds"), QStringLiteral("qt"), QStringLiteral("raw")};
    std::vector<std::vector<double>> ms(who.size()), mb(who.size());
    for (int r = 0; r < rounds; ++r) {
        for (qsizetype i = 0; i < who.size(); ++i) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("whole-") + who.at(i), server, QString::number(rows)});
            p.waitForFinished(-1);
            const QStringList parts = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            if (parts.size() != 2)
                qFatal("whole-read child failed: %s", p.readAllStandardError().constData());
            ms[i].push_back(parts.at(0).toDouble());
            mb[i].push_back(parts.at(1).toDouble());
        }
    }
    std::vector<FreshFigure> figures;
    for (qsizetype i = 0; i < who.size(); ++i)
        figures.push_back({median(ms[i]), median(mb[i])});
    return figures;
}

// Every contender once, uncounted, then the rounds.
std::vector<double> warmedInterleaved(const std::vector<Contender> &contenders, int rounds)
{
    interleaved(contenders, 1);
    return interleaved(contenders, rounds);
}

// --- one table size ------------------------------------------------------------

// `quiet`: a warm-up run, nothing printed and no child process started.
void reportSize(const QString &label, const QString &server, int rows, int rounds, bool quiet = false)
{
    QString discarded;
    QTextStream nowhere(&discarded);
    QTextStream &shown = quiet ? nowhere : out;
    auto c = openData(server);
    createTable(*c, QStringLiteral("BENCH_DS"), rows);
    QSqlDatabase qt = rawDatabase(server);
    sqlite3 *lite = c->backend() == Backend::Sqlite ? rawSqlite(server) : nullptr;
    PGconn *pg = lite ? nullptr : rawPg(server);
    const QString limitName = lite ? QStringLiteral("sqlite3") : QStringLiteral("libpq");
    const QString table = modelTable(server, QStringLiteral("BENCH_DS"));
    const QString all = QStringLiteral("SELECT %1 FROM BENCH_DS ORDER BY ID").arg(QLatin1String(kColumns));
    const QString firstRows = all + QStringLiteral(" LIMIT %1").arg(kScroll);
    // The big tables cost minutes per round on the slow contenders.
    const int slowRounds = rows >= 1000000 ? qMin(rounds, 1) : rounds;
    // A whole read of a million rows takes seconds, not minutes.
    const int wholeRounds = rows >= 1000000 ? qMin(rounds, 3) : rounds;

    shown << label << ", " << rows << " rows, medians of " << rounds << " interleaved rounds (whole reads " << wholeRounds
        << ", the slow figures " << slowRounds << "), load average " << loadAverage() << Qt::endl;

    const int scrollRows = qMin(kScroll, rows);
    if (wanted("scroll")) {
        std::vector<Contender> scroll{
            {QStringLiteral("DatasetModel"), {},
             [&] {
                 auto ds = benchDataset(*c, QStringLiteral("BENCH_DS"));
                 ds->open();
                 DatasetModel model(*ds);
                 scrollModel(model, scrollRows);
             }},
            {QStringLiteral("QSqlTableModel"), {},
             [&] {
                 QSqlTableModel model(nullptr, qt);
                 model.setTable(table);
                 if (!model.select())
                     qFatal("select: %s", qPrintable(model.lastError().text()));
                 scrollModel(model, scrollRows);
             }},
            {QStringLiteral("QSqlQuery"), {}, [&] { stepQuery(qt, firstRows); }},
            {limitName, {}, limitOf(lite, pg, firstRows)}};
        shown << "  scroll " << scrollRows
            << " rows through the model: " << sideBySide(scroll, warmedInterleaved(scroll, rounds),
                          Baseline::otherStatements(QStringLiteral("one SELECT of the first rows, where the model "
                                                                   "reads blocks by key"))) << Qt::endl;
    }

    if (wanted("whole")) {
        const Baseline wholeBaseline = Baseline::otherStatements(
            QStringLiteral("one SELECT over the whole table, where the dataset reads blocks by key"));
        std::vector<Contender> whole{{QStringLiteral("Dataset First..EOF"), {}, [&] { datasetWholeRead(*c, rows); }},
                                     {QStringLiteral("QSqlQuery"), {}, [&] { stepQuery(qt, all); }},
                                     {limitName, {}, limitOf(lite, pg, all)}};
        const std::vector<double> ms = warmedInterleaved(whole, wholeRounds);
        shown << "  whole table, warm: " << sideBySide(whole, ms, wholeBaseline) << "; dataset/QSqlQuery "
            << QString::number(ms[0] / ms[1], 'f', 2) << "x" << Qt::endl;
        const std::vector<FreshFigure> fresh = quiet ? std::vector<FreshFigure>(3, FreshFigure{1, 0})
                                                     : freshWholeReads(server, rows, wholeRounds);
        shown << "  whole table, fresh process: Dataset First..EOF " << QString::number(fresh[0].ms, 'f', 1) << " ms ("
            << QString::number(fresh[0].ms / fresh[2].ms, 'f', 2) << "x), QSqlQuery "
            << QString::number(fresh[1].ms, 'f', 1) << " ms (" << QString::number(fresh[1].ms / fresh[2].ms, 'f', 2)
            << "x), " << limitName << " " << QString::number(fresh[2].ms, 'f', 1)
            << " ms (1.00x); dataset/QSqlQuery " << QString::number(fresh[0].ms / fresh[1].ms, 'f', 2)
            << "x; memory at the end: dataset " << QString::number(fresh[0].mb, 'f', 1) << " MB, QSqlQuery "
            << QString::number(fresh[1].mb, 'f', 1) << " MB, " << limitName << " "
            << QString::number(fresh[2].mb, 'f', 1) << " MB" << conditions(wholeBaseline) << Qt::endl;
    }

    if (wanted("last")) {
        std::vector<Contender> last{
            {QStringLiteral("Dataset open+Last"), {},
             [&] {
                 auto ds = benchDataset(*c, QStringLiteral("BENCH_DS"));
                 ds->open();
                 DatasetModel model(*ds);
                 ds->last();
                 model.data(model.index(model.rowCount() - 1, 1));
             }},
            {QStringLiteral("QSqlTableModel"), {},
             [&] {
                 QSqlTableModel model(nullptr, qt);
                 model.setTable(table);
                 model.select();
                 while (model.canFetchMore())
                     model.fetchMore();
                 model.data(model.index(model.rowCount() - 1, 1));
             }},
            {limitName, {},
             limitOf(lite, pg,
                     QStringLiteral("SELECT %1 FROM BENCH_DS ORDER BY ID DESC LIMIT 1").arg(QLatin1String(kColumns)))}};
        shown << "  open + Last: " << sideBySide(last, warmedInterleaved(last, slowRounds),
                                                Baseline::otherStatements(QStringLiteral(
                                                    "one SELECT of the last row, ORDER BY ID DESC LIMIT 1"))) << Qt::endl;
    }

    if (wanted("memory") && !quiet)
        shown << "  memory after First, Last, 10,000-row scroll: dataset "
            << QString::number(child(QStringLiteral("mem-ds"), server), 'f', 1) << " MB, QSqlTableModel "
            << QString::number(child(QStringLiteral("mem-tm"), server), 'f', 1) << " MB" << Qt::endl;

    if (wanted("append")) {
        const AppendInputs in(rows);
        auto empty = [&c] { createTable(*c, QStringLiteral("BENCH_AP"), 0); };
        std::vector<Contender> all{
            {QStringLiteral("Dataset"), empty, [&] { datasetAppends(*c, in, false); }},
            {QStringLiteral("Dataset in a save"), empty, [&] { datasetAppends(*c, in, true); }},
            {QStringLiteral("QSqlQuery"), empty, [&] { queryAppends(qt, in); }},
            {limitName, empty, lite ? std::function<void()>([&] { sqliteAppends(lite, in); })
                                    : std::function<void()>([&] { pgAppends(pg, in); })}};
        // On PostgreSQL the limit is libpq pipelined, beside it row by row.
        const QString pipelinedName = QStringLiteral("libpq pipelined");
        if (pg)
            all.push_back({pipelinedName, empty, [&] { pgAppendsPipelined(pg, in); }});
        // The limit stays last: every rate is given against it.
        std::vector<Contender> appends;
        for (const Contender &one : all) {
            if (gContenders.isEmpty() || gContenders.contains(one.name) || one.name == limitName ||
                one.name == pipelinedName)
                appends.push_back(one);
        }
        const std::vector<double> ms = warmedInterleaved(appends, slowRounds);
        QStringList rates;
        for (size_t i = 0; i < appends.size(); ++i)
            rates << QStringLiteral("%1 %2 rows/s (%3%)")
                         .arg(appends[i].name)
                         .arg(rows / ms[i] * 1000, 0, 'f', 0)
                         .arg(ms.back() / ms[i] * 100, 0, 'f', 0);
        if (gContenders.isEmpty() || gContenders.contains(QLatin1String("QSqlTableModel"))) {
            std::vector<Contender> model{
                {QStringLiteral("QSqlTableModel"), empty, [&] { tableModelAppends(qt, server, in); }}};
            const double modelMs = warmedInterleaved(model, slowRounds).front();
            const int modelRows = qMin(kModelAppends, rows);
            rates << QStringLiteral("QSqlTableModel %1 rows/s (on %2 rows)")
                         .arg(modelRows / modelMs * 1000, 0, 'f', 0)
                         .arg(modelRows);
        }
        shown << "  append+post " << rows << " rows in one transaction: " << rates.join(QStringLiteral(", "))
              << conditions(Baseline::sameStatements(QStringLiteral("written out: one INSERT a row, its key read back")))
              << Qt::endl;
    }

    if (lite)
        sqlite3_close_v2(lite);
    if (pg)
        PQfinish(pg);
}

} // namespace

int main(int argc, char *argv[])
{
    const double baseline = residentMb();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child")) {
        const QString what = args.value(2);
        const QString server = args.value(3);
        try {
            if (what.startsWith(QLatin1String("whole-"))) {
                out << wholeReadChild(what.mid(6), server, args.value(4).toInt(), baseline) << Qt::endl;
                return 0;
            }
            out << (what == QLatin1String("mem-ds") ? datasetMemory(server, baseline) : tableModelMemory(server, baseline))
                << Qt::endl;
        } catch (const UserError &e) {
            qFatal("%s", qPrintable(e.message()));
        }
        return 0;
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--sizes")); at > 0) {
        gSizes.clear();
        for (const QString &s : args.value(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            gSizes << s.toInt();
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--contenders")); at > 0)
        gContenders = args.value(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (const qsizetype at = args.indexOf(QStringLiteral("--only")); at > 0)
        gOnly = args.value(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (args.contains(QStringLiteral("--big")))
        gSizes << 1000000;
    return onEachBackend(args, QStringLiteral("--rounds"), 5,
                         [](const QString &label, const QString &, const QString &server, int rounds) {
                             // The first size must not pay for the process's warming up.
                             reportSize(label, server, 1000, 1, true);
                             for (int rows : std::as_const(gSizes))
                                 reportSize(label, server, rows, rounds);
                         });
}
