// Sub-report pipelines over a real database: each sub-report re-run per
// parent row with the parent's columns bound by name, a chained one per row
// of the sub-report before it, the session variables bound too; laid out
// under the master's rows; a master given as its statement read as the
// layout reaches its rows.
#include "TestInstallation.h"
#include "common/db/StatementRunner.h"
#include "common/results/ResultStore.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/SqlReportSource.h"

#include <QtTest>

namespace {

// Text widths are fixed at 2 per character and every line height at 5, so page breaks do not
// depend on the fonts installed.
class FixedMeasure : public ReportTextMeasure
{
public:
    double width(const ReportFont &, const QString &text) const override { return text.size() * 2.0; }
    double lineHeight(const ReportFont &) const override { return 5; }
};

// A data field 40 wide and 5 tall, one text primitive per row.
ReportElement field(const QString &name)
{
    ReportElement e;
    e.kind = ReportElementKind::Field;
    e.field = name;
    e.width = 40;
    e.height = 5;
    return e;
}

// A sub-report element at x 5 with one section on the given pipeline, whose single detail band, 5
// tall, holds the given elements.
ReportElement region(const QString &pipeline, QList<ReportElement> detail)
{
    ReportElement e;
    e.kind = ReportElementKind::SubReport;
    e.x = 5;
    e.sub.append(ReportSection{pipeline, {ReportBand{ReportBandKind::Detail, 5, {}, std::move(detail)}}});
    return e;
}

} // namespace

class TestSqlReportSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs once per backend row.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void subReportsFollowTheirParents();
    void emptySubReportLeavesItsRegionEmpty();
    void theMasterIsReadAsTheLayoutReachesIt();
};

void TestSqlReportSource::subReportsFollowTheirParents()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE R_PEDIDOS (PEDIDO INTEGER NOT NULL PRIMARY KEY, CLIENTE VARCHAR(40))"));
    c.execute(QStringLiteral("CREATE TABLE R_ITENS (PEDIDO INTEGER, ITEM INTEGER, PRODUTO VARCHAR(20))"));
    c.execute(QStringLiteral("CREATE TABLE R_LOTES (PRODUTO VARCHAR(20), LOTE VARCHAR(20))"));
    // Three orders; order 2 (Bia) gets no items, and product CAFE has two lots.
    for (const auto &[p, cl] : {std::pair{1, "Ana"}, {2, "Bia"}, {3, "Caio"}})
        c.execute(QStringLiteral("INSERT INTO R_PEDIDOS VALUES (:P, :C)"), {{"P", p}, {"C", QString::fromLatin1(cl)}});
    for (const auto &[p, i, pr] : {std::tuple{1, 1, "CAFE"}, {1, 2, "LEITE"}, {3, 1, "CAFE"}})
        c.execute(QStringLiteral("INSERT INTO R_ITENS VALUES (:P, :I, :R)"), {{"P", p}, {"I", i}, {"R", QString::fromLatin1(pr)}});
    for (const auto &[pr, l] : {std::pair{"CAFE", "L1"}, {"CAFE", "L2"}, {"LEITE", "L9"}})
        c.execute(QStringLiteral("INSERT INTO R_LOTES VALUES (:R, :L)"), {{"R", QString::fromLatin1(pr)}, {"L", QString::fromLatin1(l)}});

    StatementRunner runner(c);
    // The QUEM column, filled from @LOGIN in sub01, comes out as MARIA in the laid-out texts.
    runner.setSessionVariables({QStringLiteral("RELAT_1"), QStringLiteral("8.0002"), QStringLiteral("MARIA"), 7});
    SqlReportSource source(runner, runner.run(QStringLiteral("SELECT PEDIDO, CLIENTE FROM R_PEDIDOS ORDER BY PEDIDO")));
    const QString sub01 = QStringLiteral("SELECT ITEM, PRODUTO, @LOGIN AS QUEM FROM R_ITENS WHERE PEDIDO = :PEDIDO ORDER BY ITEM");
    // The leading --SUB01 line makes this pipeline a child of Sub01 rather than of the master, as
    // parentOf(2) == 1 shows. Its lower-case :produto binds to the parent row's PRODUTO column.
    const QString sub02 = QStringLiteral("--SUB01\nSELECT LOTE FROM R_LOTES WHERE PRODUTO = :produto ORDER BY LOTE");
    source.setSub(1, sub01, sub01);
    source.setSub(2, sub02, sub02);
    // sub01 has no such line, so its parent is 0, the master.
    QCOMPARE(source.parentOf(1), 0);
    QCOMPARE(source.parentOf(2), 1);

    QStringList statements;
    // Records only the statements on the items and lots tables, so the list shows how often each
    // sub-report is re-run.
    c.setStatementObserver([&](const QString &sql, const SqlParams &) {
        if (sql.contains(QLatin1String("R_LOTES")))
            statements.append(QStringLiteral("lotes"));
        else if (sql.contains(QLatin1String("R_ITENS")))
            statements.append(QStringLiteral("itens"));
    });
    ReportTemplate t;
    t.master.bands = {ReportBand{ReportBandKind::Detail, 5, {}, {field(QStringLiteral("CLIENTE")),
        region(QStringLiteral("Sub01"), {field(QStringLiteral("PRODUTO")), field(QStringLiteral("QUEM")),
                                         region(QStringLiteral("Sub02"), {field(QStringLiteral("LOTE"))})})}}};
    FixedMeasure measure;
    const ReportDocument doc = ReportLayouter(t, source, measure, {}).layout();
    // The observer is cleared before the list it writes to goes out of scope.
    c.setStatementObserver({});
    QStringList texts;
    for (const ReportPrimitive &p : doc.pages.first().items)
        texts.append(p.text);
    // Ana's items CAFE and LEITE each bring MARIA and their lots (L1 and L2, then L9). Bia has no
    // items and adds nothing under her. Caio's CAFE brings MARIA, L1 and L2.
    QCOMPARE(texts, (QStringList{"Ana", "CAFE", "MARIA", "L1", "L2", "LEITE", "MARIA", "L9", "Bia", "Caio", "CAFE",
                                 "MARIA", "L1", "L2"}));
    // One query of the items per order, one of the lots per item.
    QCOMPARE(statements, (QStringList{"itens", "lotes", "lotes", "itens", "itens", "lotes"}));
}

void TestSqlReportSource::emptySubReportLeavesItsRegionEmpty()
{
    TEST_INSTALLATION(inst);
    StatementRunner runner(inst->data());
    SqlReportSource source(runner, runner.run(QStringLiteral("SELECT 1 AS N")));
    // A sub-report SQL of only blanks runs nothing, and its region stays empty.
    source.setSub(1, QStringLiteral("  \n"), QStringLiteral("  \n"));
    ReportTemplate t;
    t.master.bands = {ReportBand{ReportBandKind::Detail, 5, {}, {field(QStringLiteral("N")),
        region(QStringLiteral("Sub01"), {field(QStringLiteral("N"))})}}};
    FixedMeasure measure;
    const ReportDocument doc = ReportLayouter(t, source, measure, {}).layout();
    // Only the master's field is painted: one item, "1".
    QCOMPARE(doc.pages.first().items.size(), 1);
    QCOMPARE(doc.pages.first().items.first().text, QStringLiteral("1"));
}

void TestSqlReportSource::theMasterIsReadAsTheLayoutReachesIt()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE R_NUMEROS (N INTEGER NOT NULL PRIMARY KEY)"));
    // Fills R_NUMEROS with 1..2000 through a recursive query, enough rows for many pages.
    c.execute(QStringLiteral("WITH RECURSIVE S(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM S WHERE I < 2000) "
                             "INSERT INTO R_NUMEROS (N) SELECT I FROM S"));
    StatementRunner runner(c);
    ReportTemplate t;
    t.master.bands = {ReportBand{ReportBandKind::Detail, 5, {}, {field(QStringLiteral("N"))}}};
    FixedMeasure measure;
    const QString sql = QStringLiteral("SELECT N FROM R_NUMEROS ORDER BY N");
    // Opens a cursor, reads a single row into the store, and hands the store together with the
    // still-open cursor to the source, which reads further rows as the layout asks.
    const auto opened = [&] {
        std::unique_ptr<Cursor> cursor = c.query(sql);
        ResultStore first = ResultStore::open(*cursor);
        first.readMore(*cursor, 1);
        return std::make_unique<SqlReportSource>(runner, first, std::move(cursor));
    };
    // On SQLite a read left open keeps the write-ahead log from being
    // truncated (busy = 1 once the busy timeout is over).
    const auto noReadLeftOpen = [&] {
        if (inst->backend() != Backend::Sqlite)
            return true;
        return inst->openData()->selectValue(QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)")).toInt() == 0;
    };

    auto source = opened();
    ReportLayouter layouter(t, *source, measure, {});
    // Lays out one step at a time until the first page is done.
    while (layouter.pagesLaidOut() < 1 && layouter.layoutMore(1)) {
    }
    // Page 1 holds about 55 rows: SQLite has read little more; PostgreSQL's
    // driver holds the whole result.
    if (inst->backend() == Backend::Sqlite)
        QVERIFY2(source->masterRowsRead() < 200, qPrintable(QString::number(source->masterRowsRead())));
    else
        QCOMPARE(source->masterRowsRead(), 2000);
    // Lays out the rest in steps of 100 until layoutMore reports there is nothing left.
    while (layouter.layoutMore(100)) {
    }
    QVERIFY(source->isMasterWhole());
    QCOMPARE(source->masterRowsRead(), 2000);
    const ReportDocument doc = layouter.takeDocument();
    QCOMPARE(doc.pages.first().items.first().text, QStringLiteral("1"));
    QCOMPARE(doc.pages.last().items.last().text, QStringLiteral("2000"));
    // The same pages as from the master read whole.
    SqlReportSource whole(runner, runner.run(sql));
    // Reading the master a piece at a time must give the same page count as reading it whole
    // first.
    QCOMPARE(ReportLayouter(t, whole, measure, {}).layout().pages.size(), doc.pages.size());
    QVERIFY(noReadLeftOpen());

    // A source dropped after page 1 lets its statement go.
    source = opened();
    {
        ReportLayouter dropped(t, *source, measure, {});
        while (dropped.pagesLaidOut() < 1 && dropped.layoutMore(1)) {
        }
    }
    source.reset();
    // Reset after only one page, the source must still have released its read.
    QVERIFY(noReadLeftOpen());
}

QTEST_GUILESS_MAIN(TestSqlReportSource)
#include "tst_sqlreportsource.moc"
