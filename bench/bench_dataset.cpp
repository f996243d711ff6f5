// The dataset side by side with QSqlTableModel on a table of 1,000,000 rows:
// open and show the first rows, Last, memory after First + Last + a scroll
// of 10,000 rows (measured in a child process each, above the process's size
// before any work), and 100,000 append+post in one transaction against raw
// prepared inserts.
//
// Usage: bench_dataset [--pg pg://user@host:port/database [--pg-only]] [--rows N]
// The PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"

#include "common/Decimal.h"
#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"
#include "common/dataset/Dataset.h"
#include "common/dataset/DatasetModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

using namespace BenchSupport;

QTextStream out(stdout);
const int kScroll = 10000;
const int kAppends = 100000;
// QSqlTableModel's insert cache grows quadratically; it is measured on fewer
// rows and compared by throughput.
const int kModelAppends = 10000;

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

std::unique_ptr<Dataset> benchDataset(Connection &c, const QString &table)
{
    auto ds = std::make_unique<Dataset>(c, table);
    ds->addField({QStringLiteral("ID"), FieldKind::Identity});
    ds->addField({QStringLiteral("NOME"), FieldKind::String, 60});
    FieldDefinition valor{QStringLiteral("VALOR"), FieldKind::Number};
    valor.displayFormat = QStringLiteral("#,##0.00");
    ds->addField(valor);
    FieldDefinition data{QStringLiteral("DATA"), FieldKind::DateTime};
    ds->addField(data);
    ds->addField({QStringLiteral("ATIVO"), FieldKind::String, 1});
    return ds;
}

// QSqlTableModel quotes the name it is given, so on PostgreSQL it must be
// the folded lower-case one.
QString modelTable(const QString &server, const QString &table)
{
    return ServerAddress::parse(server).backend() == Backend::Postgres ? table.toLower() : table;
}

void showFirstRows(QAbstractItemModel &model)
{
    for (int row = 0; row < 25 && row < model.rowCount(); ++row)
        for (int col = 0; col < model.columnCount(); ++col)
            model.data(model.index(row, col));
}

void createTable(const QString &server, const QString &table, int rows)
{
    auto c = openData(server);
    const SqlDialect &d = c->dialect();
    c->execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    c->execute(QStringLiteral("CREATE TABLE %1 (%2, NOME %3, VALOR %4, DATA %5, ATIVO %6)")
                   .arg(table, d.identityColumn(QStringLiteral("ID")), d.columnType(ColumnType::Text, 60),
                        d.columnType(ColumnType::Numeric, 15, 2), d.columnType(ColumnType::DateTime),
                        d.columnType(ColumnType::Flag)));
    if (rows <= 0)
        return;
    if (c->backend() == Backend::Sqlite)
        c->execute(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :ROWS) "
                                  "INSERT INTO %1 (NOME, VALOR, DATA, ATIVO) SELECT 'Cliente ' || I, I * 1.37, "
                                  "'2026-01-01 00:00:00.000', 'S' FROM N")
                       .arg(table),
                   {{QStringLiteral("ROWS"), rows}});
    else
        c->execute(QStringLiteral("INSERT INTO %1 (NOME, VALOR, DATA, ATIVO) SELECT 'Cliente ' || I, I * 1.37, "
                                  "TIMESTAMP '2026-01-01', 'S' FROM generate_series(1, :ROWS) AS G(I)")
                       .arg(table),
                   {{QStringLiteral("ROWS"), rows}});
    if (c->backend() == Backend::Postgres)
        c->execute(QStringLiteral("ANALYZE ") + table);
}

// --- the measured work, each run in a child for memory --------------------

double datasetOpen(const QString &server)
{
    auto c = openData(server);
    return timeMs([&] {
        auto ds = benchDataset(*c, QStringLiteral("BENCH_DS"));
        ds->open();
        DatasetModel model(*ds);
        showFirstRows(model);
    });
}

double tableModelOpen(const QString &server)
{
    QSqlDatabase db = rawDatabase(server);
    const double ms = timeMs([&] {
        QSqlTableModel model(nullptr, db);
        model.setTable(modelTable(server, QStringLiteral("BENCH_DS")));
        if (!model.select())
            qFatal("select: %s", qPrintable(model.lastError().text()));
        showFirstRows(model);
    });
    return ms;
}

double datasetLast(const QString &server)
{
    auto c = openData(server);
    auto ds = benchDataset(*c, QStringLiteral("BENCH_DS"));
    ds->open();
    DatasetModel model(*ds);
    return timeMs([&] {
        ds->last();
        model.data(model.index(model.rowCount() - 1, 1));
    });
}

double tableModelLast(const QString &server)
{
    QSqlDatabase db = rawDatabase(server);
    QSqlTableModel model(nullptr, db);
    model.setTable(modelTable(server, QStringLiteral("BENCH_DS")));
    model.select();
    return timeMs([&] {
        while (model.canFetchMore())
            model.fetchMore();
        model.data(model.index(model.rowCount() - 1, 1));
    });
}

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

QVariantList rowValues(int i)
{
    return {QStringLiteral("Cliente %1").arg(i), QVariant::fromValue(Decimal::fromMantissa(i * 137, 2)),
            QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("S")};
}

double datasetAppends(const QString &server)
{
    createTable(server, QStringLiteral("BENCH_AP"), 0);
    auto c = openData(server);
    auto ds = benchDataset(*c, QStringLiteral("BENCH_AP"));
    ds->open();
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    Field &valor = ds->fieldByName(QStringLiteral("VALOR"));
    Field &data = ds->fieldByName(QStringLiteral("DATA"));
    Field &ativo = ds->fieldByName(QStringLiteral("ATIVO"));
    return timeMs([&] {
        c->begin();
        for (int i = 0; i < kAppends; ++i) {
            const QVariantList v = rowValues(i);
            ds->append();
            nome.setValue(v[0]);
            valor.setValue(v[1]);
            data.setValue(v[2]);
            ativo.setValue(v[3]);
            ds->post();
        }
        c->commit();
    });
}

double rawAppends(const QString &server)
{
    createTable(server, QStringLiteral("BENCH_AP"), 0);
    QSqlDatabase db = rawDatabase(server);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO BENCH_AP (NOME, VALOR, DATA, ATIVO) VALUES (?, ?, ?, ?)")))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    return timeMs([&] {
        db.transaction();
        for (int i = 0; i < kAppends; ++i) {
            const QVariantList v = rowValues(i);
            q.bindValue(0, v[0]);
            q.bindValue(1, v[1].value<Decimal>().toString());
            q.bindValue(2, v[2]);
            q.bindValue(3, v[3]);
            if (!q.exec())
                qFatal("exec: %s", qPrintable(q.lastError().text()));
        }
        db.commit();
    });
}

double tableModelAppends(const QString &server)
{
    createTable(server, QStringLiteral("BENCH_AP"), 0);
    QSqlDatabase db = rawDatabase(server);
    QSqlTableModel model(nullptr, db);
    model.setTable(modelTable(server, QStringLiteral("BENCH_AP")));
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    model.select();
    QSqlRecord record = model.record();
    record.setGenerated(QStringLiteral("ID"), false);
    if (record.isEmpty())
        qFatal("QSqlTableModel found no columns: %s", qPrintable(model.lastError().text()));
    return timeMs([&] {
        db.transaction();
        for (int i = 0; i < kModelAppends; ++i) {
            const QVariantList v = rowValues(i);
            record.setValue(QStringLiteral("NOME"), v[0]);
            record.setValue(QStringLiteral("VALOR"), v[1].value<Decimal>().toString());
            record.setValue(QStringLiteral("DATA"), v[2]);
            record.setValue(QStringLiteral("ATIVO"), v[3]);
            model.insertRecord(-1, record);
        }
        // One submit at the end: submitting each row re-selects the whole
        // table every time, which no one would measure.
        if (!model.submitAll())
            qFatal("submit: %s", qPrintable(model.lastError().text()));
        db.commit();
    });
}

// Runs one measurement in a child process and returns its number.
double child(const QString &what, const QString &server)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what, server});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

double childMedian(const QString &what, const QString &server, int runs)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(child(what, server));
    return median(v);
}

void report(const QString &label, const QString &server, int rows)
{
    out << label << ", " << rows << " rows" << Qt::endl;
    createTable(server, QStringLiteral("BENCH_DS"), rows);
    auto line = [](const QString &what, double ours, double theirs, const QString &unit) {
        out << "  " << what << ": dataset " << QString::number(ours, 'f', 1) << unit << ", QSqlTableModel "
            << QString::number(theirs, 'f', 1) << unit << Qt::endl;
    };
    line(QStringLiteral("open + first rows (median of 7)"), childMedian(QStringLiteral("open-ds"), server, 7),
         childMedian(QStringLiteral("open-tm"), server, 7), QStringLiteral(" ms"));
    line(QStringLiteral("Last (median of 7)"), childMedian(QStringLiteral("last-ds"), server, 7),
         childMedian(QStringLiteral("last-tm"), server, 3), QStringLiteral(" ms"));
    line(QStringLiteral("memory after First, Last, 10,000-row scroll"), child(QStringLiteral("mem-ds"), server),
         child(QStringLiteral("mem-tm"), server), QStringLiteral(" MB"));
    const double ours = childMedian(QStringLiteral("append-ds"), server, 3);
    const double raw = childMedian(QStringLiteral("append-raw"), server, 3);
    const double model = childMedian(QStringLiteral("append-tm"), server, 3);
    out << "  100,000 append+post in one transaction: dataset " << QString::number(ours, 'f', 0)
        << " ms (" << QString::number(kAppends / ours * 1000, 'f', 0) << " rows/s), raw prepared QSqlQuery "
        << QString::number(raw, 'f', 0) << " ms (" << QString::number(kAppends / raw * 1000, 'f', 0)
        << " rows/s), QSqlTableModel " << QString::number(kModelAppends / model * 1000, 'f', 0)
        << " rows/s (on " << kModelAppends << " rows); dataset at "
        << QString::number(raw / ours * 100, 'f', 0) << "% of raw" << Qt::endl;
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
        static const QHash<QString, std::function<double(const QString &)>> work{
            {QStringLiteral("open-ds"), datasetOpen},
            {QStringLiteral("open-tm"), tableModelOpen},
            {QStringLiteral("last-ds"), datasetLast},
            {QStringLiteral("last-tm"), tableModelLast},
            {QStringLiteral("mem-ds"), [baseline](const QString &s) { return datasetMemory(s, baseline); }},
            {QStringLiteral("mem-tm"), [baseline](const QString &s) { return tableModelMemory(s, baseline); }},
            {QStringLiteral("append-ds"), datasetAppends},
            {QStringLiteral("append-raw"), rawAppends},
            {QStringLiteral("append-tm"), tableModelAppends}};
        try {
            out << work.value(what)(server) << Qt::endl;
        } catch (const UserError &e) {
            qFatal("%s", qPrintable(e.message()));
        }
        return 0;
    }
    return onEachBackend(args, QStringLiteral("--rows"), 1000000,
                         [](const QString &label, const QString &, const QString &server, int rows) {
                             report(label, server, rows);
                         });
}
