// The layouter without a display: the bands, groups, sub-report rows, page
// breaks, sums and page-number texts of laid-out pages, compared as lists
// of "page:band:text" entries.
#include "common/Decimal.h"
#include "common/Errors.h"
#include "runners/report/PageNumbering.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/SqlReportSource.h"

#include <QtTest>

namespace {

// Two millimetres per character at 10 points, five-millimetre lines.
class FixedMeasure : public ReportTextMeasure
{
public:
    // At 10 points each character adds 2 mm, so "curto" measures 5 × 10 × 0.2 = 10 mm; the width
    // depends only on character count, so positions and wraps in these tests do not depend on the
    // fonts installed.
    double width(const ReportFont &font, const QString &text) const override
    {
        return text.size() * font.pointSize * 0.2;
    }
    // At 10 points a line is 10 × 0.5 = 5 mm, which is why a three-line memo makes its band 15 mm
    // tall.
    double lineHeight(const ReportFont &font) const override { return font.pointSize * 0.5; }
};

using Row = QVariantHash;

// Forward-only cursor over a fixed list of rows, starting before the first row, the way the
// layouter reads a pipeline.
class ListRows : public ReportRows
{
public:
    explicit ListRows(QList<Row> rows) : mRows(std::move(rows)) {}
    // The first call moves from -1 to row 0, so an empty list answers false at once; once past the
    // end it keeps answering false.
    bool next() override { return ++mAt < mRows.size(); }
    QVariant value(const QString &column) const override
    {
        // The column name is upper-cased, so lookups only find rows built with upper-case keys;
        // before the first next() or past the end an invalid QVariant is returned.
        return mAt >= 0 && mAt < mRows.size() ? mRows.at(mAt).value(column.toUpper()) : QVariant();
    }
    // Taken from the first row's keys, whose order QHash leaves undefined; an empty list has no
    // columns.
    QStringList columns() const override { return mRows.isEmpty() ? QStringList() : mRows.first().keys(); }

private:
    QList<Row> mRows;
    // -1 marks "before the first row" until next() is called.
    qsizetype mAt = -1;
};

// Sub-report n's rows are those whose "PAI" equals the parent's "ID";
// `chained` lists the sub-reports whose parent is the one before them.
class ListSource : public ReportDataSource
{
public:
    // master() copies these into a fresh ListRows on each call, so a second layout over the same
    // source starts again at row 1.
    QList<Row> masterRows;
    // Keyed by sub-report number; a number missing from the hash makes sub() return nullptr.
    QHash<int, QList<Row>> subRows;
    QList<int> chained;
    // One "number:parent ID" entry for each sub() call that finds rows for its number, in call
    // order, so tests can check which parent row drove each query.
    QStringList asked;

    std::unique_ptr<ReportRows> master() override { return std::make_unique<ListRows>(masterRows); }
    std::unique_ptr<ReportRows> sub(int number, const ReportRows &parent) override
    {
        // A number with no rows is not recorded in `asked`.
        if (!subRows.contains(number))
            return nullptr;
        // The call is recorded before filtering, so a parent with no matching rows still appears,
        // as "1:2" does for Bia.
        asked.append(QStringLiteral("%1:%2").arg(number).arg(parent.value(QStringLiteral("ID")).toString()));
        QList<Row> rows;
        // Matches compare QVariants, so PAI and ID must hold comparable values; the tests use ints
        // for both.
        for (const Row &r : subRows.value(number))
            if (r.value(QStringLiteral("PAI")) == parent.value(QStringLiteral("ID")))
                rows.append(r);
        return std::make_unique<ListRows>(rows);
    }
    // A chained number gives the one before it (2 gives 1); every other number gives 0.
    int parentOf(int number) const override { return chained.contains(number) ? number - 1 : 0; }
};

// Builds a 60 × 5 mm element at x. Labels, parameters and memos carry `value` as their text. Every
// other kind (field, sum, system) takes it as the name of a column.
ReportElement text(ReportElementKind kind, const QString &value, double x = 0)
{
    ReportElement e;
    e.kind = kind;
    e.x = x;
    e.width = 60;
    e.height = 5;
    if (kind == ReportElementKind::Label || kind == ReportElementKind::Parameter || kind == ReportElementKind::Memo)
        e.text = value;
    else
        e.field = value;
    return e;
}

// Only a Sum gets the "#,##0.00" format; a Count keeps none and prints a plain integer such as
// "3".
ReportElement sum(const QString &field, ReportSumScope scope, ReportAggregate aggregate = ReportAggregate::Sum)
{
    ReportElement e = text(ReportElementKind::Sum, field);
    e.scope = scope;
    e.aggregate = aggregate;
    if (aggregate == ReportAggregate::Sum)
        e.format = QStringLiteral("#,##0.00");
    return e;
}

// A System element with no column; `variable` selects the value printed, and the text may later be
// replaced by a pattern such as "Folha %1/%2".
ReportElement pageText(ReportSystemVariable variable)
{
    ReportElement e = text(ReportElementKind::System, {});
    e.variable = variable;
    return e;
}

// x = 10 puts the region 10 mm into its parent band, and a region nested in a region adds another
// 10; the tests check offsets of 20 and 30 from the page edge.
ReportElement subReport(const QString &pipeline, QList<ReportBand> bands)
{
    ReportElement e;
    e.kind = ReportElementKind::SubReport;
    e.x = 10;
    e.sub.append(ReportSection{pipeline, std::move(bands)});
    return e;
}

// A 100 mm page with 10 mm margins and 10 mm page header and footer: 60 mm
// of body, six 10 mm detail bands.
ReportTemplate smallPage(QList<ReportBand> body, bool withPageBands = true)
{
    // 100 − 10 − 10 leaves 80 mm of printable height; the page bands take 20 of it.
    ReportTemplate t;
    t.page.height = 100;
    t.page.marginTop = t.page.marginBottom = t.page.marginLeft = t.page.marginRight = 10;
    // Passing false keeps only the given bands, so the entries list just what the test is about.
    if (withPageBands) {
        // The header is put first and the footer last, so `bands.last()` is the footer in tests
        // that add elements to it.
        body.prepend(ReportBand{ReportBandKind::PageHeader, 10, {}, {text(ReportElementKind::Label, QStringLiteral("CAB"))}});
        body.append(ReportBand{ReportBandKind::PageFooter, 10, {}, {pageText(ReportSystemVariable::PageOfTotal)}});
    }
    t.master.bands = body;
    return t;
}

// An unlisted kind gives an empty name.
QString bandName(ReportBandKind kind)
{
    switch (kind) {
    case ReportBandKind::Title: return QStringLiteral("title");
    case ReportBandKind::PageHeader: return QStringLiteral("header");
    case ReportBandKind::GroupHeader: return QStringLiteral("group");
    case ReportBandKind::Detail: return QStringLiteral("detail");
    case ReportBandKind::GroupFooter: return QStringLiteral("groupEnd");
    case ReportBandKind::Summary: return QStringLiteral("summary");
    case ReportBandKind::PageFooter: return QStringLiteral("footer");
    }
    return {};
}

// Only Text primitives are listed, with 1-based page numbers, for example "1:detail:Ana"; lines
// and other drawings are left out.
QStringList entries(const ReportDocument &doc)
{
    QStringList out;
    for (qsizetype p = 0; p < doc.pages.size(); ++p)
        for (const ReportPrimitive &i : doc.pages.at(p).items)
            if (i.kind == ReportPrimitive::Kind::Text)
                out.append(QStringLiteral("%1:%2:%3").arg(p + 1).arg(bandName(i.band), i.text));
    return out;
}

// The fixed print time makes the date and time read "09/03/2026" and "14:05:07"; PAGINA = 0 is
// what the Parameter element "pagina" prints.
ReportDocument lay(const ReportTemplate &t, ReportDataSource &data, PageNumbering numbering = {})
{
    FixedMeasure measure;
    ReportRunValues values;
    values.numbering = numbering;
    values.printedAt = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7));
    values.parameters.insert(QStringLiteral("PAGINA"), 0);
    return ReportLayouter(t, data, measure, values).layout();
}

// Keys are converted from Latin-1 and kept as written, so callers write them in upper case to
// match ListRows::value.
Row row(std::initializer_list<std::pair<const char *, QVariant>> cells)
{
    Row r;
    for (const auto &[k, v] : cells)
        r.insert(QString::fromLatin1(k), v);
    return r;
}

} // namespace

class TestReportLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageNumbers_data();
    void pageNumbers();
    void pageNumberBoxes_data();
    void pageNumberBoxes();
    void chaining_data();
    void chaining();
    void bandsGroupsAndSumsInOrder();
    void subReportRowsFollowTheirParentRow();
    void pageBreaksAndPageOfTotal();
    void restartedNumberingOnPages();
    void laidAFewRowsAtATime();
    void memoGrowsItsBandAndPushesThePage();
    void systemValuesAndParameters();
    void bandTallerThanAPageIsCut();
};

// Start S, restart R, physical page count, the numbers shown on each page, and the total shown.
// With S=1 and R=4, seven pages read 1,2,3,1,2,3,1 and the total reads 4.
void TestReportLayout::pageNumbers_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("restart");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("shownTotal");
    QTest::newRow("plain") << 0 << 0 << 3 << QList<int>{1, 2, 3} << 3;
    // With R set but never reached within three pages, the numbers stay 1,2,3 and only the total
    // becomes R.
    QTest::newRow("S=0 R=4: R as total") << 0 << 4 << 3 << QList<int>{1, 2, 3} << 4;
    QTest::newRow("S=5 R=0") << 5 << 0 << 3 << QList<int>{5, 6, 7} << 3;
    QTest::newRow("S=1 R=4") << 1 << 4 << 7 << QList<int>{1, 2, 3, 1, 2, 3, 1} << 4;
    QTest::newRow("S=3 R=3") << 3 << 3 << 5 << QList<int>{3, 4, 3, 4, 3} << 3;
    // R below S pins every page to S and shows R as the total.
    QTest::newRow("S=2 R=1 never divides by zero") << 2 << 1 << 3 << QList<int>{2, 2, 2} << 1;
}

// Each physical page 1..total goes through shownNumber, then the page count goes through
// shownTotal.
void TestReportLayout::pageNumbers()
{
    QFETCH(int, start);
    QFETCH(int, restart);
    QFETCH(int, total);
    QFETCH(QList<int>, shown);
    QFETCH(int, shownTotal);
    const PageNumbering numbering{start, restart};
    QList<int> got;
    for (int n = 1; n <= total; ++n)
        got.append(numbering.shownNumber(n));
    QCOMPARE(got, shown);
    QCOMPARE(numbering.shownTotal(total), shownTotal);
}

// Texts as typed in the two boxes. Blank or space-only boxes give 0, and spaces around a number
// are dropped. Anything else that is not an integer, "2,5" included, throws a UserError naming the
// box; s and r are not checked in the error rows.
void TestReportLayout::pageNumberBoxes_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("restart");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("r");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank boxes") << "" << " " << 0 << 0 << "";
    QTest::newRow("numbers") << " 5" << "12 " << 5 << 12 << "";
    QTest::newRow("start not a number") << "5a" << "" << 0 << 0
        << "\"5a\" não é um número inteiro válido em \"Número Inicial de Contagem de Página\".";
    QTest::newRow("restart decimal") << "1" << "2,5" << 0 << 0
        << "\"2,5\" não é um número inteiro válido em \"Reiniciar a Contagem Quando Chegar na Página\".";
}

void TestReportLayout::pageNumberBoxes()
{
    QFETCH(QString, start);
    QFETCH(QString, restart);
    QFETCH(int, s);
    QFETCH(int, r);
    QFETCH(QString, error);
    // When an error is expected but fromTexts returns, QVERIFY(error.isEmpty()) fails the row;
    // when a row expects no error, a throw is checked against the empty message and fails.
    try {
        const PageNumbering n = PageNumbering::fromTexts(start, restart);
        QVERIFY(error.isEmpty());
        QCOMPARE(n.start, s);
        QCOMPARE(n.restart, r);
    } catch (const UserError &e) {
        QCOMPARE(e.message(), error);
    }
}

// Sub-report n counts as chained only when the stored text's first line is exactly "--SUB" and n −
// 1 in two digits. The marker must be upper case, with nothing before or after it. A CRLF line end
// and a text with no other line also pass, and number 1 never does.
void TestReportLayout::chaining_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("chained");
    QTest::newRow("02 after 01") << 2 << QStringLiteral("--SUB01\nSELECT 1") << true;
    QTest::newRow("windows line end") << 2 << QStringLiteral("--SUB01\r\nSELECT 1") << true;
    QTest::newRow("10 after 09") << 10 << QStringLiteral("--SUB09\nSELECT 1") << true;
    QTest::newRow("only line") << 4 << QStringLiteral("--SUB03") << true;
    QTest::newRow("missing zero") << 2 << QStringLiteral("--SUB1\nSELECT 1") << false;
    QTest::newRow("leading blank") << 2 << QStringLiteral(" --SUB01\nSELECT 1") << false;
    QTest::newRow("trailing text") << 2 << QStringLiteral("--SUB01 x\nSELECT 1") << false;
    QTest::newRow("lower case") << 2 << QStringLiteral("--sub01\nSELECT 1") << false;
    QTest::newRow("not the previous") << 6 << QStringLiteral("--SUB03\nSELECT 1") << false;
    QTest::newRow("second line") << 2 << QStringLiteral("SELECT 1\n--SUB01") << false;
    QTest::newRow("01 never") << 1 << QStringLiteral("--SUB00\nSELECT 1") << false;
}

void TestReportLayout::chaining()
{
    QFETCH(int, number);
    QFETCH(QString, stored);
    QFETCH(bool, chained);
    QCOMPARE(SqlReportSource::isChained(number, stored), chained);
}

// Two groups of three rows, with VALOR mixing Decimals and a plain int. The unformatted detail
// prints 1000 as "1000", while the formatted group sum prints "1.000,00". The summary adds the
// report sum and a row count of 3.
void TestReportLayout::bandsGroupsAndSumsInOrder()
{
    ListSource data;
    data.masterRows = {
        row({{"GRUPO", "A"}, {"NOME", "Ana"}, {"VALOR", QVariant::fromValue(*Decimal::parse(u"1.10"))}}),
        row({{"GRUPO", "A"}, {"NOME", "Bia"}, {"VALOR", QVariant::fromValue(*Decimal::parse(u"2.20"))}}),
        row({{"GRUPO", "B"}, {"NOME", "Caio"}, {"VALOR", 1000}}),
    };
    const ReportTemplate t = smallPage(
        {
            ReportBand{ReportBandKind::Title, 5, {}, {text(ReportElementKind::Label, QStringLiteral("Vendas"))}},
            ReportBand{ReportBandKind::GroupHeader, 5, QStringLiteral("GRUPO"), {text(ReportElementKind::Field, QStringLiteral("GRUPO"))}},
            ReportBand{ReportBandKind::Detail, 5, {}, {text(ReportElementKind::Field, QStringLiteral("NOME")), text(ReportElementKind::Field, QStringLiteral("VALOR"), 60)}},
            ReportBand{ReportBandKind::GroupFooter, 5, QStringLiteral("GRUPO"), {text(ReportElementKind::Field, QStringLiteral("GRUPO")), sum(QStringLiteral("VALOR"), ReportSumScope::Group, ReportAggregate::Sum)}},
            ReportBand{ReportBandKind::Summary, 5, {}, {sum(QStringLiteral("VALOR"), ReportSumScope::Report), sum({}, ReportSumScope::Report, ReportAggregate::Count)}},
        },
        false);
    const ReportDocument doc = lay(t, data);
    QCOMPARE(entries(doc), (QStringList{
                               "1:title:Vendas", "1:group:A", "1:detail:Ana", "1:detail:1,10", "1:detail:Bia",
                               "1:detail:2,20", "1:groupEnd:A", "1:groupEnd:3,30", "1:group:B", "1:detail:Caio",
                               "1:detail:1000", "1:groupEnd:B", "1:groupEnd:1.000,00", "1:summary:1.003,30",
                               "1:summary:3",
                           }));
    // Sums keep their exact value for the spreadsheet.
    const ReportPrimitive &total = doc.pages.first().items.at(13);
    // Counting the entries above from 0, item 13 is the summary's "1.003,30"; its number must be
    // the exact Decimal, not the formatted text.
    QCOMPARE(total.number.value<Decimal>(), *Decimal::parse(u"1003.30"));
    // Each band instance is one line, top to bottom.
    QCOMPARE(doc.pages.first().items.at(2).bandLine, 2);
    QCOMPARE(doc.pages.first().items.at(3).bandLine, 2);
    // 10 mm margin + 5 mm title + 5 mm group header puts the first detail at 20 mm.
    QCOMPARE(doc.pages.first().items.at(2).box.top(), 10.0 + 5 + 5);
    // The value element's x of 60 is added to the 10 mm left margin.
    QCOMPARE(doc.pages.first().items.at(3).box.left(), 10.0 + 60);
}

// Sub01 sits in each master detail and chained Sub02 sits in each Sub01 detail. Sub02 rows are
// therefore picked by the Sub01 row's ID, not the master's. Bia has no Sub01 rows, yet Sub01's
// summary still prints with a count of 0.
void TestReportLayout::subReportRowsFollowTheirParentRow()
{
    ListSource data;
    data.masterRows = {row({{"ID", 1}, {"NOME", "Ana"}}), row({{"ID", 2}, {"NOME", "Bia"}}), row({{"ID", 3}, {"NOME", "Caio"}})};
    data.subRows[1] = {row({{"PAI", 1}, {"ID", 11}, {"ITEM", "a1"}}), row({{"PAI", 1}, {"ID", 12}, {"ITEM", "a2"}}),
                       row({{"PAI", 3}, {"ID", 31}, {"ITEM", "c1"}})};
    data.subRows[2] = {row({{"PAI", 12}, {"ID", 0}, {"ITEM", "a2-x"}}), row({{"PAI", 31}, {"ID", 0}, {"ITEM", "c1-x"}}),
                       row({{"PAI", 31}, {"ID", 0}, {"ITEM", "c1-y"}})};
    data.chained = {2};
    const ReportElement chained = subReport(QStringLiteral("Sub02"),
        {ReportBand{ReportBandKind::Detail, 5, {}, {text(ReportElementKind::Field, QStringLiteral("ITEM"))}}});
    const ReportElement sub01 = subReport(QStringLiteral("Sub01"),
        {ReportBand{ReportBandKind::Detail, 5, {}, {text(ReportElementKind::Field, QStringLiteral("ITEM")), chained}},
         ReportBand{ReportBandKind::Summary, 5, {}, {sum({}, ReportSumScope::Report, ReportAggregate::Count)}}});
    const ReportTemplate t = smallPage(
        {ReportBand{ReportBandKind::Detail, 5, {}, {text(ReportElementKind::Field, QStringLiteral("NOME")), sub01}}}, false);
    const ReportDocument doc = lay(t, data);
    QCOMPARE(entries(doc), (QStringList{
                               "1:detail:Ana", "1:detail:a1", "1:detail:a2", "1:detail:a2-x", "1:summary:2",
                               "1:detail:Bia", "1:summary:0",
                               "1:detail:Caio", "1:detail:c1", "1:detail:c1-x", "1:detail:c1-y", "1:summary:1",
                           }));
    // The queries go depth-first: Sub01 once per master row, then Sub02 once per Sub01 row of that
    // master row. Bia gets no Sub02 query because she has no Sub01 rows.
    QCOMPARE(data.asked, (QStringList{"1:1", "2:11", "2:12", "1:2", "1:3", "2:31"}));
    // The region's bands are indented by its place in the parent band.
    QCOMPARE(doc.pages.first().items.at(1).box.left(), 10.0 + 10);
    // "a1" (item 1) sits at margin 10 + Sub01's x of 10 = 20. "a2-x" (item 3) is nested in Sub02
    // inside Sub01, so another 10 puts it at 30.
    QCOMPARE(doc.pages.first().items.at(3).box.left(), 10.0 + 20);
}

// The 60 mm body holds six 10 mm details, so rows 1–6 and 7–12 fill two pages. Row 13 and the
// summary sum (1 + … + 13 = 91, shown as "91,00") go to page 3.
void TestReportLayout::pageBreaksAndPageOfTotal()
{
    ListSource data;
    for (int i = 1; i <= 13; ++i)
        data.masterRows.append(row({{"N", i}}));
    const ReportTemplate t = smallPage(
        {ReportBand{ReportBandKind::Detail, 10, {}, {text(ReportElementKind::Field, QStringLiteral("N"))}},
         ReportBand{ReportBandKind::Summary, 10, {}, {sum(QStringLiteral("N"), ReportSumScope::Report)}}});
    const ReportDocument doc = lay(t, data);
    QCOMPARE(doc.pages.size(), 3);
    QCOMPARE(entries(doc), (QStringList{
                               "1:header:CAB", "1:detail:1", "1:detail:2", "1:detail:3", "1:detail:4", "1:detail:5",
                               "1:detail:6", "1:footer:Página 1 de 3",
                               "2:header:CAB", "2:detail:7", "2:detail:8", "2:detail:9", "2:detail:10",
                               "2:detail:11", "2:detail:12", "2:footer:Página 2 de 3",
                               "3:header:CAB", "3:detail:13", "3:summary:91,00", "3:footer:Página 3 de 3",
                           }));
    // The footer sits at the bottom of the paper's printable area.
    QCOMPARE(doc.pages.at(1).items.last().box.top(), 100.0 - 10 - 10);
    // Item 0 is the header, so the first detail starts below margin 10 + header 10 = 20.
    QCOMPARE(doc.pages.at(1).items.at(1).box.top(), 10.0 + 10);
}

void TestReportLayout::restartedNumberingOnPages()
{
    ListSource data;
    for (int i = 1; i <= 40; ++i)
        data.masterRows.append(row({{"N", i}}));
    // 40 rows at six per page make seven pages (6 × 6 = 36, then 4 more).
    ReportTemplate t = smallPage({ReportBand{ReportBandKind::Detail, 10, {}, {}}});
    // `last()` is the page footer appended by smallPage, so the footer carries three page texts.
    t.master.bands.last().elements.append(pageText(ReportSystemVariable::PageNumber));
    t.master.bands.last().elements.append(pageText(ReportSystemVariable::PageCount));
    // The footers show that numbers cycle 1,2,3 and PageOfTotal shows 4, while PageCount keeps the
    // physical count of 7.
    const ReportDocument doc = lay(t, data, PageNumbering{1, 4});
    QCOMPARE(doc.pages.size(), 7);
    QStringList footers;
    for (const QString &e : entries(doc))
        if (e.contains(QLatin1String(":footer:")))
            footers.append(e);
    QCOMPARE(footers, (QStringList{
                          "1:footer:Página 1 de 4", "1:footer:1", "1:footer:7",
                          "2:footer:Página 2 de 4", "2:footer:2", "2:footer:7",
                          "3:footer:Página 3 de 4", "3:footer:3", "3:footer:7",
                          "4:footer:Página 1 de 4", "4:footer:1", "4:footer:7",
                          "5:footer:Página 2 de 4", "5:footer:2", "5:footer:7",
                          "6:footer:Página 3 de 4", "6:footer:3", "6:footer:7",
                          "7:footer:Página 1 de 4", "7:footer:1", "7:footer:7",
                      }));
}

// The preview's way: a few master rows per call. A page is handed out once
// the next one opened; until the end its page count reads "...".
void TestReportLayout::laidAFewRowsAtATime()
{
    ListSource data;
    for (int i = 1; i <= 13; ++i)
        data.masterRows.append(row({{"ID", i}, {"N", i}, {"G", (i - 1) / 5}}));
    // Rows 1, 5, 9 and 13 each get one sub-report row, "s1" to "s13".
    for (int i = 1; i <= 13; i += 4)
        data.subRows[1].append(row({{"PAI", i}, {"X", QStringLiteral("s%1").arg(i)}}));
    ReportBand detail{ReportBandKind::Detail, 10, {}, {text(ReportElementKind::Field, QStringLiteral("N")),
        subReport(QStringLiteral("Sub01"), {ReportBand{ReportBandKind::Detail, 10, {}, {text(ReportElementKind::Field, QStringLiteral("X"))}}})}};
    // Group scope makes each footer sum only its own group's N values.
    ReportBand groupEnd{ReportBandKind::GroupFooter, 10, {}, {sum(QStringLiteral("N"), ReportSumScope::Group)}};
    groupEnd.groupField = QStringLiteral("G");
    ReportTemplate t = smallPage({detail, groupEnd});
    // The footer is the last band, so it gets a PageCount text that reads "..." while the layout
    // is unfinished.
    t.master.bands.last().elements.append(pageText(ReportSystemVariable::PageCount));
    // The layout done in one go is the reference that the piecewise run must match exactly.
    const QStringList whole = entries(lay(t, data));
    QCOMPARE(whole.size(), 32);

    FixedMeasure measure;
    ReportRunValues values;
    values.printedAt = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7));
    // A layouter over the same source: master() hands out a fresh cursor, so this run starts again
    // at row 1.
    ReportLayouter layouter(t, data, measure, values);
    QCOMPARE(layouter.pagesLaidOut(), 0);
    int calls = 0;
    // Each call lays one master row; a page counts as laid out only once the next page has been
    // opened.
    while (layouter.pagesLaidOut() < 1) {
        QVERIFY(layouter.layoutMore(1));
        ++calls;
    }
    // Rows 1-5 and the sub-report row of 1 fill the first page; the
    // sub-report row of 5 opens the second.
    QCOMPARE(calls, 5);
    QVERIFY(!layouter.isFinished());
    // document() can be read mid-run without ending the layout.
    QStringList firstPage;
    for (const QString &e : entries(layouter.document()))
        if (e.startsWith(QLatin1String("1:")))
            firstPage.append(e);
    QCOMPARE(firstPage, (QStringList{"1:header:CAB", "1:detail:1", "1:detail:s1", "1:detail:2", "1:detail:3",
                                     "1:detail:4", "1:detail:5", "1:footer:Página 1 de ...", "1:footer:..."}));
    // The loop body is empty; layoutMore returns false once nothing is left.
    while (layouter.layoutMore(2)) {
    }
    QVERIFY(layouter.isFinished());
    QCOMPARE(layouter.pagesLaidOut(), 4);
    // A finished layouter stays finished; a further call reports no more work.
    QVERIFY(!layouter.layoutMore(1));
    // takeDocument() hands out the whole result, which must match the one-go run entry for entry.
    QCOMPARE(entries(layouter.takeDocument()), whole);
}

void TestReportLayout::memoGrowsItsBandAndPushesThePage()
{
    ListSource data;
    // 30 mm wide at 2 mm a character: 15 characters a line.
    data.masterRows = {row({{"OBS", "um dois tres quatro cinco seis sete oito"}}), row({{"OBS", "curto"}})};
    // The memo reads column OBS; `text` set its value as its text, so the column is set
    // afterwards.
    ReportElement memo = text(ReportElementKind::Memo, {});
    memo.field = QStringLiteral("OBS");
    memo.width = 30;
    memo.height = 5;
    // Page 1's body holds the 15 mm memo row and the 5 mm "curto" row, leaving 60 − 20 = 40 mm.
    // That is less than the 45 mm summary, so the summary moves to page 2.
    const ReportTemplate t = smallPage({ReportBand{ReportBandKind::Detail, 5, {}, {memo}},
                                        ReportBand{ReportBandKind::Summary, 45, {}, {text(ReportElementKind::Label, QStringLiteral("fim"))}}});
    const ReportDocument doc = lay(t, data);
    // Words are wrapped whole: adding "quatro" to "um dois tres" would need 19 characters, over
    // the 15 that fit.
    QCOMPARE(entries(doc), (QStringList{
                               "1:header:CAB", "1:detail:um dois tres\nquatro cinco\nseis sete oito", "1:detail:curto",
                               "1:footer:Página 1 de 2", "2:header:CAB", "2:summary:fim", "2:footer:Página 2 de 2",
                           }));
    // Three lines of 5 mm: the next row starts 15 mm lower.
    QCOMPARE(doc.pages.first().items.at(1).box.height(), 15.0);
    // 10 mm margin + 10 mm header + 15 mm memo puts "curto" at 35.
    QCOMPARE(doc.pages.first().items.at(2).box.top(), 20.0 + 15);
}

// The source has no master rows, yet the summary still prints: one page whose custom pattern fills
// %1 and %2 with 1 and 1.
void TestReportLayout::systemValuesAndParameters()
{
    ListSource data;
    ReportElement date = pageText(ReportSystemVariable::PrintDate);
    ReportElement time = pageText(ReportSystemVariable::PrintTime);
    ReportElement custom = pageText(ReportSystemVariable::PageOfTotal);
    custom.text = QStringLiteral("Folha %1/%2");
    const ReportTemplate t = smallPage(
        {ReportBand{ReportBandKind::Summary, 5, {}, {date, time, custom, text(ReportElementKind::Parameter, QStringLiteral("pagina"))}}},
        false);
    QCOMPARE(entries(lay(t, data)),
             (QStringList{"1:summary:09/03/2026", "1:summary:14:05:07", "1:summary:Folha 1/1", "1:summary:0"}));
}

// Each 500 mm row is far taller than the 60 mm body, so each gets a page of its own with its text
// still printed, and no further pages follow.
void TestReportLayout::bandTallerThanAPageIsCut()
{
    ListSource data;
    data.masterRows = {row({{"N", 1}}), row({{"N", 2}})};
    const ReportTemplate t = smallPage({ReportBand{ReportBandKind::Detail, 500, {}, {text(ReportElementKind::Field, QStringLiteral("N"))}}});
    const ReportDocument doc = lay(t, data);
    QCOMPARE(doc.pages.size(), 2);
    QCOMPARE(entries(doc), (QStringList{"1:header:CAB", "1:detail:1", "1:footer:Página 1 de 2", "2:header:CAB",
                                        "2:detail:2", "2:footer:Página 2 de 2"}));
}

// The fixed measure needs no fonts, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
