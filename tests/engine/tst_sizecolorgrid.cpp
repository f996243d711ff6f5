// The colour-by-size grids without widgets: the lines of the order grid with
// their multiplier, a cell that is not a number refusing the whole grid,
// the composition's "Padrão" copied along its row, the purchase row's
// figures and lines, and the cascade of purchase discounts.
#include "engine/grids/CascadeDiscount.h"
#include "engine/grids/PurchaseGrid.h"
#include "engine/grids/SizeColorGrid.h"

#include "common/Errors.h"

#include <QtTest>

// QTest uses this overload to print Decimal values in failed comparisons. qstrdup returns a copy
// allocated with new[].
char *toString(const Decimal &value)
{
    return qstrdup(value.toString().toUtf8().constData());
}

namespace {

Decimal d(const char *text)
{
    // The result is dereferenced without a check, so every text passed here is a valid plain
    // number such as "10.50".
    return *Decimal::parsePlain(QString::fromLatin1(text));
}

// Two colours by three sizes; the blue M has no product.
SizeColorGrid sampleGrid(SizeColorGrid::Cells cells = SizeColorGrid::Cells::Whole)
{
    // Products are named PR<row><column>. Cell (0,1) has none.
    SizeColorGrid grid({"P", "M", "G"}, {{"1", "Azul"}, {"2", "Verde"}}, cells);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            if (!(row == 0 && column == 1))
                grid.setProduct(row, column, QStringLiteral("PR%1%2").arg(row).arg(column));
    return grid;
}

}  // namespace

class TestSizeColorGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderLines();
    void invalidCells_data();
    void invalidCells();
    void decimalCellsAndPadrao();
    void purchase();
    void cascade_data();
    void cascade();
    void cascadeEntries();
};

void TestSizeColorGrid::orderLines()
{
    SizeColorGrid grid = sampleGrid();
    // A whole grid starts each multiplier at "1".
    QCOMPARE(grid.rowText(0), QStringLiteral("1"));
    // Row 0 gets multiplier 3, so cell (0,0) 2 gives 6. " 1.000 " is trimmed, its dot read as a
    // thousands separator, and gives 1000 in row 1.
    grid.setRowText(0, "3");
    grid.setText(0, 0, "2");
    grid.setText(0, 1, "4");   // no product: skipped
    grid.setText(0, 2, "0");   // not above 0
    grid.setText(1, 2, " 1.000 ");
    const QList<SizeColorLine> lines = grid.lines(true);
    // Only two cells give lines: the cell without a product and the zero cell are left out.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).product.toString(), QStringLiteral("PR00"));
    QCOMPARE(lines.at(0).quantity, Decimal(6));
    QCOMPARE(lines.at(1).product.toString(), QStringLiteral("PR12"));
    QCOMPARE(lines.at(1).quantity, Decimal(1000));
    // Without the multiplier (mode 2 hides it, the composition has none).
    QCOMPARE(grid.lines(false).at(0).quantity, Decimal(2));
}

void TestSizeColorGrid::invalidCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The message names the colour and the size, or "Mult" for the multiplier.
    QTest::newRow("letters") << 1 << 2 << "dois" << "Valor Inválido na Grade: Verde / G";
    QTest::newRow("a fraction in a whole grid") << 0 << 0 << "1,5" << "Valor Inválido na Grade: Azul / P";
    QTest::newRow("a cell without product is read too") << 0 << 1 << "x" << "Valor Inválido na Grade: Azul / M";
    QTest::newRow("the multiplier") << 1 << -1 << "três" << "Valor Inválido na Grade: Verde / Mult";
}

void TestSizeColorGrid::invalidCells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    SizeColorGrid grid = sampleGrid();
    // The valid cell before the bad one does not save the grid. One bad cell refuses all of it.
    grid.setText(0, 0, "2");  // a good cell before the bad one
    if (column < 0)
        grid.setRowText(row, text);
    else
        grid.setText(row, column, text);
    try {
        grid.lines(true);
        QFAIL("the grid was accepted");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestSizeColorGrid::decimalCellsAndPadrao()
{
    SizeColorGrid grid = sampleGrid(SizeColorGrid::Cells::Decimal);
    // A decimal grid starts with an empty multiplier.
    QCOMPARE(grid.rowText(0), QString());
    grid.setRowText(1, "0,25");
    // Column -1 copies the row's Padrão into every cell. Column 1 copies only to the cells on its
    // right, so (0,0) stays empty.
    grid.replicateRight(1, -1);
    QCOMPARE(grid.text(1, 0), QStringLiteral("0,25"));
    QCOMPARE(grid.text(1, 2), QStringLiteral("0,25"));
    grid.setText(0, 1, "1,5");
    grid.replicateRight(0, 1);
    QCOMPARE(grid.text(0, 0), QString());
    QCOMPARE(grid.text(0, 2), QStringLiteral("1,5"));
    const QList<SizeColorLine> lines = grid.lines(false);
    // Four lines: (0,2), then the three cells of row 1, in row order. Cell (0,1) has no product.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0).quantity, d("1.5"));
    QCOMPARE(lines.at(1).quantity, d("0.25"));
}

void TestSizeColorGrid::purchase()
{
    // Blue has three sizes, green two: the widest gives three columns.
    const QList<PurchaseSource> sources{
        {"1", "Azul", "P", "7891", "PA", d("10.50")},
        {"1", "Azul", "M", "7892", "MA", d("10.50")},
        {"1", "Azul", "G", "7893", "GA", d("10.50")},
        {"2", "Verde", "P", "7894", "PV", d("9.00")},
        {"2", "Verde", "M", "", "MV", d("9.00")},
    };
    PurchaseGrid grid = PurchaseGrid::build(sources, {"1", "2"});
    QCOMPARE(grid.sizeHeaders(), QStringList({"P", "M", "G"}));
    QCOMPARE(grid.rowCount(), 2);
    // Green has only two sizes, so its third cell has no product.
    QCOMPARE(grid.row(1).cells.at(2).product, QVariant());

    // Blue sizes 2, 3 and 1 give 6 units per pack, and stores 1 and 2 give 3 packs. 6 × 3 = 18 and
    // 18 × 10.50 = 189.00.
    grid.setSize(0, 0, "2");
    grid.setSize(0, 1, "3");
    grid.setSize(0, 2, "1");
    grid.setStore(0, 0, "1");
    grid.setStore(0, 1, "2");
    const PurchaseSummary blue = grid.summary(0);
    QCOMPARE(blue.units, Decimal(6));
    QCOMPARE(blue.packs, Decimal(3));
    QCOMPARE(blue.total, Decimal(18));
    QCOMPARE(blue.net, d("189.00"));
    const PurchaseSummary green = grid.summary(1);
    // With no store counts green has no packs, whatever its sizes hold.
    QCOMPARE(green.packs, Decimal(0));
    QCOMPARE(green.total, Decimal(0));

    // Green M has no EAN: its cell gives no line.
    grid.setSize(1, 1, "4");
    grid.setStore(1, 0, "1");
    const QList<PurchaseItem> items = grid.items();
    // Blue gives one line per size and store: 2×1, 2×2, 3×1, 3×2, 1×1 and 1×2. Green M has no EAN
    // and green P no size, so neither adds a line.
    QCOMPARE(items.size(), 6);
    const QList<int> quantities{2, 4, 3, 6, 1, 2};
    const QStringList stores{"1", "2", "1", "2", "1", "2"};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(items.at(i).quantity, Decimal(quantities.at(i)));
        QCOMPARE(items.at(i).store, stores.at(i));
    }
    QCOMPARE(items.at(2).ean, QStringLiteral("7892"));
    QCOMPARE(items.at(2).product.toString(), QStringLiteral("MA"));

    grid.setStore(1, 1, "x");
    try {
        grid.items();
        QFAIL("a store cell that is not a number was accepted");
    } catch (const UserError &error) {
        // Store columns are named "LJ" followed by their 1-based number.
        QCOMPARE(error.message(), QStringLiteral("Valor Inválido na Grade: Verde / LJ 2"));
    }
}

void TestSizeColorGrid::cascade_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Decimal>("discount");
    QTest::addColumn<QString>("list");
    // 10% then 5% leave 0.90 × 0.95 = 0.855, a 14.5% discount. 2,5 twice leave 0.975² = 0.950625,
    // or 4.9375%. Empty rows are dropped from the list, and each entry ends with ';'.
    QTest::newRow("10 and 5") << QStringList{"10", "5"} << d("14.5") << "10;5;";
    QTest::newRow("an empty row in the middle") << QStringList{"10", "", "5"} << d("14.5") << "10;5;";
    QTest::newRow("zero and a hundred") << QStringList{"0", "100"} << d("100") << "0;100;";
    QTest::newRow("a decimal comma") << QStringList{"2,5", "2,5"} << d("4.9375") << "2,5;2,5;";
    QTest::newRow("nothing") << QStringList{} << d("0") << "";
}

void TestSizeColorGrid::cascade()
{
    QFETCH(QStringList, rows);
    const CascadeDiscount::Result result = CascadeDiscount::apply(rows);
    QTEST(result.discount, "discount");
    QTEST(result.list, "list");
}

void TestSizeColorGrid::cascadeEntries()
{
    // Empty entries between separators are kept and the trailing one is dropped. An empty string
    // gives no entries.
    QCOMPARE(CascadeDiscount::entries("10;;5;"), QStringList({"10", "", "5"}));
    QCOMPARE(CascadeDiscount::entries(""), QStringList());
    try {
        CascadeDiscount::apply({"10", "5%"});
        QFAIL("an entry that is not a number was accepted");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), QStringLiteral("Desconto Inválido: 5%"));
    }
}

QTEST_APPLESS_MAIN(TestSizeColorGrid)
#include "tst_sizecolorgrid.moc"
