// Measures the statement runner's overhead against a raw prepared QSqlQuery
// (100,000 single-row inserts with five bound values in one transaction) and
// the time to clone a SQLite session connection with its attachments.
//
// Usage: bench_connection [--pg pg://user@host:port/database] [--rows N]
// The PostgreSQL database must exist; an installation is created in it.

#include "BenchSupport.h"

#include "common/Decimal.h"
#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"
#include "common/db/StatementRunner.h"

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

QVariantList rowValues(int i)
{
    return {i, QStringLiteral("Cliente %1").arg(i), QVariant::fromValue(Decimal::fromMantissa(i * 137, 2)),
            QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("S")};
}

double runnerInserts(Connection &c, int rows)
{
    c.execute(QStringLiteral("DELETE FROM BENCH_A"));
    StatementRunner runner(c);
    const QString sql = QStringLiteral("INSERT INTO BENCH_A (ID, NOME, VALOR, DATA, ATIVO) "
                                       "VALUES (:ID, :NOME, :VALOR, :DATA, :ATIVO)");
    QElapsedTimer t;
    t.start();
    c.begin();
    SqlParams params;
    for (int i = 0; i < rows; ++i) {
        const QVariantList v = rowValues(i);
        params.set(QStringLiteral("ID"), v[0]);
        params.set(QStringLiteral("NOME"), v[1]);
        params.set(QStringLiteral("VALOR"), v[2]);
        params.set(QStringLiteral("DATA"), v[3]);
        params.set(QStringLiteral("ATIVO"), v[4]);
        runner.run(sql, params);
    }
    c.commit();
    return t.nsecsElapsed() / 1e6;
}

double rawInserts(QSqlDatabase &db, int rows)
{
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM BENCH_A"));
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO BENCH_A (ID, NOME, VALOR, DATA, ATIVO) VALUES (?, ?, ?, ?, ?)")))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    QElapsedTimer t;
    t.start();
    db.transaction();
    for (int i = 0; i < rows; ++i) {
        const QVariantList v = rowValues(i);
        q.bindValue(0, v[0]);
        q.bindValue(1, v[1]);
        // The raw path has no decimal type: it binds the text form.
        q.bindValue(2, v[2].value<Decimal>().toString());
        q.bindValue(3, v[3]);
        q.bindValue(4, v[4]);
        if (!q.exec())
            qFatal("exec: %s", qPrintable(q.lastError().text()));
    }
    db.commit();
    return t.nsecsElapsed() / 1e6;
}

void measureInserts(const QString &label, const QString &server, int rows)
{
    auto c = openData(server);
    c->execute(QStringLiteral("DROP TABLE IF EXISTS BENCH_A"));
    c->execute(QStringLiteral("CREATE TABLE BENCH_A (ID %1 PRIMARY KEY, NOME %2, VALOR %3, DATA %4, ATIVO %5)")
                   .arg(c->dialect().columnType(ColumnType::Integer), c->dialect().columnType(ColumnType::Text, 60),
                        c->dialect().columnType(ColumnType::Numeric, 15, 2),
                        c->dialect().columnType(ColumnType::DateTime), c->dialect().columnType(ColumnType::Flag)));
    QSqlDatabase raw = rawDatabase(server);
    std::vector<double> ours, theirs;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(runnerInserts(*c, rows));
        theirs.push_back(rawInserts(raw, rows));
    }
    const double a = median(ours), b = median(theirs);
    out << label << ": " << rows << " inserts, runner " << a << " ms, raw QSqlQuery " << b
        << " ms, ratio " << a / b << Qt::endl;
    c->execute(QStringLiteral("DROP TABLE BENCH_A"));
}

void measureClone(const QString &server)
{
    auto c = openData(server);
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        auto clone = c->clone();
        clone->selectValue(QStringLiteral("SELECT 1"));
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    out << "SQLite clone with " << c->params().attached.size() << " attachments: median " << median(times)
        << " ms, max " << *std::max_element(times.begin(), times.end()) << " ms" << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return onEachBackend(app.arguments(), QStringLiteral("--rows"), 100000,
                         [](const QString &label, const QString &, const QString &server, int rows) {
                             measureInserts(label, server, rows);
                             if (label == QLatin1String("SQLite"))
                                 measureClone(server);
                         });
}
