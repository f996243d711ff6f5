// A report of 20,000 master rows, each with a sub-report row and a chained
// sub-report row under it (about 1,000 A4 pages): the whole run to PDF
// (master query, sub-report queries, layout, painting) in pages per
// second, the layout alone, the first preview page, and the sub-report
// queries through the report's pipelines beside the same prepared
// statements run raw (QtSql, and sqlite3 or libpq as the limit).
//
// Usage: bench_report [--pg pg://user@host:port/database] [--rows N]

#include "BenchSupport.h"
#include "common/db/StatementRunner.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/SqlReportSource.h"
#include "runners/report/ui/FontTextMeasure.h"
#include "runners/report/ui/PdfReportWriter.h"
#include "runners/report/ui/ReportPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace BenchSupport;

QTextStream out(stdout);

const QString kMaster = QStringLiteral("SELECT PEDIDO, CLIENTE, VALOR FROM B_PEDIDOS ORDER BY PEDIDO");
const QString kSub01 = QStringLiteral("SELECT ITEM, PRODUTO FROM B_ITENS WHERE PEDIDO = :PEDIDO");
const QString kSub02 = QStringLiteral("--SUB01\nSELECT LOTE FROM B_LOTES WHERE ITEM = :ITEM");

ReportElement field(const QString &name, double x, const QString &format = {})
{
    ReportElement e;
    e.kind = ReportElementKind::Field;
    e.field = name;
    e.x = x;
    e.width = 60;
    e.height = 4.5;
    e.format = format;
    return e;
}

ReportTemplate layout()
{
    ReportTemplate t = ReportTemplate::tabular(QStringLiteral("Pedidos"), {QStringLiteral("PEDIDO"), QStringLiteral("CLIENTE"), QStringLiteral("VALOR")});
    ReportBand &detail = t.master.bands[2];
    detail.height = 4.5;
    detail.elements[2].format = QStringLiteral("#,##0.00");
    ReportElement lots;
    lots.kind = ReportElementKind::SubReport;
    lots.x = 20;
    lots.sub.append(ReportSection{QStringLiteral("Sub02"), {ReportBand{ReportBandKind::Detail, 4.5, {}, {field(QStringLiteral("LOTE"), 0)}}}});
    ReportElement items;
    items.kind = ReportElementKind::SubReport;
    items.x = 10;
    items.sub.append(ReportSection{QStringLiteral("Sub01"),
                                   {ReportBand{ReportBandKind::Detail, 4.5, {}, {field(QStringLiteral("ITEM"), 0), field(QStringLiteral("PRODUTO"), 30), lots}}}});
    detail.elements.append(items);
    ReportElement sum;
    sum.kind = ReportElementKind::Sum;
    sum.field = QStringLiteral("VALOR");
    sum.width = 60;
    sum.height = 5;
    sum.format = QStringLiteral("#,##0.00");
    t.master.bands.append(ReportBand{ReportBandKind::Summary, 6, {}, {sum}});
    return t;
}

void fill(Connection &c, int rows)
{
    for (const char *table : {"B_LOTES", "B_ITENS", "B_PEDIDOS"})
        c.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    c.execute(QStringLiteral("CREATE TABLE B_PEDIDOS (PEDIDO INTEGER NOT NULL PRIMARY KEY, CLIENTE VARCHAR(60), VALOR NUMERIC(12,2))"));
    c.execute(QStringLiteral("CREATE TABLE B_ITENS (ITEM INTEGER NOT NULL PRIMARY KEY, PEDIDO INTEGER, PRODUTO VARCHAR(20))"));
    c.execute(QStringLiteral("CREATE TABLE B_LOTES (ITEM INTEGER, LOTE VARCHAR(20))"));
    c.execute(QStringLiteral("CREATE INDEX B_ITENS_PEDIDO ON B_ITENS (PEDIDO)"));
    c.execute(QStringLiteral("CREATE INDEX B_LOTES_ITEM ON B_LOTES (ITEM)"));
    const RowInputs inputs(rows);
    Transaction tx(c);
    for (int i = 0; i < rows; ++i) {
        c.execute(QStringLiteral("INSERT INTO B_PEDIDOS VALUES (:P, :C, :V)"),
                  {{"P", i + 1}, {"C", inputs.names[i]}, {"V", QVariant::fromValue(inputs.amounts[i])}});
        c.execute(QStringLiteral("INSERT INTO B_ITENS VALUES (:I, :P, :R)"),
                  {{"I", 100000 + i}, {"P", i + 1}, {"R", QStringLiteral("PROD%1").arg(i % 97)}});
        c.execute(QStringLiteral("INSERT INTO B_LOTES VALUES (:I, :L)"), {{"I", 100000 + i}, {"L", QStringLiteral("L%1").arg(i)}});
    }
    tx.commit();
    if (c.backend() == Backend::Postgres)
        c.execute(QStringLiteral("ANALYZE"));
}

void measure(const QString &label, const QString &root, const QString &server, int rows)
{
    auto c = openData(server);
    fill(*c, rows);
    StatementRunner runner(*c);
    const ReportTemplate t = layout();
    const FontTextMeasure measure;
    const QString pdf = root + QStringLiteral("/bench.pdf");

    const auto source = [&] {
        auto s = std::make_unique<SqlReportSource>(runner, runner.run(kMaster));
        s->setSub(1, kSub01, kSub01);
        s->setSub(2, kSub02, kSub02);
        return s;
    };
    int pages = 0;
    std::vector<Contender> whole{
        {QStringLiteral("query+layout+PDF"), {}, [&] {
             auto s = source();
             const ReportDocument doc = ReportLayouter(t, *s, measure, {}).layout();
             pages = static_cast<int>(doc.pages.size());
             PdfReportWriter::write(doc, pdf, QStringLiteral("TALVENOR"), QStringLiteral("TALVENOR"));
         }},
        {QStringLiteral("query+layout"), {}, [&] {
             auto s = source();
             ReportLayouter(t, *s, measure, {}).layout();
         }},
        {QStringLiteral("first preview page"), {}, [&] {
             auto s = source();
             const ReportDocument doc = ReportLayouter(t, *s, measure, {}).layout();
             QImage image(794, 1123, QImage::Format_RGB32);
             image.fill(Qt::white);
             QPainter painter(&image);
             ReportPainter::paintPage(painter, doc.pages.first(), 96 / 25.4);
         }},
    };
    const std::vector<double> ms = interleaved(whole, 3);
    out << label << ": " << rows << " master rows, " << pages << " pages; " << sideBySide(whole, ms) << Qt::endl;
    out << label << ": PDF " << pages / (ms[0] / 1000) << " pages/s, first preview page in " << ms[2]
        << " ms (budget " << pages / 200.0 * 1000 << " ms)" << Qt::endl;

    // The sub-report queries alone: per order its items, per item its lots.
    const RowSet master = runner.run(kMaster);
    std::vector<Contender> subs;
    subs.push_back({QStringLiteral("pipelines"), {}, [&] {
                        SqlReportSource s(runner, master);
                        s.setSub(1, kSub01, kSub01);
                        s.setSub(2, kSub02, kSub02);
                        auto orders = s.master();
                        while (orders->next()) {
                            auto items = s.sub(1, *orders);
                            while (items->next()) {
                                auto lots = s.sub(2, *items);
                                while (lots->next())
                                    lots->value(QStringLiteral("LOTE"));
                            }
                        }
                    }});
    QSqlDatabase qt = rawDatabase(server);
    subs.push_back({QStringLiteral("QtSql prepared"), {}, [&] {
                        QSqlQuery items(qt), lots(qt);
                        items.prepare(QStringLiteral("SELECT ITEM, PRODUTO FROM B_ITENS WHERE PEDIDO = ?"));
                        lots.prepare(QStringLiteral("SELECT LOTE FROM B_LOTES WHERE ITEM = ?"));
                        for (int p = 1; p <= rows; ++p) {
                            items.bindValue(0, p);
                            items.exec();
                            while (items.next()) {
                                lots.bindValue(0, items.value(0));
                                lots.exec();
                                while (lots.next())
                                    lots.value(0);
                            }
                        }
                    }});
    const bool sqlite = ServerAddress::parse(server).backend() == Backend::Sqlite;
    sqlite3 *db = nullptr;
    PGconn *pg = nullptr;
    if (sqlite) {
        db = rawSqlite(server);
        subs.push_back({QStringLiteral("sqlite3"), {}, [&] {
                            sqlite3_stmt *items = sqlitePrepare(db, "SELECT ITEM, PRODUTO FROM B_ITENS WHERE PEDIDO = ?");
                            sqlite3_stmt *lots = sqlitePrepare(db, "SELECT LOTE FROM B_LOTES WHERE ITEM = ?");
                            for (int p = 1; p <= rows; ++p) {
                                sqlite3_bind_int(items, 1, p);
                                while (sqlite3_step(items) == SQLITE_ROW) {
                                    sqlite3_bind_int64(lots, 1, sqlite3_column_int64(items, 0));
                                    while (sqlite3_step(lots) == SQLITE_ROW)
                                        sqlite3_column_text(lots, 0);
                                    sqlite3_reset(lots);
                                }
                                sqlite3_reset(items);
                            }
                            sqlite3_finalize(items);
                            sqlite3_finalize(lots);
                        }});
    } else {
        pg = rawPg(server);
        pgPrepare(pg, "items", "SELECT ITEM, PRODUTO FROM B_ITENS WHERE PEDIDO = $1", 1);
        pgPrepare(pg, "lots", "SELECT LOTE FROM B_LOTES WHERE ITEM = $1", 1);
        subs.push_back({QStringLiteral("libpq"), {}, [&] {
                            for (int p = 1; p <= rows; ++p) {
                                const QByteArray key = QByteArray::number(p);
                                const char *v[] = {key.constData()};
                                PGresult *items = PQexecPrepared(pg, "items", 1, v, nullptr, nullptr, 0);
                                for (int r = 0; r < PQntuples(items); ++r) {
                                    const char *item[] = {PQgetvalue(items, r, 0)};
                                    PGresult *lots = PQexecPrepared(pg, "lots", 1, item, nullptr, nullptr, 0);
                                    for (int l = 0; l < PQntuples(lots); ++l)
                                        PQgetvalue(lots, l, 0);
                                    PQclear(lots);
                                }
                                PQclear(items);
                            }
                        }});
    }
    const std::vector<double> subMs = interleaved(subs, 5);
    out << label << ": sub-report queries (" << 2 * rows << " runs): " << sideBySide(subs, subMs)
        << "; pipelines / QtSql " << subMs[0] / subMs[1] << Qt::endl;
    if (db)
        sqlite3_close(db);
    if (pg)
        PQfinish(pg);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return onEachBackend(app.arguments(), QStringLiteral("--rows"), 20000, measure);
}
