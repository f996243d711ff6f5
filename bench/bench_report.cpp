// A report of N master rows (1,000, 10,000 and 100,000 by default), each
// with a sub-report row and a chained sub-report row under it (about 50
// A4 pages per 1,000 rows), on each backend:
// - the first preview page as the preview now gets it (page 1 laid, the
//   rest left for later, the master read as the layout reaches its rows)
//   beside the master read whole first, the old way (the whole report laid
//   before page 1 shows) and page 1's own layout (the same report cut to
//   the master rows of page 1), with and without the master query read;
// - the whole run to PDF in pages per second, and the PDF writer alone
//   beside a plain QPdfWriter writing the same text boxes;
// - the sub-report queries through the report's pipelines beside the same
//   prepared statements run raw (QtSql, and sqlite3 or libpq as the limit).
// Every table is filled and every template built before the clock; a
// warm-up run of the smallest size goes first. The load average is printed
// beside each figure.
//
// Usage: bench_report [--pg pg://user@host:port/database] [--pg-only] [--rows N]

#include "BenchSupport.h"
#include "common/db/StatementRunner.h"
#include "common/results/ResultStore.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/SqlReportSource.h"
#include "runners/report/ui/FontTextMeasure.h"
#include "runners/report/ui/PdfReportWriter.h"
#include "runners/report/ui/ReportPainter.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace {

using namespace BenchSupport;

QTextStream out(stdout);

// The master is ordered by PEDIDO so its row order is the page order. The same text, cut with
// LIMIT, gives page 1's own layout further down.
const QString kMaster = QStringLiteral("SELECT PEDIDO, CLIENTE, VALOR FROM B_PEDIDOS ORDER BY PEDIDO");
const QString kSub01 = QStringLiteral("SELECT ITEM, PRODUTO FROM B_ITENS WHERE PEDIDO = :PEDIDO");
// Its ITEM is bound from a Sub01 row: the pipelines contender below calls sub(2, *items) once for
// each item row.
const QString kSub02 = QStringLiteral("--SUB01\nSELECT LOTE FROM B_LOTES WHERE ITEM = :ITEM");

// Each field is 60 wide and 4.5 high, the same height as the detail band, so each value takes a
// single line.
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

// The template starts as the tabular master of three columns, and its third band is used as the
// detail. Each detail row carries an items sub-report at x 10, and each items row carries a lots
// sub-report at x 20. A summary band with a Sum of VALOR closes the report.
ReportTemplate layout()
{
    ReportTemplate t = ReportTemplate::tabular(QStringLiteral("Pedidos"), {QStringLiteral("PEDIDO"), QStringLiteral("CLIENTE"), QStringLiteral("VALOR")});
    ReportBand &detail = t.master.bands[2];
    detail.height = 4.5;
    // The third element is VALOR, the third column given to tabular(), so it gets the money format
    // the summary also uses.
    detail.elements[2].format = QStringLiteral("#,##0.00");
    ReportElement lots;
    lots.kind = ReportElementKind::SubReport;
    lots.x = 20;
    // The lots section is built first because it is copied into the Sub01 band as an element of
    // that band.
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

// Each call rebuilds the three tables with exactly `rows` rows each. Each order gets one item and
// each item one lot. For rows = 1000, ITEM runs from 100000001 to 100001000 and PEDIDO from 1 to
// 1000.
void fill(Connection &c, int rows)
{
    for (const char *table : {"B_LOTES", "B_ITENS", "B_PEDIDOS"})
        c.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    c.execute(QStringLiteral("CREATE TABLE B_PEDIDOS (PEDIDO INTEGER NOT NULL PRIMARY KEY, CLIENTE VARCHAR(60), VALOR NUMERIC(12,2))"));
    c.execute(QStringLiteral("CREATE TABLE B_ITENS (ITEM INTEGER NOT NULL PRIMARY KEY, PEDIDO INTEGER, PRODUTO VARCHAR(20))"));
    c.execute(QStringLiteral("CREATE TABLE B_LOTES (ITEM INTEGER, LOTE VARCHAR(20))"));
    // The indexes on PEDIDO and ITEM are what the sub-report queries look rows up by. They are
    // made before the rows go in.
    c.execute(QStringLiteral("CREATE INDEX B_ITENS_PEDIDO ON B_ITENS (PEDIDO)"));
    c.execute(QStringLiteral("CREATE INDEX B_LOTES_ITEM ON B_LOTES (ITEM)"));
    Transaction tx(c);
    // The recursive CTE yields I = 1..rows. It is prefixed to each of the three inserts so that
    // each table is filled by a single statement.
    const QString numbers = QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) ")
                                .arg(rows);
    // VALOR is I * 137 / 100.0; for example, I = 3 gives 4.11.
    c.execute(QStringLiteral("INSERT INTO B_PEDIDOS (PEDIDO, CLIENTE, VALOR) ") + numbers
              + QStringLiteral("SELECT I, 'Cliente ' || CAST(I AS VARCHAR(12)), I * 137 / 100.0 FROM N"));
    // PRODUTO repeats every 97 orders: I = 98 gives 'PROD1', the same as I = 1.
    c.execute(QStringLiteral("INSERT INTO B_ITENS (ITEM, PEDIDO, PRODUTO) ") + numbers
              + QStringLiteral("SELECT 100000000 + I, I, 'PROD' || CAST(I % 97 AS VARCHAR(12)) FROM N"));
    c.execute(QStringLiteral("INSERT INTO B_LOTES (ITEM, LOTE) ") + numbers
              + QStringLiteral("SELECT 100000000 + I, 'L' || CAST(I AS VARCHAR(12)) FROM N"));
    tx.commit();
    // On PostgreSQL the tables are analyzed after the commit, so the planner has statistics for
    // the freshly filled tables and their indexes.
    if (c.backend() == Backend::Postgres)
        c.execute(QStringLiteral("ANALYZE"));
}

// The image is A4 at 96 dpi: 210 mm × 96 / 25.4 ≈ 794 px and 297 mm × 96 / 25.4 ≈ 1123 px. The
// scale 96 / 25.4 turns millimetres into pixels, and only the first page is painted.
void paintFirstPage(const ReportDocument &doc)
{
    QImage image(794, 1123, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ReportPainter::paintPage(painter, doc.pages.first(), 96 / 25.4);
}

// The peer of the PDF writer: the same text boxes drawn on a QPdfWriter as
// a plain program would, the font set when it changes.
void plainPdf(const ReportDocument &doc, const QString &path)
{
    QPdfWriter writer(path);
    // At 600 dpi with zero margins, page coordinates in millimetres map straight onto the device
    // through px below.
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(doc.page.width, doc.page.height), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter(&writer);
    const double px = writer.logicalDpiX() / 25.4;
    // The pointer refers to a font inside doc, which stays unchanged for the whole loop, so
    // comparing against it is enough to skip setting a font that is already in use.
    const ReportFont *current = nullptr;
    for (qsizetype i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        for (const ReportPrimitive &p : doc.pages.at(i).items) {
            // Only text is drawn; every other kind of primitive is left out of this peer.
            if (p.kind != ReportPrimitive::Kind::Text)
                continue;
            if (!current || !(*current == p.font)) {
                painter.setFont(FontTextMeasure::qfont(p.font));
                current = &p.font;
            }
            const QRectF box(p.box.x() * px, p.box.y() * px, p.box.width() * px, p.box.height() * px);
            painter.drawText(box, Qt::AlignTop | (p.align == ReportAlign::Right ? Qt::AlignRight : Qt::AlignLeft)
                                      | (p.wrap ? 0 : Qt::TextSingleLine),
                             p.text);
        }
    }
}

// Each call refills the tables for its own size, lays out and times the report. With warmUp set it
// runs a single round of the first-page figure and returns before printing anything.
void measure(const QString &label, const QString &root, const QString &server, int rows, bool warmUp)
{
    auto c = openData(server);
    fill(*c, rows);
    StatementRunner runner(*c);
    const ReportTemplate t = layout();
    const FontTextMeasure measure;
    const QString pdf = root + QStringLiteral("/bench.pdf");
    const QString plain = root + QStringLiteral("/plain.pdf");

    // The returned source reads from the given master rows. Both sub-reports are registered on it
    // under the numbers 1 and 2.
    const auto sourceOver = [&](const RowSet &master) {
        auto s = std::make_unique<SqlReportSource>(runner, master);
        s->setSub(1, kSub01, kSub01);
        s->setSub(2, kSub02, kSub02);
        return s;
    };
    // The master query runs inside every call, so the contenders built on it pay for reading the
    // master.
    const auto source = [&] { return sourceOver(runner.run(kMaster)); };
    // The master as the report window reads it: its first row, then the
    // rest as the layout reaches it.
    const auto streamed = [&] {
        std::unique_ptr<Cursor> cursor = c->query(kMaster);
        ResultStore first = ResultStore::open(*cursor);
        // Exactly one row is read before the source takes the cursor. The source owns the cursor
        // from then on and reads the rest of the rows on demand.
        first.readMore(*cursor, 1);
        auto s = std::make_unique<SqlReportSource>(runner, first, std::move(cursor));
        s->setSub(1, kSub01, kSub01);
        s->setSub(2, kSub02, kSub02);
        return s;
    };
    // The layouter advances four steps at a time until one page is laid out, or until layoutMore()
    // returns false. The source's finish() is called before page 1 is painted.
    const auto firstPageOf = [&](SqlReportSource &s) {
        ReportLayouter layouter(t, s, measure, {});
        while (layouter.pagesLaidOut() < 1 && layouter.layoutMore(4)) {
        }
        s.finish();
        paintFirstPage(layouter.document());
    };

    // Page 1's master rows, found before the clock: the row that opened
    // page 2 is not one of them.
    int pageOneRows = 0;
    {
        auto s = source();
        ReportLayouter layouter(t, *s, measure, {});
        // Every layoutMore(1) call made while no page is complete is counted. The call that
        // completes page 1 is the one for the row that opens page 2, so one is taken off. For
        // example, if page 1 completes on the 60th call, pageOneRows becomes 59.
        while (layouter.pagesLaidOut() < 1 && layouter.layoutMore(1))
            ++pageOneRows;
        --pageOneRows;
    }
    const QString pageOneSql = kMaster + QStringLiteral(" LIMIT %1").arg(pageOneRows);
    // This master is read once, before any clock, for the contender that leaves the query out of
    // its timing.
    const RowSet masterRead = runner.run(kMaster);
    // The 100,000-row size gets 3 rounds and the smaller sizes get 5.
    const int rounds = rows >= 100000 ? 3 : 5;

    // Only the "before" contender sets this. The page count printed below comes from its runs.
    int pages = 0;
    std::vector<Contender> first{
        {QStringLiteral("before: whole layout, then page 1"), {}, [&] {
             auto s = source();
             const ReportDocument doc = ReportLayouter(t, *s, measure, {}).layout();
             pages = static_cast<int>(doc.pages.size());
             paintFirstPage(doc);
         }},
        {QStringLiteral("after: page 1 as laid"), {}, [&] { firstPageOf(*source()); }},
        {QStringLiteral("after, master read before the clock"), {}, [&] { firstPageOf(*sourceOver(masterRead)); }},
        {QStringLiteral("master query alone"), {}, [&] { runner.run(kMaster); }},
        {QStringLiteral("after: page 1, master read as laid"), {}, [&] { firstPageOf(*streamed()); }},
        {QStringLiteral("page 1's own layout (") + QString::number(pageOneRows) + QStringLiteral(" rows)"), {}, [&] {
             // The LIMITed master is laid out whole. Its pages are the yardstick the other
             // first-page figures are divided by.
             auto s = sourceOver(runner.run(pageOneSql));
             paintFirstPage(ReportLayouter(t, *s, measure, {}).layout());
         }},
    };
    const std::vector<double> fm = interleaved(first, warmUp ? 1 : rounds);
    if (warmUp)
        return;
    out << label << ": " << rows << " master rows, " << pages << " pages, " << rounds << " rounds" << Qt::endl;
    out << label << ": first page: "
        << sideBySide(first, fm, Baseline::notTheCApi(QStringLiteral("page 1's own layout, its rows read before the clock")))
        << Qt::endl;
    // fm follows the order of `first`, so fm[5] is page 1's own layout. Each ratio says how many
    // times slower a contender is than that yardstick.
    out << label << ": first page / its own layout: " << fm[4] / fm[5] << "x with the master read as laid, "
        << fm[1] / fm[5] << "x with the master read whole first, " << fm[2] / fm[5]
        << "x without the master query (goal 1.5x); before " << fm[0] / fm[5] << "x" << Qt::endl;

    // The PDF, from the query to the file, and the writer alone beside a
    // plain QPdfWriter drawing the same text boxes.
    ReportDocument laid;
    {
        auto s = source();
        // The whole document is laid out once before the clock. The two writer contenders then
        // time only the writing.
        laid = ReportLayouter(t, *s, measure, {}).layout();
    }
    std::vector<Contender> writers{
        {QStringLiteral("query+layout+PDF"), {}, [&] {
             auto s = source();
             const ReportDocument doc = ReportLayouter(t, *s, measure, {}).layout();
             PdfReportWriter::write(doc, pdf, QStringLiteral("TALVENOR"), QStringLiteral("TALVENOR"));
         }},
        {QStringLiteral("PDF writer"), {}, [&] {
             PdfReportWriter::write(laid, pdf, QStringLiteral("TALVENOR"), QStringLiteral("TALVENOR"));
         }},
        {QStringLiteral("plain QPdfWriter"), {}, [&] { plainPdf(laid, plain); }},
    };
    // The 100,000-row size gets one round.
    const std::vector<double> wm = interleaved(writers, rows >= 100000 ? 1 : 3);
    out << label << ": PDF " << sideBySide(writers, wm, Baseline::notTheCApi(QStringLiteral("a plain QPdfWriter writing the same text boxes")))
        << Qt::endl;
    // Times are in milliseconds, so pages / (ms / 1000) gives pages per second; for example, 50
    // pages in 250 ms is 200 pages/s.
    out << label << ": PDF pages/s: whole run " << pages / (wm[0] / 1000) << ", writer " << pages / (wm[1] / 1000)
        << ", plain QPdfWriter " << pages / (wm[2] / 1000) << " (writer / plain " << wm[1] / wm[2]
        << "x time)" << Qt::endl;
    // The sub-report figure runs only up to 20,000 rows, which with the default sizes means 1,000
    // and 10,000.
    if (rows > 20000)
        return;

    // The sub-report queries alone: per order its items, per item its lots.
    const RowSet master = runner.run(kMaster);
    std::vector<Contender> subs;
    // The pipelines contender walks the whole tree: each order's items through sub 1, then each
    // item's lots through sub 2, reading LOTE so that every row is fetched.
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
                        // PEDIDO takes the values 1..rows, as fill() inserted them, so every bind
                        // finds exactly one item.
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
    // The backend is taken from the server address; SQLite gets the sqlite3 limit and any other
    // backend gets libpq.
    const bool sqlite = ServerAddress::parse(server).backend() == Backend::Sqlite;
    sqlite3 *db = nullptr;
    PGconn *pg = nullptr;
    if (sqlite) {
        db = rawSqlite(server);
        subs.push_back({QStringLiteral("sqlite3"), {}, [&] {
                            // These statements are prepared and finalized inside each timed run.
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
                                // Each statement is reset before it is bound again for the next
                                // order or item.
                                sqlite3_reset(items);
                            }
                            sqlite3_finalize(items);
                            sqlite3_finalize(lots);
                        }});
    } else {
        pg = rawPg(server);
        // On the libpq side the two statements are prepared once, before the clock, under the
        // names used by PQexecPrepared.
        pgPrepare(pg, "items", "SELECT ITEM, PRODUTO FROM B_ITENS WHERE PEDIDO = $1", 1);
        pgPrepare(pg, "lots", "SELECT LOTE FROM B_LOTES WHERE ITEM = $1", 1);
        subs.push_back({QStringLiteral("libpq"), {}, [&] {
                            for (int p = 1; p <= rows; ++p) {
                                // The key is sent as text in the default text format, so it is
                                // formatted once for each order.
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
    // With one item per order, each order runs one items query and one lots query, which makes 2 ×
    // rows runs. subMs[0] / subMs[1] compares the pipelines against QtSql.
    out << label << ": sub-report queries (" << 2 * rows << " runs): " << sideBySide(subs, subMs, Baseline::sameStatements(QStringLiteral("written out, prepared once")))
        << "; pipelines / QtSql " << subMs[0] / subMs[1] << Qt::endl;
    // The raw handles are closed only after the figure has been printed, since the contenders use
    // them up to then.
    if (db)
        sqlite3_close(db);
    if (pg)
        PQfinish(pg);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // With --rows, a single size taken from count replaces the three default sizes.
    const bool oneSize = args.contains(QStringLiteral("--rows"));
    return onEachBackend(args, QStringLiteral("--rows"), 0,
                         [&](const QString &label, const QString &root, const QString &server, int count) {
                             // Each backend starts with a 1,000-row warm-up whose figures are not
                             // printed.
                             measure(label, root, server, 1000, true);
                             const QList<int> sizes = oneSize ? QList<int>{count} : QList<int>{1000, 10000, 100000};
                             for (int rows : sizes)
                                 measure(label, root, server, rows, false);
                         });
}
