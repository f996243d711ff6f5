// The query window's grid without widgets: the columns the column rows
// build, the footer ratios and the group slots as tables, the group rows'
// and footer's sums over NULLs and mixed scales, regrouping and filtering,
// the preview line and the row colours.

#include "ListCursor.h"

#include "common/results/QueryGrid.h"

#include <QTest>

// Lets QTest::addColumn and QFETCH hold these list types in the test data.
Q_DECLARE_METATYPE(QList<Decimal>)
Q_DECLARE_METATYPE(QList<QList<Decimal>>)
Q_DECLARE_METATYPE(QList<QVariantList>)

class TestQueryGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void footerRatios_data();
    void footerRatios();
    void groupSlots_data();
    void groupSlots();
    void groupSums_data();
    void groupSums();
    void columnsGroupsAndFooters();
    void regroupAndFilter();
    void memoIsThePreview();
    void rowColours();
};

namespace {

Decimal dec(const char *text)
{
    // The Decimal keeps the scale as written, e.g. "2.00" against "2", which groupSums relies on.
    return *Decimal::parsePlain(QString::fromLatin1(text));
}

QueryColumnDef col(const QString &campo, const QString &totalizar = {}, const QString &format = {})
{
    // The caption is the lowercased field name, which is why the grid shows "a" and "cliente:
    // Ana". The totalizar codes used here are G group, S sum and X ratio.
    QueryColumnDef c;
    c.campo = campo;
    c.titulo = campo.toLower();
    c.totalizar = totalizar;
    c.formatacao = format;
    return c;
}

} // namespace

void TestQueryGrid::footerRatios_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<Decimal>>("sums");
    QTest::addColumn<QString>("text");
    const int x = int(Totalizar::RatioX);
    const int z = int(Totalizar::RatioZ);
    // X at position p divides sums[p-1] by sums[p-2] and multiplies by 100: 50 / 200 x 100 =
    // 25,00.
    QTest::newRow("X: B over A") << x << 2 << QList<Decimal>{dec("200"), dec("50"), dec("0")} << QStringLiteral("25,00");
    QTest::newRow("X: thousands") << x << 2 << QList<Decimal>{dec("1"), dec("12.5"), dec("0")} << QStringLiteral("1.250,00");
    // A zero or negative divisor gives the bare "0", with no decimals.
    QTest::newRow("X: zero divisor") << x << 2 << QList<Decimal>{dec("0"), dec("50"), dec("0")} << QStringLiteral("0");
    QTest::newRow("X: negative divisor") << x << 2 << QList<Decimal>{dec("-10"), dec("50"), dec("0")}
                                         << QStringLiteral("0");
    QTest::newRow("X: negative dividend") << x << 2 << QList<Decimal>{dec("10"), dec("-5"), dec("0")}
                                          << QStringLiteral("-50,00");
    // Z at position p divides sums[p-2] by sums[p-4]: 10 / 40 x 100 = 25,00.
    QTest::newRow("Z: C over A") << z << 4
                                 << QList<Decimal>{dec("40"), dec("1"), dec("10"), dec("1"), dec("0")}
                                 << QStringLiteral("25,00");
    QTest::newRow("Z: zero divisor") << z << 4 << QList<Decimal>{dec("0"), dec("1"), dec("10"), dec("1"), dec("0")}
                                     << QStringLiteral("0");
    // At position 1 there is no column two to the left, so the result is "0".
    QTest::newRow("X: too near the left") << x << 1 << QList<Decimal>{dec("5"), dec("0")} << QStringLiteral("0");
}

void TestQueryGrid::footerRatios()
{
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(QList<Decimal>, sums);
    QFETCH(QString, text);
    QCOMPARE(QueryGrid::SummaryFooterText(Totalizar(kind), position, sums), text);
}

void TestQueryGrid::groupSlots_data()
{
    // Items: S, S, X, Z over four value columns.
    QTest::addColumn<QList<QList<Decimal>>>("rows");
    QTest::addColumn<QList<Decimal>>("slots");
    // One row: each slot is the row's own value, the X and Z columns included.
    QTest::newRow("one row copies raw values")
        << QList<QList<Decimal>>{{dec("10"), dec("4"), dec("7"), dec("9")}}
        << QList<Decimal>{dec("10"), dec("4"), dec("7"), dec("9")};
    // With two rows the S slots are summed, but the X slot is recomputed from the summed slots
    // rather than summed.
    QTest::newRow("two rows: sums, then the ratio of the sums")
        << QList<QList<Decimal>>{{dec("10"), dec("4"), dec("7"), dec("9")}, {dec("10"), dec("1"), dec("3"), dec("2")}}
        // X = 5 / 20 x 100; Z = slot(1) / slot(-1): no divisor, 0.
        << QList<Decimal>{dec("20"), dec("5"), dec("25"), dec("0")};
    QTest::newRow("zero divisor gives 0")
        << QList<QList<Decimal>>{{dec("0"), dec("4"), dec("7"), dec("9")}, {dec("0"), dec("1"), dec("3"), dec("2")}}
        << QList<Decimal>{dec("0"), dec("5"), dec("0"), dec("0")};
    // Unlike the footer text, where a negative divisor shows "0", the slots divide: 5 / -20 x 100
    // = -25.
    QTest::newRow("negative divisor still divides")
        << QList<QList<Decimal>>{{dec("-10"), dec("4"), dec("7"), dec("9")}, {dec("-10"), dec("1"), dec("3"), dec("2")}}
        << QList<Decimal>{dec("-20"), dec("5"), dec("-25"), dec("0")};
}

void TestQueryGrid::groupSlots()
{
    QFETCH(QList<QList<Decimal>>, rows);
    QFETCH(QList<Decimal>, slots);
    // Each item pairs a kind with the column index of its slot.
    const QList<QueryGrid::SummaryItem> items{{Totalizar::Sum, 0}, {Totalizar::Sum, 1}, {Totalizar::RatioX, 2},
                                              {Totalizar::RatioZ, 3}};
    QCOMPARE(QueryGrid::accumulate(items, rows), slots);
}

void TestQueryGrid::groupSums_data()
{
    // The rows of one group: A summed (",0.00"), B summed (no format, so
    // the sum shows its own scale), C the ratio B / A; an empty QVariant is
    // NULL. The group row's texts of A, B and C, the footer's of A and B.
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<QStringList>("footer");
    // Wraps a Decimal literal in a QVariant as a cell value.
    const auto d = [](const char *text) { return QVariant::fromValue(dec(text)); };
    QTest::newRow("one row: its own values, the ratio column's too")
        << QList<QVariantList>{{d("10.25"), QVariant(), d("7")}}
        << QStringList{QStringLiteral("10,25"), QStringLiteral("0"), QStringLiteral("(POND=7,00)")}
        << QStringList{QStringLiteral("10,25"), QStringLiteral("0")};
    QTest::newRow("a NULL adds nothing and the sum keeps the values' scale")
        << QList<QVariantList>{{d("0.75"), QVariant(), QVariant()}, {d("2.00"), d("1.50"), d("1")}}
        << QStringList{QStringLiteral("2,75"), QStringLiteral("1,50"), QStringLiteral("(POND=54,55)")}
        << QStringList{QStringLiteral("2,75"), QStringLiteral("1,50")};
    QTest::newRow("values of two scales add as decimals")
        << QList<QVariantList>{{d("1"), d("1.5"), d("0")}, {d("2"), d("2"), d("0")}}
        << QStringList{QStringLiteral("3,00"), QStringLiteral("3,5"), QStringLiteral("(POND=116,67)")}
        << QStringList{QStringLiteral("3,00"), QStringLiteral("3,5")};
    QTest::newRow("only NULLs")
        << QList<QVariantList>{{QVariant(), QVariant(), QVariant()}, {QVariant(), QVariant(), QVariant()}}
        << QStringList{QStringLiteral("0,00"), QStringLiteral("0"), QStringLiteral("(POND=0,00)")}
        << QStringList{QStringLiteral("0,00"), QStringLiteral("0")};
}

void TestQueryGrid::groupSums()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QStringList, group);
    QFETCH(QStringList, footer);
    QList<QVariantList> keyed;
    for (const QVariantList &row : std::as_const(rows))
        keyed << (QVariantList{QStringLiteral("Ana")} + row);
    QueryGrid grid;
    grid.setResult(ListCursor::rows({QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                    keyed));
    grid.buildColumns({col(QStringLiteral("G"), QStringLiteral("G")),
                       col(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral(",0.00")),
                       col(QStringLiteral("B"), QStringLiteral("S")), col(QStringLiteral("C"), QStringLiteral("X"))});
    // The single top-level row is that group.
    QCOMPARE(grid.rowCount(), 1);
    for (int c = 1; c <= 3; ++c)
        QCOMPARE(grid.data(grid.index(0, c)).toString(), group.at(c - 1));
    // The footer shows only summed columns here, A and B, each in its own format as in the group
    // row.
    QCOMPARE(grid.footerText(1), footer.at(0));
    QCOMPARE(grid.footerText(2), footer.at(1));
}

namespace {

RowSet sales()
{
    // Bruno has two rows, one in SP and one in RJ. C is NULL throughout, so its ratios come only
    // from A and B.
    return ListCursor::rows({QStringLiteral("CLIENTE"), QStringLiteral("UF"), QStringLiteral("A"), QStringLiteral("B"),
                             QStringLiteral("C")},
                            {{QStringLiteral("Bruno"), QStringLiteral("SP"), qlonglong(100), qlonglong(30), QVariant()},
                             {QStringLiteral("Ana"), QStringLiteral("RJ"), qlonglong(50), qlonglong(5), QVariant()},
                             {QStringLiteral("Bruno"), QStringLiteral("RJ"), qlonglong(50), qlonglong(20), QVariant()}});
}

QList<QueryColumnDef> salesColumns()
{
    // CLIENTE grouped, UF plain, A summed with ",0.00", B summed without a format, C the ratio B /
    // A.
    return {col(QStringLiteral("CLIENTE"), QStringLiteral("G")), col(QStringLiteral("UF")),
            col(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral(",0.00")), col(QStringLiteral("B"), QStringLiteral("S")),
            col(QStringLiteral("C"), QStringLiteral("X"))};
}

} // namespace

void TestQueryGrid::columnsGroupsAndFooters()
{
    QueryGrid grid;
    grid.setResult(sales());
    grid.buildColumns(salesColumns());
    // The grouping column stays a column, so there are five.
    QCOMPARE(grid.columnCount(), 5);
    QCOMPARE(grid.groupFields(), QStringList{QStringLiteral("CLIENTE")});
    QCOMPARE(grid.headerData(2, Qt::Horizontal).toString(), QStringLiteral("a"));
    // Two top-level rows, the groups Ana and Bruno. Ana comes first though the cursor lists Bruno
    // first.
    QCOMPARE(grid.rowCount(), 2);
    const QModelIndex ana = grid.index(0, 0);
    QCOMPARE(grid.data(ana).toString(), QStringLiteral("cliente: Ana"));
    // Bruno's A: 100 + 50 = 150.
    QCOMPARE(grid.data(grid.index(1, 2)).toString(), QStringLiteral("150,00"));
    // The group ratio: B over A of the group's sums, in the group format.
    QCOMPARE(grid.data(grid.index(1, 4)).toString(), QStringLiteral("(POND=33,33)"));
    QCOMPARE(grid.rowCount(grid.index(1, 0)), 2);
    // Bruno's first child is his SP row, the first one in the cursor.
    QCOMPARE(grid.data(grid.index(0, 2, grid.index(1, 0))).toString(), QStringLiteral("100,00"));
    QCOMPARE(grid.footerText(2), QStringLiteral("200,00"));
    // The footer of B, which has no format, prints 30 + 5 + 20 bare.
    QCOMPARE(grid.footerText(3), QStringLiteral("55"));
    // The footer ratio 55 / 200 x 100 = 27,50 carries no "(POND=" wrapper.
    QCOMPARE(grid.footerText(4), QStringLiteral("27,50"));
    QCOMPARE(grid.footerText(1), QString());
    // Cursor row indices in display order: Ana's row 1, then Bruno's rows 0 and 2.
    QCOMPARE(grid.visibleRows(), (QList<int>{1, 0, 2}));

    // A later run keeps the columns and the grouping.
    grid.setResult(sales());
    QCOMPARE(grid.groupFields(), QStringList{QStringLiteral("CLIENTE")});
    QCOMPARE(grid.rowCount(), 2);
}

void TestQueryGrid::regroupAndFilter()
{
    QueryGrid grid;
    grid.setResult(sales());
    grid.buildColumns(salesColumns());
    // UF becomes a second level under CLIENTE, not a replacement.
    grid.addGroupField(QStringLiteral("UF"));
    QCOMPARE(grid.groupFields(), (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("UF")}));
    const QModelIndex bruno = grid.index(1, 0);
    QCOMPARE(grid.rowCount(bruno), 2);
    // Bruno's subgroups list RJ before SP.
    QCOMPARE(grid.data(grid.index(0, 0, bruno)).toString(), QStringLiteral("uf: RJ"));
    grid.setGroupFields({QStringLiteral("UF")});
    QCOMPARE(grid.rowCount(), 2);
    // Grouped only by UF, RJ comes first with A = 50 + 50.
    QCOMPARE(grid.data(grid.index(0, 2)).toString(), QStringLiteral("100,00"));

    // Lowercase "bru" matches "Bruno", leaving only Bruno's rows, so the footer drops to 100 + 50.
    grid.setFilterText(0, QStringLiteral("bru"));
    QCOMPARE(grid.footerText(2), QStringLiteral("150,00"));
    // Still grouped by UF: Bruno's RJ row 2, then his SP row 0.
    QCOMPARE(grid.visibleRows(), (QList<int>{2, 0}));
    // Turning the filter off keeps its text but restores every row to the footer; clearFilter then
    // removes the text.
    grid.setFilterActive(false);
    QCOMPARE(grid.footerText(2), QStringLiteral("200,00"));
    grid.setFilterActive(true);
    grid.clearFilter();
    QCOMPARE(grid.visibleRows().size(), 3);
}

void TestQueryGrid::memoIsThePreview()
{
    QueryGrid grid;
    grid.setResult(ListCursor::rows({QStringLiteral("PEDIDO"), QStringLiteral("MEMO")},
                                    {{qlonglong(1), QStringLiteral("entregar cedo")}}));
    grid.buildColumns({col(QStringLiteral("PEDIDO")), col(QStringLiteral("MEMO"))});
    // MEMO is not a grid column; it becomes the preview line, leaving only PEDIDO.
    QCOMPARE(grid.columnCount(), 1);
    QVERIFY(grid.previewOn());
    // PreviewRole on the row's index returns the memo text.
    QCOMPARE(grid.data(grid.index(0, 0), QueryGrid::PreviewRole).toString(), QStringLiteral("entregar cedo"));
    QCOMPARE(grid.columnOf(QStringLiteral("MEMO")), -1);
}

void TestQueryGrid::rowColours()
{
    QueryGrid grid;
    grid.setResult(ListCursor::rows({QStringLiteral("COLOR_X"), QStringLiteral("NOME"), QStringLiteral("OUTRO")},
                                    {{QStringLiteral("COLOR_255"), QStringLiteral("a"), QStringLiteral("b")},
                                     {QStringLiteral("COLOR_abc"), QStringLiteral("c"), QStringLiteral("d")},
                                     {QStringLiteral("COLOR_0"), QStringLiteral("e"), QStringLiteral("f")}}));
    grid.buildColumns({col(QStringLiteral("COLOR_X")), col(QStringLiteral("NOME")), col(QStringLiteral("OUTRO"))});
    // The column named COLOR_X is taken as the colour column.
    QVERIFY(grid.gridColumns()[0].isColour());
    // $000000FF (red in blue-green-red) colours the cell right of it, asked
    // in any order.
    QCOMPARE(grid.data(grid.index(0, 2), QueryGrid::ColourRole).toUInt(), 0xF0F0FFu);
    QCOMPARE(grid.data(grid.index(0, 1), QueryGrid::ColourRole).toUInt(), 0xFF0000u);
    // Alternating by the row's index: even $FFF0F0, odd $FFFFFF.
    QCOMPARE(grid.data(grid.index(1, 1), QueryGrid::ColourRole).toUInt(), 0xFFFFFFu);
    // "COLOR_0" does not give black: row 2 shows the even-row colour.
    QCOMPARE(grid.data(grid.index(2, 1), QueryGrid::ColourRole).toUInt(), 0xF0F0FFu);
    // Swaps the low and high bytes, turning Delphi's blue-green-red order into red-green-blue.
    QCOMPARE(QueryGrid::fromDelphiColour(0x123456), 0x563412u);
    // colourOf refuses a negative number and a name without the COLOR_ prefix.
    QVERIFY(!QueryGrid::colourOf(QStringLiteral("COLOR_-5")));
    QVERIFY(!QueryGrid::colourOf(QStringLiteral("VERDE")));
}

QTEST_GUILESS_MAIN(TestQueryGrid)
#include "tst_querygrid.moc"
